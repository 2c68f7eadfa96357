#pragma once

#include "kit/KitDraw.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvelkit
{
/** The kit's push key: a JUCE button drawn entirely by Draw::button. It is
    lit while its toggle state is true, which its owner sets; clicks go to
    onClick and never toggle it. */
class Key : public juce::Button
{
public:
    Key (const KitFonts& fonts, Finish finish, const juce::String& caption, juce::Colour accent, Icon icon, bool lamp);
    ~Key() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const KitFonts* fonts;
    Finish finish;
    juce::Colour accent;
    Icon icon;
    bool lamp;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
};
} // namespace corvelkit
