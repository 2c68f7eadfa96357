#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tollmere::update
{

/** A dotted version number of 1 to 4 parts, each 0 … 999999. */
struct Version
{
    std::vector<int> parts;

    /** Reads "1.2.3" (an optional leading "v" or "V", white space around it);
        empty when the text is not a version number. */
    static std::optional<Version> parse (const juce::String& text);

    /** −1 when this version is older than the other, 0 when equal, +1 when newer;
        missing parts count as 0. */
    int compare (const Version& other) const;

    /** The parts joined by ".", without prefix or leading zeros. */
    juce::String toString() const;
};

/** True when the address may be fetched: https on one of the allowed hosts
    (no port, or port 443), or, with allowLocalHttp, http on this machine. */
bool urlAllowed (const juce::String& address, const juce::StringArray& allowedHosts, bool allowLocalHttp);

namespace core_detail
{
    /** The update list's address held to the address rule against its own host. */
    bool urlAllowedForManifest (const juce::String& address, bool allowLocalHttp);
}

} // namespace tollmere::update
