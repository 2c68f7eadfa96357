/*
 * Implements a row of equal-width choices: the Segmented component tracks hover, press and
 * selection, and Draw::segmented paints any such row from plain values passed in. Mouse releases
 * and arrow keys reach select, which ignores an unchanged index and otherwise repaints and calls
 * onChange. Painting hands selected and hovered to Draw::segmented with the finish, labels, accent
 * and icons; the finish picks the body style, the selected segment's style and the ink.
 */
#include "kit/Segmented.h"

#include "kit/KitInks.h"

#include <cmath>
#include <utility>

namespace corvelkit
{
Segmented::Segmented (const KitFonts& kitFonts, Finish segmentFinish, const juce::StringArray& segmentLabels,
                      juce::Colour segmentAccent)
    : fonts (&kitFonts)
    , finish (segmentFinish)
    , labels (segmentLabels)
    , accent (segmentAccent)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

Segmented::~Segmented() = default;

int Segmented::segmentAt (int x) const
{
    const auto count = labels.size();
    // Segments split the width evenly; with no labels the divisor is 1, and a zero or negative
    // width returns 0 before dividing. With 3 labels over 300 pixels, x = 250 gives 2, and x = 320
    // or x = −5 clamp to 2 and 0.
    const auto segmentWidth = (float) getWidth() / (float) juce::jmax (count, 1);

    if (!(segmentWidth > 0.0f))
        return 0;

    return juce::jlimit (0, juce::jmax (count - 1, 0), (int) ((float) x / segmentWidth));
}

void Segmented::select (int index)
{
    // An unchanged index neither repaints nor calls onChange; both callers pass an index already
    // clamped to the segment range.
    if (index == selected)
        return;

    selected = index;
    repaint();

    if (onChange)
        onChange (index);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    // Hover follows the mouse even while disabled.
    const auto index = segmentAt (e.x);

    // Repaints only when the segment under the mouse changes, not on every move.
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    // -1 matches no segment index, so nothing is drawn hovered.
    hovered = -1;
    repaint();
}

void Segmented::mouseDown (const juce::MouseEvent&)
{
    // Only records the press; selection happens on release.
    pressed = true;
}

void Segmented::mouseUp (const juce::MouseEvent& e)
{
    // exchange clears the flag whatever follows. A release is ignored if no press of this
    // component started it, if the component is disabled, or if the mouse has left the bounds;
    // otherwise the segment under the release is selected, not the one pressed.
    if (!std::exchange (pressed, false) || !isEnabled() || !getLocalBounds().contains (e.getPosition()))
        return;

    select (segmentAt (e.x));
}

bool Segmented::keyPressed (const juce::KeyPress& key)
{
    auto step = 0;

    if (key == juce::KeyPress::rightKey)
        step = 1;
    else if (key == juce::KeyPress::leftKey)
        step = -1;
    else
        return false;

    // Steps clamp at the ends: at the last of 4 segments Right gives 3 again, which select
    // ignores, yet the key is still reported as handled. Other keys return false so they pass on.
    select (juce::jlimit (0, juce::jmax (labels.size() - 1, 0), selected + step));
    return true;
}

void Segmented::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Half a pixel in from the sides and one from top and bottom, clamped at zero.
    const juce::Rectangle<float> area{0.5f, 1.0f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                                      juce::jmax (bounds.getHeight() - 2.0f, 0.0f)};
    State state;
    state.disabled = !isEnabled();

    Draw::segmented (g, *fonts, finish, area, labels, selected, hovered, state, accent, icons);
}

//==============================================================================
void Draw::segmented (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> area,
                      const juce::StringArray& labels, int selected, int hovered, const State& state,
                      juce::Colour accent, const std::vector<Icon>& icons)
{
    const auto f = drawnFinish (finish);
    // Fills drawn directly here, except the hover tint, are scaled by alpha through a or by
    // multiplying their own alpha, down to 45% when disabled.
    const auto alpha = state.disabled ? 0.45f : 1.0f;
    const auto a = [alpha] (juce::Colour c) { return c.withMultipliedAlpha (alpha); };
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto r = segmentedRadius (f, h);
    // Inset half a pixel from area so the 1-pixel outline stroke lands on whole pixels.
    const juce::Rectangle<float> outline{x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f)};

    const auto fillBody = [&] (juce::Colour c)
    {
        g.setColour (c);
        g.fillRoundedRectangle (area, r);
    };
    const auto outlineBody = [&] (juce::Colour c)
    {
        g.setColour (c);
        g.drawRoundedRectangle (outline, r, 1.0f);
    };

    switch (f)
    {
        case Finish::graphite:
            fillBody (a (inks().well));
            outlineBody (a (black.withAlpha (0.8f)));

            // Graphite adds a faint 1-pixel line along the bottom between the rounded corners,
            // floored to a whole pixel row, and skips it when the corners leave no straight edge.
            if (w - 2.0f * r > 0.0f)
            {
                g.setColour (white.withAlpha (0.06f * alpha));
                g.fillRect (x + r, std::floor (y + h - 1.0f), w - 2.0f * r, 1.0f);
            }
            break;

        case Finish::flat:
            fillBody (a (juce::Colour (0xff141518)));
            outlineBody (a (white.withAlpha (0.05f)));
            break;

        case Finish::glass:
        case Finish::glassPearl:
            glassBody (g, area, r, false, State{}, accent, alpha);
            break;

        case Finish::pearl:
            g.setGradientFill (juce::ColourGradient::vertical (a (juce::Colour (0xffe6e8ec)), y,
                                                               a (juce::Colour (0xfff6f7f9)), y + h));
            g.fillRoundedRectangle (area, r);
            outlineBody (a (juce::Colour (0xffaeb2bb)));
            break;

        case Finish::smoke:
        default:
            fillBody (black.withAlpha (0.45f * alpha));
            outlineBody (white.withAlpha (0.18f * alpha));
            break;
    }

    const auto d = f == Finish::smoke ? 2.0f : 2.5f;
    // Segments sit in an inner area inset by d, 2 for smoke and 2.5 otherwise, with corner radius
    // r − d but never below 2.
    const juce::Rectangle<float> inner{x + d, y + d, juce::jmax (w - 2.0f * d, 0.0f), juce::jmax (h - 2.0f * d, 0.0f)};
    const auto ri = juce::jmax (r - d, 2.0f);
    const auto count = labels.size();
    // With no labels one empty segment is still drawn.
    const auto segments = juce::jmax (count, 1);
    const auto sw = inner.getWidth() / (float) segments;
    const auto ih = inner.getHeight();
    const auto cy = inner.getY() + ih / 2.0f;
    // Label size is 40% of the height clamped to 9…11.5: 24 pixels give 9.6, 30 give 11.5.
    const auto labelSize = juce::jlimit (9.0f, 11.5f, 0.4f * h);

    for (int i = 0; i < segments; ++i)
    {
        const juce::Rectangle<float> segment{inner.getX() + (float) i * sw, inner.getY(), sw, ih};
        auto segmentState = state;
        segmentState.over = i == hovered;

        const auto fillSegment = [&] (juce::Rectangle<float> rect, juce::Colour c)
        {
            g.setColour (c);
            g.fillRoundedRectangle (rect, ri);
        };
        const auto gradientSegment = [&] (juce::Colour top, juce::Colour bottom)
        {
            g.setGradientFill (juce::ColourGradient::vertical (a (top), inner.getY(), a (bottom), inner.getBottom()));
            g.fillRoundedRectangle (segment, ri);
        };

        if (i == selected)
        {
            switch (f)
            {
                case Finish::pearl:
                    // The raised finishes first fill a dark copy one pixel lower, so a shadow
                    // shows under the selected segment's bottom edge.
                    fillSegment (segment.translated (0.0f, 1.0f), black.withAlpha (0.25f * alpha));
                    gradientSegment (accent.brighter (0.15f), accent.darker (0.1f));
                    break;

                case Finish::glass:
                case Finish::glassPearl:
                    fillSegment (segment.translated (0.0f, 1.0f), black.withAlpha (0.3f * alpha));
                    gradientSegment (white, juce::Colour (0xffe3e5ea));
                    break;

                case Finish::graphite:
                    fillSegment (segment.translated (0.0f, 1.0f), black.withAlpha (0.55f * alpha));
                    gradientSegment (juce::Colour (0xfff2f3f5), juce::Colour (0xffc6c8cd));
                    break;

                case Finish::flat:
                    fillSegment (segment, a (accent));
                    break;

                case Finish::smoke:
                default:
                    fillSegment (segment, accent.withAlpha (0.18f * alpha));
                    g.setColour (a (accent));
                    // The 1.5-pixel accent ring is inset by 0.75 so its stroke stays inside the
                    // segment.
                    g.drawRoundedRectangle ({segment.getX() + 0.75f, inner.getY() + 0.75f, juce::jmax (sw - 1.5f, 0.0f),
                                             juce::jmax (ih - 1.5f, 0.0f)},
                                            ri, 1.5f);
                    break;
            }
        }
        else if (i == hovered)
        {
            // Reached only for unselected segments; the hover tint replaces the divider.
            fillSegment (segment, white.withAlpha (0.06f));
        }
        else if (i != 0 && f != Finish::flat && i != selected + 1)
        {
            // Dividers sit at the left edge of unselected, unhovered segments and span the middle
            // half of the inner height; none is drawn before the first segment, on the flat
            // finish, or just right of the selected segment, whose fill already marks that edge.
            juce::Colour divider;

            if (f == Finish::pearl)
                divider = black.withAlpha (0.12f * alpha);
            else if (f == Finish::glass || f == Finish::glassPearl)
                divider = white.withAlpha (0.22f * alpha);
            else
                divider = white.withAlpha (0.07f * alpha);

            g.setColour (divider);
            g.fillRect (segment.getX() - 0.5f, cy - ih / 4.0f, 1.0f, ih / 2.0f);
        }

        juce::Colour ink;

        // Glass and glassPearl choose the selected ink here; pearl's unselected ink is a fixed
        // dark grey, and every other case asks keyInk with this segment's hover state.
        if (i == selected)
        {
            if (f == Finish::glass)
                ink = juce::Colour (0xff15171b);
            else if (f == Finish::glassPearl)
                ink = accentOnWhite (accent);
            else
                ink = keyInk (f, true, segmentState, accent);
        }
        else
        {
            ink = f == Finish::pearl ? juce::Colour (0xff3a3d45) : keyInk (f, false, segmentState, accent);
        }

        // icons may be shorter than labels; segments past its end, or set to Icon::none, draw
        // their label instead.
        const auto icon = i < (int) icons.size() ? icons[(size_t) i] : Icon::none;

        if (icon != Icon::none)
        {
            // Icons are square at 62% of the inner height, centred in the segment.
            const auto side = 0.62f * ih;
            g.setColour (ink);
            g.fillPath (iconPath (icon, {segment.getX() + sw / 2.0f - side / 2.0f, cy - side / 2.0f, side, side}));
        }
        else
        {
            text (g, fonts, i < count ? labels[i] : juce::String(), segment, ink, labelSize);
        }
    }
}
} // namespace corvelkit
