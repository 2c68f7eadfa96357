/*
 * Parses, compares and prints dotted version numbers, and decides which addresses may be fetched.
 * parse accepts only digits and single dots, at most four parts of at most six digits, so every
 * part fits in an int. urlAllowed cuts the authority out of the address, refuses user info,
 * escapes, white space and non-ASCII, lower-cases it in ASCII and matches the host exactly against
 * the allowed list. urlAllowedForManifest applies the same rule with the address's own domain as
 * the only allowed host.
 */
#include "update/Version.h"

#include <limits>

namespace tollmere::update
{

namespace
{
    constexpr int kMaxParts = 4;
    constexpr int kMaxPartDigits = 6;

    // Hosts are compared as libcurl sends them. It turns a host beyond ASCII
    // into its punycode form, while JUCE's lower-casing follows the locale: in
    // a UTF-8 one a dotted capital I becomes a plain 'i', so another host
    // could pass for an allowed one.
    juce::String toLowerAscii (const juce::String& text)
    {
        // Only bytes A–Z change; bytes of multi-byte characters are 0x80 or above, so they pass
        // through untouched.
        std::string lower (text.toRawUTF8());

        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

        return juce::String::fromUTF8 (lower.data(), static_cast<int> (lower.size()));
    }
}

std::optional<Version> Version::parse (const juce::String& text)
{
    auto t = text.trim();

    // Example: " v1.02.3 " is trimmed, loses its "v" and becomes "1.02.3".
    if (t.startsWithChar ('v') || t.startsWithChar ('V'))
        t = t.substring (1);

    if (t.isEmpty() || ! t.containsOnly ("0123456789."))
        return {};

    // These checks ensure fromTokens yields no empty piece, so every part is a real number.
    if (t.startsWithChar ('.') || t.endsWithChar ('.') || t.contains (".."))
        return {};

    const auto pieces = juce::StringArray::fromTokens (t, ".", {});

    if (pieces.size() > kMaxParts)
        return {};

    Version v;

    for (const auto& piece : pieces)
    {
        // Six digits cap a part at 999999; leading zeros count toward the limit, and "02" is
        // stored as 2.
        if (piece.length() > kMaxPartDigits)
            return {};

        v.parts.push_back (piece.getIntValue());
    }

    return v;
}

int Version::compare (const Version& other) const
{
    // Missing parts count as 0, so "1.2" and "1.2.0" compare equal.
    const auto count = std::max (parts.size(), other.parts.size());

    for (size_t i = 0; i < count; ++i)
    {
        const auto mine = i < parts.size() ? parts[i] : 0;
        const auto theirs = i < other.parts.size() ? other.parts[i] : 0;

        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }

    return 0;
}

juce::String Version::toString() const
{
    juce::StringArray pieces;

    for (const auto part : parts)
        pieces.add (juce::String (part));

    return pieces.joinIntoString (".");
}

bool urlAllowed (const juce::String& address, const juce::StringArray& allowedHosts, bool allowLocalHttp)
{
    const auto isHttps = address.startsWith ("https://");
    const auto isHttp = ! isHttps && allowLocalHttp && address.startsWith ("http://");

    if (! isHttps && ! isHttp)
        return false;

    auto authority = address.fromFirstOccurrenceOf ("://", false, false);

    for (const auto* end : { "/", "?", "#" })
        authority = authority.upToFirstOccurrenceOf (end, false, false);

    // '@' would hide the host behind user info, and '%' or a backslash could make other parsers
    // read a different host.
    if (authority.isEmpty() || authority.containsAnyOf ("@\\ %"))
        return false;

    if (address.containsAnyOf ("\r\n\t "))
        return false;

    if (! juce::CharPointer_ASCII::isValidString (authority.toRawUTF8(), std::numeric_limits<int>::max()))
        return false;

    authority = toLowerAscii (authority);
    auto host = authority;
    juce::String port;

    if (authority.containsChar (':'))
    {
        // The last colon splits host and port: "example.com:443" gives host "example.com" and port
        // "443".
        host = authority.upToLastOccurrenceOf (":", false, false);
        port = authority.fromLastOccurrenceOf (":", false, false);

        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return false;
    }

    if (isHttp)
        return host == "127.0.0.1" || host == "localhost";

    if (port.isNotEmpty() && port != "443")
        return false;

    // contains is called case-sensitively on the lower-cased host, so allowed entries must be
    // lower case to match.
    return host.isNotEmpty() && allowedHosts.contains (host, false);
}

namespace core_detail
{
    bool urlAllowedForManifest (const juce::String& address, bool allowLocalHttp)
    {
        // Parsing would drop "?…" and "#…" and so hide them from the host check.
        const auto domain = toLowerAscii (juce::URL::createWithoutParsing (address).getDomain());
        return urlAllowed (address, juce::StringArray (domain), allowLocalHttp);
    }
}

} // namespace tollmere::update
