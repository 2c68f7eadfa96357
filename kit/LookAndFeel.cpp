/*
 * Restyles JUCE's stock widgets in the shared palette. The constructor fills the colour table that
 * JUCE's own drawing reads, and the overrides paint buttons, alert boxes, text editors, popup
 * menus, labels and tooltips directly. Text faces are requested from the fonts member by bold flag
 * and size, and colours come from palette() or are derived from it. Popup-menu insets and font
 * sizes scale by menuScale, so the item drawing, section headers, ideal item sizes and border size
 * stay in proportion. Tooltips are laid out by tooltipLayout, and that one layout decides both the
 * window's bounds and what drawTooltip paints.
 */
#include "kit/LookAndFeel.h"

#include "kit/Layout.h"
#include "kit/Palette.h"

namespace corvel
{
namespace
{
// Builds a float rectangle whose width and height are clamped at zero, so an inset larger than a
// small area gives an empty rectangle instead of a negative size; x and y pass through unchanged.
juce::Rectangle<float> nonNegative (float x, float y, float width, float height)
{
    return {x, y, juce::jmax (0.0f, width), juce::jmax (0.0f, height)};
}

// Same clamp, then handed to roundedArea for the integer area that drawFittedText takes.
juce::Rectangle<int> roundedNonNegative (float x, float y, float width, float height)
{
    return roundedArea (nonNegative (x, y, width, height));
}
} // namespace

LookAndFeel::LookAndFeel (Fonts fontsToUse)
    : fonts (std::move (fontsToUse))
{
    // JUCE's default drawing reads the colour IDs below wherever no override here replaces it.
    const auto& p = palette();

    setColour (juce::PopupMenu::backgroundColourId, p.panel);
    setColour (juce::PopupMenu::textColourId, p.text);
    setColour (juce::PopupMenu::headerTextColourId, p.textDim);
    // Highlighted menu rows and toggled-on buttons invert: a text-coloured fill with onAccent ink,
    // matching what drawPopupMenuItem and drawButtonBackground paint.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p.text);
    setColour (juce::PopupMenu::highlightedTextColourId, p.onAccent);
    setColour (juce::AlertWindow::backgroundColourId, p.panel);
    setColour (juce::AlertWindow::textColourId, p.text);
    setColour (juce::AlertWindow::outlineColourId, p.outline);
    setColour (juce::TextButton::buttonColourId, p.well);
    setColour (juce::TextButton::buttonOnColourId, p.text);
    setColour (juce::TextButton::textColourOffId, p.text);
    setColour (juce::TextButton::textColourOnId, p.onAccent);
    setColour (juce::TextEditor::backgroundColourId, p.well);
    setColour (juce::TextEditor::textColourId, p.text);
    setColour (juce::TextEditor::outlineColourId, p.outline);
    setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f));
    setColour (juce::CaretComponent::caretColourId, p.accent);
    setColour (juce::ScrollBar::thumbColourId, p.textDim.withAlpha (0.5f));
    setColour (juce::ResizableWindow::backgroundColourId, p.panel);
    setColour (juce::Label::textColourId, p.text);
    setColour (juce::TooltipWindow::backgroundColourId, p.panel);
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, p.outline);
}

LookAndFeel::~LookAndFeel() = default;

juce::MouseCursor LookAndFeel::getMouseCursorFor (juce::Component& component)
{
    // Buttons, combo boxes and sliders, including their subclasses since dynamic_cast matches
    // those too, get the pointing hand; anything else gets LookAndFeel_V4's choice.
    if (dynamic_cast<juce::Button*> (&component) != nullptr || dynamic_cast<juce::ComboBox*> (&component) != nullptr ||
        dynamic_cast<juce::Slider*> (&component) != nullptr)
        return juce::MouseCursor::PointingHandCursor;

    return juce::LookAndFeel_V4::getMouseCursorFor (component);
}

//==============================================================================
bool LookAndFeel::isPrimary (const juce::Button& button)
{
    // Any one of the four tests makes a button primary; the text matches are exact and
    // case-sensitive, so "save" or "Ok" stay secondary.
    return button.getToggleState() || button.getComponentID() == "primary" || button.getButtonText() == "Save" ||
           button.getButtonText() == "OK";
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver,
                                        bool isButtonDown)
{
    const auto& p = palette();
    const auto primary = isPrimary (button);
    // Inset by one pixel so the 1-pixel outline stroked on r stays inside the bounds instead of
    // being clipped at the edges.
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);

    auto fill = primary ? p.text : p.well;

    // Pressed wins over hover, and both darken by 0.15 when down. On hover a primary button only
    // darkens slightly, while a secondary one switches to the raised colour. The colour JUCE
    // passes in is ignored.
    if (isButtonDown)
        fill = fill.darker (0.15f);
    else if (isMouseOver)
        fill = primary ? fill.darker (0.08f) : p.raised;

    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    // A primary button's outline is p.text, its fill's base colour, so it shows no separate
    // border.
    g.setColour (primary ? p.text : p.line);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Size is 55% of the button height, capped at 15: a 24-pixel button gets 13.2 and a 30-pixel
    // one gets 15. The first argument asks for the bold face.
    return fonts.get (true, juce::jmin ((float) buttonHeight * 0.55f, 15.0f), 0.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& p = palette();

    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Ink follows the same isPrimary test as the background, so the text stays readable on the
    // light primary fill.
    g.setColour (isPrimary (button) ? p.onAccent : p.text);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (6, 2), juce::Justification::centred, 1,
                      0.0f);
}

//==============================================================================
void LookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& textLayout)
{
    const auto& p = palette();
    const auto b = alert.getLocalBounds().toFloat();

    g.setColour (p.panel);
    // The fill covers the bounds less one pixel at the right and bottom, and the outline is
    // shifted half a pixel so its 1-pixel stroke lands on whole pixels; nonNegative keeps a tiny
    // window from producing negative sizes.
    g.fillRoundedRectangle (nonNegative (b.getX(), b.getY(), b.getWidth() - 1.0f, b.getHeight() - 1.0f), 10.0f);
    g.setColour (p.outline);
    g.drawRoundedRectangle (nonNegative (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f),
                            10.0f, 1.0f);

    g.setColour (p.accent);
    // A short accent bar, 28 by 2 pixels at x = 20, sits 6 pixels above the text area whatever
    // that area's x is.
    g.fillRect (juce::Rectangle<float> (20.0f, (float) textArea.getY() - 6.0f, 28.0f, 2.0f));

    g.setColour (p.text);
    textLayout.draw (g, textArea.toFloat());
}

int LookAndFeel::getAlertBoxWindowFlags()
{
    // Returns only the taskbar flag, so alert windows get no other peer style flags from here.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

juce::Font LookAndFeel::getAlertWindowTitleFont()
{
    // Title bold at 17, message regular at 15, other alert text regular at 14.
    return fonts.get (true, 17.0f, 0.0f);
}
juce::Font LookAndFeel::getAlertWindowMessageFont()
{
    return fonts.get (false, 15.0f, 0.0f);
}
juce::Font LookAndFeel::getAlertWindowFont()
{
    return fonts.get (false, 14.0f, 0.0f);
}

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (palette().well);
    // Corner radius 5 matches drawTextEditorOutline so fill and outline share one shape.
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 5.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto& p = palette();

    // hasKeyboardFocus (true) also counts focus held by a child of the editor, so the accent
    // outline stays while an inner component has focus.
    g.setColour (editor.hasKeyboardFocus (true) ? p.accent : p.outline);
    // Half-pixel offset and size less one keep the 1.2-pixel stroke inside the editor's bounds.
    g.drawRoundedRectangle (nonNegative (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f), 5.0f, 1.2f);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // A flat panel fill with a square 1-pixel outline around the whole menu window.
    g.fillAll (palette().panel);
    g.setColour (palette().outline);
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour*)
{
    const auto& p = palette();
    // Horizontal insets and font sizes below are multiplied by s; the row's 1-pixel top and bottom
    // insets are not.
    const auto s = menuScale;
    const auto a = area.toFloat();

    if (isSeparator)
    {
        g.setColour (p.separator);
        // A separator is a 1-pixel line centred vertically and inset 10·s at each end; in a
        // 9-pixel row at y = 0 it is drawn at y = 4.
        g.fillRect (nonNegative (a.getX() + 10.0f * s, a.getY() + (a.getHeight() - 1.0f) / 2.0f,
                                 a.getWidth() - 20.0f * s, 1.0f));
        return;
    }

    // The row's drawable area sits 3·s in from each side and 1 pixel in from top and bottom, so
    // highlights of neighbouring rows never touch.
    const auto r = nonNegative (a.getX() + 3.0f * s, a.getY() + 1.0f, a.getWidth() - 6.0f * s, a.getHeight() - 2.0f);
    // A disabled row never highlights, even under the mouse.
    const auto highlighted = isActive && isHighlighted;

    if (highlighted)
    {
        g.setColour (p.text);
        g.fillRoundedRectangle (r, 4.0f * s);
    }

    // Ink is onAccent on the highlight, the text colour otherwise, and a faded dim colour for
    // disabled rows.
    const auto ink = isActive ? (isHighlighted ? p.onAccent : p.text) : p.textDim.withAlpha (0.55f);

    auto rest = r;
    // The left column is square up to 22·s wide and is taken from every row, so ticked and
    // unticked labels line up; rest is what remains for the text.
    const auto tickColumn = rest.removeFromLeft (juce::jmin (r.getHeight(), 22.0f * s));

    // A tick is a filled dot 7·s across, centred in the left column, in accent normally and
    // onAccent on the highlight.
    if (isTicked)
    {
        const auto dot = 7.0f * s;
        g.setColour (highlighted ? p.onAccent : p.accent);
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (tickColumn.getCentre()));
    }

    if (hasSubMenu)
    {
        // The chevron column takes up to 24·s off the right of rest, less when rest is narrower,
        // and is removed before the label is placed so the label cannot run under it.
        const auto arrowWidth = juce::jmin (rest.getWidth(), 24.0f * s);
        const auto arrowColumn = rest.removeFromRight (arrowWidth);
        // ax is the chevron's centre x: at s = 1 a 24-pixel column gives ax = column x + 9, and
        // the right-pointing chevron spans x + 6.5 to x + 11.5 and 4.5 above and below the row's
        // centre.
        const auto ax = arrowColumn.getX() + juce::jmax (0.0f, (arrowWidth - 6.0f * s) / 2.0f);
        const auto cy = r.getCentreY();

        juce::Path chevron;
        chevron.startNewSubPath (ax - 2.5f * s, cy - 4.5f * s);
        chevron.lineTo (ax + 2.5f * s, cy);
        chevron.lineTo (ax - 2.5f * s, cy + 4.5f * s);

        g.setColour (ink);
        g.strokePath (chevron,
                      juce::PathStrokeType (1.6f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // drawFittedText may squeeze the label to 90% of its width before shortening it.
    constexpr auto kMinimumHorizontalScale = 0.9f;

    g.setColour (ink);
    // Ticked items draw their label bold, which is why getIdealPopupMenuItemSize measures in bold.
    g.setFont (fonts.get (isTicked, 15.0f * s, 0.0f));
    g.drawFittedText (
        text, roundedNonNegative (rest.getX() + 2.0f * s, rest.getY(), rest.getWidth() - 4.0f * s, rest.getHeight()),
        juce::Justification::centredLeft, 1, kMinimumHorizontalScale);

    // The shortcut is right-aligned over the same area as the label, at 70% of the ink's alpha and
    // a smaller size; passing true to drawText ends it with an ellipsis when it does not fit.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (ink.withAlpha (0.7f));
        g.setFont (fonts.get (false, 13.0f * s, 0.0f));
        g.drawText (shortcutKeyText,
                    nonNegative (rest.getX() + 6.0f * s, r.getY(), rest.getWidth() - 12.0f * s, r.getHeight()),
                    juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    const auto s = menuScale;
    const auto a = area.toFloat();

    g.setColour (palette().textDim);
    g.setFont (fonts.get (true, 11.5f * s, 0.12f));
    // Section names are upper-cased and start 21·s in; the top 6·s and bottom 2·s of the area stay
    // empty, so the text sits low in its row.
    g.drawFittedText (sectionName.toUpperCase(),
                      roundedNonNegative (a.getX() + 21.0f * s, a.getY() + 6.0f * s, a.getWidth() - 21.0f * s,
                                          a.getHeight() - 6.0f * s - 2.0f * s),
                      juce::Justification::centredLeft, 1, 0.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // The same 15·s size the items draw with, so JUCE's own sizing agrees with drawPopupMenuItem.
    return fonts.get (false, 15.0f * menuScale, 0.0f);
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    // Fills the arrow's area in the panel colour first so nothing drawn there before shows
    // through.
    g.fillAll (palette().panel);

    const auto cx = (float) width / 2.0f;
    const auto cy = (float) height / 2.0f;
    // tipDy sets direction: for the up arrow the base lies at cy + 2.5 and the tip at cy − 2.5,
    // and the signs flip for the down arrow. The triangle is 10 pixels wide and does not scale
    // with menuScale.
    const auto tipDy = isScrollUpArrow ? -2.5f : 2.5f;

    juce::Path arrow;
    arrow.addTriangle (cx - 5.0f, cy - tipDy, cx + 5.0f, cy - tipDy, cx, cy + tipDy);

    g.setColour (palette().textDim);
    g.fillPath (arrow);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight)
{
    const auto s = menuScale;

    if (isSeparator)
    {
        // Separator rows are 9·s tall with a nominal width of 50; at s = 1.25 the height is 11.
        idealWidth = 50;
        idealHeight = juce::roundToInt (9.0f * s);
        return;
    }

    // JUCE asks with a negative standard height for section headers.
    if (standardMenuItemHeight < 0)
    {
        // Headers are measured in the same bold upper-cased font they are drawn in: height 16·s,
        // width 80% of 30·s plus the text width, so a 100-pixel name at s = 1 gives (30 + 100) ·
        // 0.8 = 104.
        const auto font = fonts.get (true, 11.5f * s, 0.12f);
        idealHeight = juce::roundToInt (24.0f * s * 2.0f / 3.0f);
        idealWidth = juce::roundToInt ((30.0f * s + font.getStringWidthFloat (text.toUpperCase())) * 0.8f);
        return;
    }

    // Measured in bold so that a ticked item, which is drawn bold, still fits.
    idealHeight = juce::roundToInt (28.0f * s);
    // Items are 28·s tall and 70·s wider than the label, room for the tick column, the insets and
    // a chevron; at s = 1 a 120-pixel label gives 190.
    idealWidth = juce::roundToInt (70.0f * s + fonts.get (true, 15.0f * s, 0.0f).getStringWidthFloat (text));
}

int LookAndFeel::getPopupMenuBorderSize()
{
    // Scaled like the rest of the menu: 9 at s = 1.5.
    return juce::roundToInt (6.0f * menuScale);
}

//==============================================================================
juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    const auto font = label.getFont();

    // Only labels still on the platform's default sans-serif face switch to the kit's face,
    // keeping their bold flag and height; a label given any other typeface keeps its font
    // unchanged.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return fonts.get (font.isBold(), font.getHeight(), 0.0f);

    return font;
}

//==============================================================================
juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text) const
{
    // Lines wrap by word at this width.
    constexpr auto kMaxWidth = 320.0f;

    // Only the first line break splits: the body keeps that break character, so it starts on a new
    // line, and any later breaks stay in the body. Text with no break is all title and no body run
    // is appended.
    const auto lineBreak = text.indexOf ("\n");
    const auto title = lineBreak < 0 ? text : text.substring (0, lineBreak);
    const auto body = lineBreak < 0 ? juce::String() : text.substring (lineBreak);

    juce::AttributedString styled;
    styled.setWordWrap (juce::AttributedString::byWord);
    styled.append (title, fonts.get (true, 14.0f, 0.0f), palette().text);

    if (body.isNotEmpty())
        styled.append (body, fonts.get (false, 13.5f, 0.0f), palette().textDim);

    juce::TextLayout layout;
    layout.createLayout (styled, kMaxWidth);
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    // The 24 and 16 pixels of padding match drawTooltip's 12 and 8 pixel insets on each side; ceil
    // keeps rounding from clipping the layout.
    auto w = (int) std::ceil (layout.getWidth()) + 24;
    auto h = (int) std::ceil (layout.getHeight()) + 16;

    // The tip opens away from the nearer edge: in a parent 1000 wide at x = 0, a 200-wide tip for
    // a mouse at x = 800 goes left to x = 588, and at x = 300 it goes right to x = 324. Vertically
    // it sits 6 below the mouse in the upper half and 6 above it in the lower half.
    auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - 12 - w : screenPos.x + 24;
    auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - 6 - h : screenPos.y + 6;

    // Size is capped to the parent first, so the jlimit bounds below never cross, and then the
    // position is pulled inside the parent area.
    w = juce::jmin (w, parentArea.getWidth());
    h = juce::jmin (h, parentArea.getHeight());
    x = juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x);
    y = juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y);

    return {x, y, w, h};
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = palette();
    const auto box = juce::Rectangle<int> (width, height).toFloat();

    g.setColour (p.panel);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (p.outline);
    // Same half-pixel outline as the alert box, with radius 6.
    g.drawRoundedRectangle (nonNegative (0.5f, 0.5f, box.getWidth() - 1.0f, box.getHeight() - 1.0f), 6.0f, 1.0f);

    // Rebuilds the layout getTooltipBounds measured and draws it inset by the matching 12 and 8
    // pixel padding.
    tooltipLayout (text).draw (g, nonNegative (12.0f, 8.0f, box.getWidth() - 24.0f, box.getHeight() - 16.0f));
}
} // namespace corvel
