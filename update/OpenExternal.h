#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tollmere::update
{

/** Hands a web address or a file path to the system; true when it was taken. */
using SystemOpener = std::function<bool (const juce::String& urlOrPath)>;

/** Opens a web address in the default browser or a file or folder with its
    default application. On Linux it runs xdg-open with the text as its one
    argument, never through a shell. */
bool openWithSystem (const juce::String& urlOrPath);

} // namespace tollmere::update
