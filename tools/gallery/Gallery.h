#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The gallery draws every kit control in each of its states into PNG files
    for people to look at. Each layer writes its own pictures into the folder
    and returns the files it wrote. */
juce::Array<juce::File> writeCorvelGallery (juce::File dir);
juce::Array<juce::File> writeKitGallery (juce::File dir);

namespace gallery
{
/** Paints the component headlessly at the scale and writes it as a PNG
    named after the control and its state. */
juce::File writeSnapshot (juce::Component& component, const juce::File& dir, const juce::String& name, float scale);

/** The folder of the DM Sans font files the gallery and the tests draw with. */
juce::File resourcesDir();
} // namespace gallery
