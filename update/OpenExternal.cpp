#include "update/OpenExternal.h"

#include <memory>
#include <vector>

namespace tollmere::update
{

bool openWithSystem (const juce::String& urlOrPath)
{
    if (urlOrPath.isEmpty())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // JUCE's own openers pass the text to /bin/sh; an argument list can't be
    // read as a command. Finished openers are reaped here so none stays a zombie.
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;

    running.erase (std::remove_if (running.begin(), running.end(), [] (const auto& p) { return ! p->isRunning(); }),
                   running.end());

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (juce::StringArray { "xdg-open", urlOrPath }, 0))
        return false;

    running.push_back (std::move (process));
    return true;
   #else
    if (urlOrPath.startsWithIgnoreCase ("https://") || urlOrPath.startsWithIgnoreCase ("http://"))
        return juce::URL::createWithoutParsing (urlOrPath).launchInDefaultBrowser();

    return juce::File (urlOrPath).startAsProcess();
   #endif
}

} // namespace tollmere::update
