/*
 * Draws the chrome icons as vector art. pathsFor builds each icon in drawing units centred on the
 * origin, split into a part to stroke and a part to fill. drawIcon then scales both into the
 * target rectangle, strokes one at a width that scales with it, and fills the other in the same
 * colour. The helpers polyline, circle and arc each return a fresh path that pathsFor appends to
 * the icon.
 */
#include "kit/Icons.h"

namespace corvel
{
namespace
{
constexpr auto kPi = juce::MathConstants<float>::pi;

// The first point starts the subpath and each later point adds a line; closed joins the last point
// back to the first. Example: three points give one subpath of two segments, or three when closed.
juce::Path polyline (std::initializer_list<juce::Point<float>> points, bool closed = false)
{
    juce::Path path;
    auto first = true;

    for (const auto point : points)
    {
        if (first)
            path.startNewSubPath (point);
        else
            path.lineTo (point);

        first = false;
    }

    if (closed)
        path.closeSubPath();

    return path;
}

juce::Path circle (float cx, float cy, float diameter)
{
    juce::Path path;
    path.addEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
    return path;
}

// Angles are in radians, clockwise from 12 o'clock as JUCE measures them. The arc starts a new
// subpath, so it never joins a line already in the same path.
juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path path;
    path.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return path;
}

/** An icon in drawing units about its centre: the part to stroke and the part to fill. */
struct IconPaths
{
    juce::Path stroked;
    juce::Path filled;
    // In drawing units; drawIcon multiplies it by the same scale as the paths, so lines keep their
    // proportion at any size.
    float strokeWidth = 1.6f;
};

IconPaths pathsFor (Icon icon)
{
    IconPaths paths;
    auto& stroked = paths.stroked;
    auto& filled = paths.filled;

    switch (icon)
    {
        case Icon::menu:
            for (const auto y : {-5.0f, 0.0f, 5.0f})
                stroked.addPath (polyline ({{-7.0f, y}, {7.0f, y}}));
            break;

        case Icon::save:
            stroked.addPath (
                polyline ({{-7.0f, -7.0f}, {4.0f, -7.0f}, {7.0f, -4.0f}, {7.0f, 7.0f}, {-7.0f, 7.0f}}, true));
            stroked.addPath (polyline ({{-4.0f, -7.0f}, {-4.0f, -3.0f}, {3.0f, -3.0f}, {3.0f, -7.0f}}));
            stroked.addPath (polyline ({{-4.0f, 7.0f}, {-4.0f, 2.0f}, {4.0f, 2.0f}, {4.0f, 7.0f}}));
            break;

        case Icon::previous:
            stroked.addPath (polyline ({{2.5f, -6.0f}, {-3.0f, 0.0f}, {2.5f, 6.0f}}));
            break;

        case Icon::next:
            stroked.addPath (polyline ({{-2.5f, -6.0f}, {3.0f, 0.0f}, {-2.5f, 6.0f}}));
            break;

        case Icon::undo:
            stroked.addPath (arc (0.0f, 0.5f, 6.5f, -1.9477875f, 2.6703539f));
            stroked.addPath (polyline ({{-6.0f, -7.6f}, {-6.0f, -3.6f}, {-2.0f, -3.0f}}));
            break;

        case Icon::redo:
            stroked.addPath (arc (0.0f, 0.5f, 6.5f, 1.9477875f, -2.6703539f));
            stroked.addPath (polyline ({{6.0f, -7.6f}, {6.0f, -3.6f}, {2.0f, -3.0f}}));
            break;

        // Eight rounded teeth, each rotated a further pi/4 about the origin, go into the filled
        // part so they render solid, while the two rings are stroked.
        case Icon::settings:
            for (auto tooth = 0; tooth < 8; ++tooth)
            {
                juce::Path rounded;
                rounded.addRoundedRectangle (-1.6f, -8.2f, 3.2f, 3.4f, 0.8f);
                filled.addPath (rounded, juce::AffineTransform::rotation ((float) tooth * kPi / 4.0f));
            }
            stroked.addPath (circle (0.0f, 0.0f, 11.0f));
            stroked.addPath (circle (0.0f, 0.0f, 4.4f));
            break;

        case Icon::help:
        {
            stroked.addPath (circle (0.0f, 0.0f, 16.0f));
            // The hook's arc and the line down to the stem stay one subpath, so the stroke joins
            // them without a gap.
            auto hook = arc (0.0f, -2.0f, 2.8f, -kPi / 2.0f, 3.0f * kPi / 4.0f);
            hook.lineTo (0.0f, 2.0f);
            stroked.addPath (hook);
            filled.addPath (circle (0.0f, 5.0f, 2.2f));
            break;
        }

        case Icon::power:
            stroked.addPath (arc (0.0f, 0.8f, 6.5f, 0.6911504f, 5.5920353f));
            stroked.addPath (polyline ({{0.0f, -7.5f}, {0.0f, -0.5f}}));
            // Only this icon changes the default stroke width.
            paths.strokeWidth = 1.9f;
            break;

        // Nothing is added; drawIcon already returns before reaching here for none.
        case Icon::none:
        default:
            break;
    }

    return paths;
}
} // namespace

void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto value = static_cast<int> (icon);

    // The range check relies on menu through power being contiguous values. none (0) and any
    // integer cast to Icon outside that range draw nothing.
    if (value < static_cast<int> (Icon::menu) || value > static_cast<int> (Icon::power))
        return;

    // Example: a 36 by 24 area gives scale 24 / 18 = 1.333, so the 16-unit help circle becomes
    // about 21.3 wide, centred on the area.
    const auto scale = juce::jmin (area.getWidth(), area.getHeight()) / 18.0f;
    const auto centre = area.getCentre();
    // Scaling first and translating second keeps the origin-centred drawing at the area's centre;
    // the other order would scale the translation too.
    const auto toArea = juce::AffineTransform::scale (scale).translated (centre);

    auto paths = pathsFor (icon);
    paths.stroked.applyTransform (toArea);
    paths.filled.applyTransform (toArea);

    g.setColour (colour);
    // The stroke width is scaled separately because strokePath takes it in the already transformed
    // coordinates.
    g.strokePath (paths.stroked, juce::PathStrokeType (paths.strokeWidth * scale, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
    g.fillPath (paths.filled);
}
} // namespace corvel
