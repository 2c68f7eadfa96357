#pragma once

#include "kit/KitDraw.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace corvelkit
{
/** A row of equal segments, one of them selected. The release of a press on
    the selector inside another segment or the left and right arrow keys change
    the selection; the owner may also write `selected` directly and repaint. */
class Segmented : public juce::Component
{
public:
    Segmented (const KitFonts& fonts, Finish finish, const juce::StringArray& labels, juce::Colour accent);
    ~Segmented() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The segment under an x position in the component's coordinates. */
    int segmentAt (int x) const;

    std::function<void (int)> onChange;
    std::vector<Icon> icons; // optional icon per segment, filled by the owner
    const KitFonts* fonts;
    Finish finish;
    juce::StringArray labels;
    juce::Colour accent;
    int selected = 0;
    int hovered = -1; // no segment under the mouse

private:
    void select (int index);

    // A press of the selector's own is down. JUCE sends no mouseDown for a
    // press that closes an open menu, yet sends its release.
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};
} // namespace corvelkit
