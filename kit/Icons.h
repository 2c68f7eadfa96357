#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvel
{
/** The chrome icons, drawn as vector paths by drawIcon. */
enum class Icon
{
    none = 0,
    menu,
    save,
    previous,
    next,
    undo,
    redo,
    settings,
    help,
    power
};

/** Draws the icon in the colour, scaled to the rectangle's smaller side
    (18 units of drawing to that side) and centred in it. Values outside
    menu … power draw nothing. */
void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> area, juce::Colour colour);
} // namespace corvel
