#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvelkit
{
/** The colours shared by the kit's keys, selectors and knobs. */
struct Inks
{
    juce::Colour text{0xfff4f4f5};     // captions of off keys, knob label, value and pointer
    juce::Colour textDim{0xffa7a9b0};  // secondary knob texts
    juce::Colour disabled{0xff6c6e76}; // caption, arc and pointer of a disabled control
    juce::Colour well{0xff0c0d0f};     // graphite knob track and selector well
    juce::Colour surface{0xff1b1c20};
    juce::Colour edge{0xff2a2c31};
    juce::Colour glaze{0x24ffffff};
    juce::Colour onLight{0xff0b0b0d}; // caption on a light lit key
};

/** The one shared set of inks, built on first use. */
const Inks& inks();
} // namespace corvelkit
