#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvel
{
/** The twelve colours every chrome control, menu and message box draws with. */
struct Palette
{
    juce::Colour bars{0xff000000};
    juce::Colour well{0xff1b1b1d};
    juce::Colour raised{0xff2a2a2e};
    juce::Colour line{0xff2e2e33};
    juce::Colour text{0xfff4f4f4};
    juce::Colour textDim{0xffa9abb0};
    juce::Colour onAccent{0xff000000};
    juce::Colour accent{0xff9fe6ff};
    juce::Colour amber{0xffffb020}; // kept in its place although nothing here draws with it
    juce::Colour panel{0xff121214};
    juce::Colour outline{0xff34353a};
    juce::Colour separator{0xff2a2b30};
};

/** The one palette of the process, built on first use and never changed. */
const Palette& palette();
} // namespace corvel
