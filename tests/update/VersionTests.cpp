/*
 * Unit tests pin down how versions are parsed, printed and compared, and which download and
 * manifest addresses are accepted. Version rows go through Version::parse, which must return the
 * listed parts or refuse. Each comparison is run both ways, so swapping the operands must negate
 * the result. The URL rows call urlAllowed with a host list and a local-http flag, and
 * core_detail::urlAllowedForManifest with the same flag. One test changes the C locale and puts
 * the previous one back at its end.
 */
#include "update/Version.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tollmere::update
{
namespace
{

// A row of the parse table: the text passed to Version::parse and the numeric parts it must
// produce.
struct ParseCase
{
    const char* text;
    std::vector<int> parts;   // empty: not a version
};

TEST (Version, ParsesOnlyDottedNumbers)
{
    // By this table, accepted text has an optional v or V, surrounding spaces, and one to four
    // dot-separated decimal parts, with leading zeros dropped. Refused text includes five parts,
    // empty parts, signs, hex, inner whitespace or newlines, suffixes, and any part of seven
    // digits, while six digits such as 123456 pass.
    const ParseCase cases[] = {
        { "  v1.2.3  ", { 1, 2, 3 } },
        { "V10", { 10 } },
        { "1.0.0.0", { 1, 0, 0, 0 } },
        { "v01.002", { 1, 2 } },
        { "123456.0", { 123456, 0 } },
        { "0", { 0 } },
        { "1.2.3.4.5", {} },
        { "1..2", {} },
        { ".1", {} },
        { "1.", {} },
        { "", {} },
        { "   ", {} },
        { "v", {} },
        { "vv1", {} },
        { "v 1", {} },
        { "1.0-beta", {} },
        { "+1", {} },
        { "-1", {} },
        { "1 .2", {} },
        { "1234567", {} },
        { "1234567.0", {} },
        { "0x10", {} },
        { "1.2\n3", {} },
    };

    for (const auto& c : cases)
    {
        const auto parsed = Version::parse (c.text);

        // ASSERT_EQ leaves the test at the first wrong accept or refusal, so later rows are
        // skipped. Quoting the text in the message makes surrounding whitespace visible.
        ASSERT_EQ (parsed.has_value(), ! c.parts.empty()) << "'" << c.text << "'";

        if (parsed.has_value())
        {
            EXPECT_EQ (parsed->parts, c.parts) << "'" << c.text << "'";
        }
    }
}

TEST (Version, PrintsWithoutPrefixOrLeadingZeros)
{
    EXPECT_EQ (Version::parse ("v01.002")->toString(), "1.2");
    EXPECT_EQ (Version::parse ("1.0.0.0")->toString(), "1.0.0.0");
    EXPECT_EQ (Version {}.toString(), "");
}

TEST (Version, ComparesPartByPartWithMissingPartsAsZero)
{
    struct Case { const char* a; const char* b; int expected; };

    const Case cases[] = {
        { "1.0", "1.0.0", 0 },
        { "1", "1.0.0.0", 0 },
        { "1.2", "1.10", -1 },
        { "1.0.1", "1", 1 },
        { "2", "1.99.99.99", 1 },
        { "1.2.3", "1.2.4", -1 },
        { "999999", "1000", 1 },
    };

    for (const auto& c : cases)
    {
        // Dereferenced unchecked, so every text in this table must parse.
        const auto a = *Version::parse (c.a);
        const auto b = *Version::parse (c.b);
        EXPECT_EQ (a.compare (b), c.expected) << c.a << " vs " << c.b;
        // The negated expectation also forces compare to return exactly -1, 0 or 1, not just any
        // value with the right sign.
        EXPECT_EQ (b.compare (a), -c.expected) << c.b << " vs " << c.a;
    }
}

struct UrlCase
{
    const char* address;
    bool allowed;
};

// By this table, only a lower-case https scheme on the listed host is accepted, with the host
// matched case-insensitively. A port is allowed only when absent or exactly 443. User info,
// percent escapes or backslashes in the host, subdomains, suffixes, and any whitespace or control
// character are refused. A query or fragment directly after the host, and escapes inside the
// query, are accepted.
TEST (UrlRule, HttpsOnAnAllowedHostOnly)
{
    const juce::StringArray hosts { "dl.tollmere.com" };

    const UrlCase cases[] = {
        { "https://dl.tollmere.com/nimbrel/1.2.0.pkg", true },
        { "https://DL.Tollmere.COM/nimbrel/1.2.0.pkg", true },
        { "https://dl.tollmere.com:443/a", true },
        { "https://dl.tollmere.com", true },
        { "https://dl.tollmere.com?x", true },
        { "https://dl.tollmere.com#x", true },
        { "https://dl.tollmere.com:8443/a", false },
        { "https://dl.tollmere.com:0443/a", false },
        { "https://dl.tollmere.com:/a", false },
        { "https://dl.tollmere.com:44x/a", false },
        { "https://user@dl.tollmere.com/a", false },
        { "https://dl.tollmere.com@evil.example/a", false },
        { "https://evil.example\\@dl.tollmere.com/a", false },
        { "https://evil.example\\.dl.tollmere.com/a", false },
        { "https://dl.tollmere%2ecom/a", false },
        { "https://dl%2Etollmere.com/a", false },
        { "https://cdn.dl.tollmere.com/a", false },
        { "https://dl.tollmere.com.evil.example/a", false },
        { "https://evil.example/dl.tollmere.com", false },
        { "https://evil.example?dl.tollmere.com", false },
        { "https://evil.example#@dl.tollmere.com", false },
        { "http://dl.tollmere.com/a", false },
        { "HTTPS://dl.tollmere.com/a", false },
        { "ftp://dl.tollmere.com/a", false },
        { "//dl.tollmere.com/a", false },
        { "https:///a", false },
        { "https://", false },
        { "https://:443/a", false },
        { "https://dl.tollmere.com/a b", false },
        { "https://dl.tollmere.com/a\tb", false },
        { "https://dl.tollmere.com/a\r\nHost: evil", false },
        { "https://dl.tollmere.com /a", false },
        { " https://dl.tollmere.com/a", false },
        { "https://dl.tollmere.com/a?q=%20", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (urlAllowed (c.address, hosts, false), c.allowed) << c.address;
}

// libcurl sends a host beyond ASCII as punycode, so it is never the allowed
// host, whatever lower-casing in the user's locale makes of it.
TEST (UrlRule, OnlyAsciiHostsInAnyLocale)
{
    const juce::StringArray hosts{"cdn.tollmere.io"};
    // Decodes the literal explicitly as UTF-8, so the test does not depend on how a plain const
    // char* would be read.
    const auto text = [] (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); };

    struct Case
    {
        juce::String address;
        bool allowed;
    };

    // Both rules must give the same answer for each row. A non-ASCII character in the path alone
    // does not make an address refused.
    const Case cases[] = {
        {"https://cdn.tollmere.io/a", true},
        {"https://CDN.TOLLMERE.IO/a", true},
        {text ("https://cdn.tollmere.Ä°o/a"), false},     // a dotted capital I
        {text ("https://cdn.tollmere.Ä±o/a"), false},     // a dotless i
        {text ("https://cdn.tollmere.ï½o/a"), false}, // a full-width i
        {text ("https://cdn.tollmere.io/Ã©tÃ©"), true},   // the path is not the host
    };

    // Passing nullptr only queries the locale. The name is copied because the next setlocale call
    // may overwrite the buffer it points to, and "C" stands in if the query fails.
    const auto* const previous = std::setlocale (LC_ALL, nullptr);
    const std::string restore (previous != nullptr ? previous : "C");

    for (const auto* locale : {"C", "C.UTF-8"})
    {
        // A locale the system lacks is skipped rather than failed, so on such a machine only "C"
        // is exercised.
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;

        for (const auto& c : cases)
        {
            EXPECT_EQ (urlAllowed (c.address, hosts, false), c.allowed) << c.address << " in " << locale;
            EXPECT_EQ (core_detail::urlAllowedForManifest (c.address, false), c.allowed)
                << c.address << " in " << locale;
        }
    }

    // Restores the locale so later tests in the same process run under the original one.
    std::setlocale (LC_ALL, restore.c_str());
}

TEST (UrlRule, LocalHttpOnlyWhenAskedFor)
{
    // With the flag on, plain http is accepted only for localhost in any case or 127.0.0.1. The
    // port must be absent or a nonempty number, and user info is refused. https to localhost still
    // needs a listed host, which the empty list never supplies.
    const UrlCase cases[] = {
        { "http://localhost:8080/list.json", true },
        { "http://127.0.0.1/list.json", true },
        { "http://LOCALHOST:1/x", true },
        { "http://localhost:/x", false },
        { "http://localhost:80a/x", false },
        { "http://127.0.0.2/x", false },
        { "http://dl.tollmere.com/x", false },
        { "http://user@localhost/x", false },
        { "https://localhost/x", false },   // https still needs an allowed host
    };

    for (const auto& c : cases)
        EXPECT_EQ (urlAllowed (c.address, {}, true), c.allowed) << c.address;

    // The same local address is refused once the flag is off.
    EXPECT_FALSE (urlAllowed ("http://localhost:8080/list.json", {}, false));
}

TEST (UrlRule, ManifestAddressIsHeldToItsOwnHost)
{
    // The manifest rule carries its own host. Unlike urlAllowed, it refuses a query or fragment
    // right after the host, and it refuses a space in the query.
    const UrlCase cases[] = {
        { "https://updates.tollmere.com/updates/manifest.json", true },
        { "https://updates.tollmere.com:443/updates/manifest.json", true },
        { "https://Updates.Tollmere.com/updates/manifest.json", true },
        { "https://updates.tollmere.com?x", false },
        { "https://updates.tollmere.com#x", false },
        { "https://updates.tollmere.com:8443/updates/manifest.json", false },
        { "http://updates.tollmere.com/updates/manifest.json", false },
        { "https://user@updates.tollmere.com/updates/manifest.json", false },
        { "https://updates.tollmere.com/updates/manifest.json?v=1 2", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (core_detail::urlAllowedForManifest (c.address, false), c.allowed) << c.address;
}

} // namespace
} // namespace tollmere::update
