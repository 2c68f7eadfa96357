#pragma once

#include "kit/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvel
{
/** The kit's dark look for JUCE's standard widgets: popup menus, message
    boxes, text buttons, text editors, labels and tooltips. The kit's own
    controls paint themselves and do not come through here. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit LookAndFeel (Fonts fontsToUse);
    ~LookAndFeel() override;

    Fonts fonts;
    float menuScale = 1.0f; // popup-menu sizes and fonts; the editor keeps it in 0.75 … 1.5

    juce::MouseCursor getMouseCursorFor (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& ignoredBackground, bool isMouseOver,
                               bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool ignoredMouseOver, bool ignoredButtonDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* ignoredIcon,
                            const juce::Colour* ignoredTextColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** True for a toggled-on button, the component ID "primary", or the texts
        "Save" and "OK": such buttons are drawn filled in the text colour. */
    static bool isPrimary (const juce::Button&);

    /** The tooltip's text as laid out: a bold title line, then a dimmed body
        from the first line break on. Bounds and drawing both use it. */
    juce::TextLayout tooltipLayout (const juce::String& text) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace corvel
