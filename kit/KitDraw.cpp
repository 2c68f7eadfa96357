/*
 * Paints the kit's keys. button takes one key through keyBody for the finish's body, keyInk for
 * the caption and icon colour, and keyFace for where a lamp, icon and caption go, then draws those
 * parts. Each entry passes the finish through drawnFinish first, so radius, ink and body agree on
 * which finish is drawn. keyRadius, snapToPixels, captionFont and keyFace only compute values, so
 * layouts can call them to match what the painter draws.
 */
#include "kit/KitDraw.h"

#include "kit/KitInks.h"

#include <cmath>

namespace corvelkit
{
namespace
{
const juce::Colour darkInk{0xff15171b};     // caption on a bright accent
const juce::Colour pearlInkOff{0xff24262c}; // caption on an off pearl key
const juce::Colour pearlOutline{0xffaeb2bb};

// Multiplies every body layer of a disabled key, and is the alpha of a disabled pearl key's
// caption.
constexpr float kDisabledAlpha = 0.45f;
// Above this perceived brightness, captions and lamp dots on an accent switch to dark ink, since
// white would not read on it.
constexpr float kBrightAccent = 0.62f;

// Shrinks by k on every side, never below an empty size.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float k)
{
    // Example: a 20 by 10 rectangle inset by 6 keeps width 8, its height clamps from -2 to 0, and
    // its origin still moves by 6.
    return {r.getX() + k, r.getY() + k, juce::jmax (r.getWidth() - 2.0f * k, 0.0f),
            juce::jmax (r.getHeight() - 2.0f * k, 0.0f)};
}

// The pearl and flat bodies' drop: half a unit wider, lower than it is high.
juce::Rectangle<float> dropShadowArea (juce::Rectangle<float> r)
{
    // It reaches 0.375 above the body and 0.625 below it, so most of the shadow shows under the
    // key.
    return {r.getX() - 0.5f, r.getY() - 0.375f, r.getWidth() + 1.0f, r.getHeight() + 1.0f};
}

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c)
{
    g.setColour (c);
    g.fillRoundedRectangle (r, radius);
}

void outlineRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c, float width)
{
    g.setColour (c);
    g.drawRoundedRectangle (r, radius, width);
}

void highlightLine (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour c)
{
    // The line runs only between the corner curves; a key narrower than two radii gets no
    // highlight.
    const auto width = r.getWidth() - 2.0f * radius;

    if (width <= 0.0f)
        return;

    g.setColour (c);
    // Flooring puts the one-unit line on a whole coordinate just below the top edge.
    g.fillRect (r.getX() + radius, std::floor (r.getY() + 1.0f), width, 1.0f);
}

juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, juce::Rectangle<float> r)
{
    return juce::ColourGradient::vertical (top, r.getY(), bottom, r.getBottom());
}

bool isBright (juce::Colour c)
{
    return c.getPerceivedBrightness() > kBrightAccent;
}

juce::Colour offInk (bool hovered, float restingAlpha)
{
    // Hovered off-ink is the full text colour; at rest it fades to the given alpha.
    return hovered ? inks().text : inks().text.withAlpha (restingAlpha);
}
} // namespace

//==============================================================================
float Draw::keyRadius (Finish finish, float height)
{
    // The radius grows with height up to a cap. Example: a 30-unit glass key gets min(9, 7) = 7,
    // while a flat key always gets half its height, so its ends are full semicircles.
    switch (drawnFinish (finish))
    {
        case Finish::glass:
        case Finish::pearl:
        case Finish::glassPearl:
            return juce::jmin (0.3f * height, 7.0f);
        case Finish::flat:
            return 0.5f * height;
        case Finish::graphite:
            return juce::jmin (0.22f * height, 5.0f);
        case Finish::smoke:
        default:
            return juce::jmin (0.28f * height, 6.0f);
    }
}

float Draw::segmentedRadius (Finish finish, float height)
{
    return keyRadius (finish, height);
}

float Draw::pixelScale (juce::Graphics& g)
{
    // The floor keeps snapToPixels from dividing by zero or a near-zero scale.
    return juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.25f);
}

juce::Rectangle<float> Draw::snapToPixels (juce::Rectangle<float> area, float scale)
{
    const auto s = juce::jmax (scale, 0.25f);
    // Example: at scale 2, an x of 10.3 becomes round(20.6) / 2 = 10.5, the nearest half unit.
    // Width and height round on their own, so the far edges may shift differently from the origin.
    const auto snap = [s] (float v) { return std::round (v * s) / s; };
    return {snap (area.getX()), snap (area.getY()), snap (area.getWidth()), snap (area.getHeight())};
}

juce::Font Draw::captionFont (const KitFonts& fonts, const juce::String& upperText, float width, float size)
{
    const auto font = fonts.get (true, size, 0.14f);
    const auto textWidth = font.getStringWidthFloat (upperText);

    // The 8 units leave 4 on each side of the centred text, and the textWidth > 0 test skips empty
    // text. Example: text 100 wide in a 60-wide area gives 52 / 100 = 0.52, raised to the 0.72
    // floor, and the tracking drops to 0.1.
    if (textWidth > width - 8.0f && textWidth > 0.0f)
        return fonts.get (true, size * juce::jmax ((width - 8.0f) / textWidth, 0.72f), 0.1f);

    return font;
}

KeyFace Draw::keyFace (juce::Rectangle<float> area, bool hasText, Icon icon, bool lamp)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Example: a 24-unit key gives 0.42 × 24 = 10.08, inside the 9 to 12 range.
    const auto captionSize = juce::jlimit (9.0f, 12.0f, 0.42f * h);

    KeyFace face;
    auto caption = area;

    // A lamp takes a left zone up to 0.9 of the height wide; the caption keeps what is left after
    // a right margin of up to 0.35 of the height. Example: area x 0, 100 by 20 gives zone 18, a
    // 4.4-wide lamp centred at (11.5, 10), and caption {18, 0, 75, 20}.
    if (lamp)
    {
        const auto zone = juce::jmin (w, 0.9f * h);
        face.hasLamp = true;
        face.lampDiameter = juce::jmax (0.22f * h, 4.0f);
        face.lampCentre = {x + 0.25f * h + juce::jmax (zone - 0.25f * h, 0.0f) / 2.0f, y + h / 2.0f};
        caption = {x + zone, y, w - zone - juce::jmin (w - zone, 0.35f * h), h};
    }

    const auto iconSquare = [] (juce::Point<float> centre, float side)
    { return juce::Rectangle<float> (side, side).withCentre (centre); };

    // With no icon, the caption fills the text area; with empty text nothing is shown.
    if (icon == Icon::none)
    {
        face.hasCaption = hasText;
        face.captionArea = caption;
        face.captionSize = captionSize;
    }
    else if (!hasText)
    {
        // The icon is 0.62 of the smaller side, centred on the whole area, not on the part left
        // after a lamp.
        face.hasIcon = true;
        face.iconBox = iconSquare (area.getCentre(), 0.62f * juce::jmin (w, h));
    }
    else if (h >= 40.0f)
    {
        // Keys 40 units and taller stack the icon above the caption at a fixed 10.5 size. Example:
        // h 50 gives a 17-unit icon centred 19 down, and a 16-high caption band starting 29 down.
        face.hasIcon = true;
        face.iconBox = iconSquare ({x + w / 2.0f, y + 0.38f * h}, 0.34f * h);
        face.hasCaption = true;
        face.captionArea = {x, y + 0.58f * h, w, juce::jmax (0.42f * h - 0.1f * h, 0.0f)};
        face.captionSize = 10.5f;
    }
    else
    {
        // Shorter keys put the icon in its own zone at the left of the caption area (after any
        // lamp), nudged 0.12 of the height right; the caption takes the rest.
        const auto zone = juce::jmin (caption.getWidth(), 0.9f * h);
        face.hasIcon = true;
        face.iconBox = iconSquare ({caption.getX() + zone / 2.0f + 0.12f * h, caption.getY() + h / 2.0f}, 0.42f * h);
        face.hasCaption = true;
        face.captionArea = {caption.getX() + zone, caption.getY(), caption.getWidth() - zone, h};
        face.captionSize = captionSize;
    }

    return face;
}

//==============================================================================
juce::Colour Draw::accentOnWhite (juce::Colour colour)
{
    // Darkens by 0.25 up to six times, stopping once brightness is 0.55 or lower, so a very light
    // colour can still end above 0.55.
    for (int i = 0; i < 6 && colour.getPerceivedBrightness() > 0.55f; ++i)
        colour = colour.darker (0.25f);

    return colour;
}

juce::Colour Draw::keyInk (Finish finish, bool on, const State& state, juce::Colour accent)
{
    const auto f = drawnFinish (finish);

    // Disabled ink ignores on: pearl keeps its dark off-ink faded, and every other finish uses the
    // shared disabled ink.
    if (state.disabled)
        return f == Finish::pearl ? pearlInkOff.withAlpha (kDisabledAlpha) : inks().disabled;

    switch (f)
    {
        case Finish::glassPearl:
            // A lit glass-pearl key is drawn with the off pearl body (see keyBody), so its ink is
            // the accent darkened to read on that light body.
            return on ? accentOnWhite (accent) : offInk (state.over, 0.92f);
        case Finish::pearl:
            // A lit pearl body is filled with the accent, so its ink is chosen to contrast with
            // the accent's brightness.
            return on ? (isBright (accent) ? darkInk : juce::Colours::white) : pearlInkOff;
        case Finish::glass:
            return on ? juce::Colours::white : offInk (state.over, 0.92f);
        case Finish::flat:
            return on ? (isBright (accent) ? inks().onLight : juce::Colours::white) : offInk (state.over, 0.86f);
        case Finish::graphite:
            return on ? inks().onLight : offInk (state.over, 0.86f);
        case Finish::smoke:
        default:
            // A lit smoke key keeps a dark body, so its ink is the accent moved a quarter of the
            // way toward white.
            return on ? accent.interpolatedWith (juce::Colours::white, 0.25f) : offInk (state.over, 0.86f);
    }
}

//==============================================================================
void Draw::glassBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, bool on, const State& state,
                      juce::Colour accent, float alpha)
{
    // Each layer's colour goes through a, so a disabled key fades every layer by the same factor.
    const auto a = [alpha] (juce::Colour c) { return c.withMultipliedAlpha (alpha); };
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;

    // The lit glow is painted first, 2 units beyond the body, so the body layers cover its inner
    // part.
    if (on)
        fillRounded (g, area.expanded (2.0f), radius + 2.0f, a (accent.withAlpha (0.22f)));

    // A dark layer, then a light one; hovering lightens the dark layer and strengthens the light
    // one, so the key brightens.
    fillRounded (g, area, radius, a (black.withAlpha (state.over ? 0.16f : 0.22f)));
    fillRounded (g, area, radius, a (white.withAlpha (state.over ? 0.18f : 0.12f)));

    if (on)
        fillRounded (g, area, radius, a (accent.withAlpha (0.42f)));

    // The rim is a 1.2-wide stroke inset by 0.6, so it sits wholly inside the body, brighter at
    // the top than at the bottom.
    g.setGradientFill (
        verticalGradient (a (white.withAlpha (on ? 0.85f : 0.55f)), a (white.withAlpha (on ? 0.4f : 0.16f)), area));
    g.drawRoundedRectangle (inset (area, 0.6f), radius, 1.2f);

    outlineRounded (g, area.expanded (0.5f), radius + 0.5f, a (black.withAlpha (0.3f)), 1.0f);
}

void Draw::pearlBody (juce::Graphics& g, juce::Rectangle<float> area, float radius, bool on, const State& state,
                      juce::Colour accent, float alpha)
{
    const auto a = [alpha] (juce::Colour c) { return c.withMultipliedAlpha (alpha); };

    fillRounded (g, dropShadowArea (area), radius, a (juce::Colours::black.withAlpha (0.35f)));

    // Off pearl keys get a light gradient that brightens on hover. When lit, the accent gradient
    // replaces it and the highlight line dims so it does not wash out the accent.
    auto top = juce::Colour (state.over ? 0xffffffff : 0xfffbfbfc);
    auto bottom = juce::Colour (state.over ? 0xffe9ebef : 0xffdfe2e7);
    auto highlightAlpha = 0.95f;

    if (on)
    {
        fillRounded (g, area.expanded (2.5f), radius + 2.5f, a (accent.withAlpha (0.3f)));
        top = accent.brighter (0.15f);
        bottom = accent.darker (0.12f);
        highlightAlpha = 0.45f;
    }

    g.setGradientFill (verticalGradient (a (top), a (bottom), area));
    g.fillRoundedRectangle (area, radius);

    highlightLine (g, area, radius, a (juce::Colours::white.withAlpha (highlightAlpha)));
    outlineRounded (g, inset (area, 0.5f), radius, a (on ? accent.darker (0.3f) : pearlOutline), 1.0f);
}

void Draw::keyBody (juce::Graphics& g, Finish finish, juce::Rectangle<float> area, bool on, const State& state,
                    juce::Colour accent)
{
    const auto f = drawnFinish (finish);
    // The same alpha is passed into glassBody and pearlBody, so every finish fades alike when
    // disabled.
    const auto alpha = state.disabled ? kDisabledAlpha : 1.0f;
    const auto a = [alpha] (juce::Colour c) { return c.withMultipliedAlpha (alpha); };
    const auto r = keyRadius (f, area.getHeight());
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;

    // Snapping comes before the press offset, so edges sit on device pixels at rest and a pressed
    // key drops half a unit.
    auto body = snapToPixels (area, pixelScale (g));

    if (state.down)
        body = body.translated (0.0f, 0.5f);

    switch (f)
    {
        case Finish::graphite:
        {
            // A dark copy one unit lower shows as a shadow under the bottom edge.
            fillRounded (g, body.translated (0.0f, 1.0f), r, a (black.withAlpha (0.5f)));

            const auto top = on ? 0xfff2f3f5 : (state.over ? 0xff34363c : 0xff2b2d32);
            const auto bottom = on ? 0xffc9cbd0 : (state.over ? 0xff1f2024 : 0xff18191c);
            g.setGradientFill (verticalGradient (a (juce::Colour (top)), a (juce::Colour (bottom)), body));
            g.fillRoundedRectangle (body, r);

            highlightLine (g, body, r, a (on ? white : white.withAlpha (0.13f)));
            outlineRounded (g, inset (body, 0.5f), r, a (black.withAlpha (0.6f)), 1.0f);
            break;
        }

        case Finish::flat:
            fillRounded (g, dropShadowArea (body), r, a (black.withAlpha (0.35f)));
            fillRounded (g, body, r, a (on ? accent : juce::Colour (state.over ? 0xff2b2c31 : 0xff202125)));

            if (!on)
                outlineRounded (g, inset (body, 0.5f), r, a (white.withAlpha (0.06f)), 1.0f);
            break;

        case Finish::glass:
            glassBody (g, body, r, on, state, accent, alpha);
            break;

        case Finish::pearl:
            pearlBody (g, body, r, on, state, accent, alpha);
            break;

        case Finish::glassPearl:
            // Glass-pearl never draws a lit body. On picks the pearl body with on false, off picks
            // the glass body, and the accent appears only through keyInk and the lamp.
            if (on)
                pearlBody (g, body, r, false, state, accent, alpha);
            else
                glassBody (g, body, r, false, state, accent, alpha);
            break;

        case Finish::smoke:
        default:
            // Smoke is a translucent dark fill. When lit, a faint accent tint and a 1.5-wide
            // accent outline replace the white outline.
            fillRounded (g, body, r, a (black.withAlpha (state.over ? 0.55f : 0.45f)));

            if (on)
            {
                fillRounded (g, body, r, a (accent.withAlpha (0.16f)));
                outlineRounded (g, inset (body, 0.5f), r, a (accent), 1.5f);
            }
            else
            {
                outlineRounded (g, inset (body, 0.5f), r, a (white.withAlpha (state.over ? 0.34f : 0.22f)), 1.0f);
            }
            break;
    }
}

//==============================================================================
void Draw::text (juce::Graphics& g, const KitFonts& fonts, const juce::String& text, juce::Rectangle<float> area,
                 juce::Colour colour, float size)
{
    // A line break splits the text into two bands at 0.92 of the size, meeting at the area's
    // vertical centre. Example: size 10 gives two 11.2-high bands of 9.2-size text. Any further
    // break splits the lower band again through the recursive call.
    if (text.containsChar ('\n'))
    {
        const auto lineSize = 0.92f * size;
        const auto lineHeight = 2.0f + lineSize;
        const auto middle = area.getCentreY();

        Draw::text (g, fonts, text.upToFirstOccurrenceOf ("\n", false, false),
                    {area.getX(), middle - lineHeight, area.getWidth(), lineHeight}, colour, lineSize);
        Draw::text (g, fonts, text.fromFirstOccurrenceOf ("\n", false, false),
                    {area.getX(), middle, area.getWidth(), lineHeight}, colour, lineSize);
        return;
    }

    // Upper-casing before measuring makes captionFont size the text that is actually drawn.
    const auto upper = text.toUpperCase();

    g.setFont (captionFont (fonts, upper, area.getWidth(), size));
    g.setColour (colour);
    g.drawText (upper, area, juce::Justification::centred, false);
}

void Draw::button (juce::Graphics& g, const KitFonts& fonts, Finish finish, juce::Rectangle<float> area,
                   const juce::String& text, bool on, const State& state, juce::Colour accent, Icon icon, bool lamp)
{
    const auto f = drawnFinish (finish);

    // The body is drawn first so the lamp, icon and caption sit on top of it.
    keyBody (g, f, area, on, state, accent);
    const auto ink = keyInk (f, on, state, accent);
    const auto face = keyFace (area, text.isNotEmpty(), icon, lamp);

    if (face.hasLamp)
    {
        // A disabled key never lights its lamp, even while on.
        const auto lit = on && !state.disabled;
        const auto disc = [&g, &face] (float diameter, juce::Colour c)
        {
            g.setColour (c);
            g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (face.lampCentre));
        };

        // The glow, 2.2 times the lamp's diameter, is drawn under the dot.
        if (lit)
            disc (2.2f * face.lampDiameter, accent.withAlpha (0.35f));

        juce::Colour dot;

        if (lit)
        {
            // Lit flat and pearl bodies are filled with the accent, so their dot contrasts with it
            // instead of repeating it.
            if (f == Finish::flat || f == Finish::pearl)
                dot = isBright (accent) ? darkInk : juce::Colours::white;
            else if (f == Finish::graphite)
                dot = accent.darker (0.1f);
            else
                dot = accent;
        }
        else
        {
            if (f == Finish::pearl)
                dot = juce::Colours::black.withAlpha (0.22f);
            else if (f == Finish::glass || f == Finish::glassPearl)
                dot = juce::Colours::white.withAlpha (0.35f);
            else
                dot = juce::Colours::white.withAlpha (0.18f);
        }

        disc (face.lampDiameter, dot);
    }

    if (face.hasIcon)
    {
        g.setColour (ink);
        // The icon path is filled, not stroked, in the same ink as the caption.
        g.fillPath (iconPath (icon, face.iconBox));
    }

    if (face.hasCaption)
        Draw::text (g, fonts, text, face.captionArea, ink, face.captionSize);
}
} // namespace corvelkit
