#include "update/Utf8.h"
#include "tests/support/OutsideInput.h"

#include <gtest/gtest.h>

namespace
{
bool strict (const std::vector<uint8_t>& bytes)
{
    return tollmere::text::isStrictUtf8 (reinterpret_cast<const char*> (bytes.data()), bytes.size());
}

TEST (StrictUtf8, TakesEveryWellFormedCharacterAndNothingElse)
{
    const std::vector<std::vector<uint8_t>> wellFormed{
        {'a', 0xc3, 0xa9}, // é
        {0xc2, 0x80},      // the lowest two-byte form
        {0xdf, 0xbf},
        {0xe0, 0xa0, 0x80}, // the lowest three-byte form
        {0xe2, 0x80, 0xa6}, // …
        {0xed, 0x9f, 0xbf}, // just below the surrogates
        {0xee, 0x80, 0x80}, // just above them
        {0xef, 0xbf, 0xbf},
        {0xf0, 0x90, 0x80, 0x80}, // the lowest four-byte form
        {0xf0, 0x9f, 0x8e, 0xb5},
        {0xf4, 0x8f, 0xbf, 0xbf}, // U+10FFFF
        {'a', 0, 'b'},            // a zero byte is a character like any other here
        {},
    };

    for (const auto& bytes : wellFormed)
        EXPECT_TRUE (strict (bytes)) << juce::String::toHexString (bytes.data(), (int) bytes.size());

    for (const auto& shape : nmbl::test::malformedUtf8())
    {
        EXPECT_FALSE (strict (shape.bytes)) << shape.name;

        // Cut short at the very end, where a reader may look past the bytes.
        auto cut = shape.bytes;
        if (cut.size() > 1 && cut.back() == 'a')
        {
            cut.pop_back();
            EXPECT_FALSE (strict (cut)) << shape.name << " at the end";
        }
    }
}

TEST (StrictUtf8, StringsAreBuiltOnlyFromCheckedBytes)
{
    using tollmere::text::stringFromUtf8;

    const char cafe[] = "caf\xc3\xa9";
    EXPECT_EQ (stringFromUtf8 (cafe, 5), juce::String (juce::CharPointer_UTF8 (cafe)));
    EXPECT_EQ (stringFromUtf8 ("abc", 2), juce::String ("ab")) << "nothing read past the given bytes";
    EXPECT_EQ (stringFromUtf8 (nullptr, 0), juce::String());

    // The text ends at the first zero byte; what follows is not looked at.
    const char withZero[] = {'a', 'b', 0, (char) 0xff};
    EXPECT_EQ (stringFromUtf8 (withZero, sizeof (withZero)), juce::String ("ab"));

    for (const auto& shape : nmbl::test::malformedUtf8())
    {
        const auto bytes = nmbl::test::withPlainText (shape);
        EXPECT_FALSE (stringFromUtf8 (bytes.getData(), bytes.getSize()).has_value()) << shape.name;
    }
}
// Each piece that could not become a character is one U+FFFD, as Unicode
// recommends: a lead byte with the continuation bytes that still fit it.
TEST (StrictUtf8, MalformedPiecesBecomeReplacementCharacters)
{
    using tollmere::text::replacingMalformed;
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const char* const r = "\xef\xbf\xbd";

    struct Case
    {
        const char* name;
        std::string bytes;
        std::string expected;
    };

    const std::vector<Case> cases{
        {"well-formed text", "caf\xc3\xa9 \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xf0\x9f\x8e\xb5"},
        {"a surrogate", "a\xed\xa0\x80z", std::string ("a") + r + r + r + "z"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", std::string (r) + r + r + r},
        {"no lead byte at all", "\xf5\x80\x80\x80", std::string (r) + r + r + r},
        {"an overlong form", "\xc0\xaf", std::string (r) + r},
        {"a three-byte form cut short", "\xe2\x82z", std::string (r) + "z"},
        {"a four-byte form cut short at the end", "a\xf0\x9f\x8e", std::string ("a") + r},
        {"a stray continuation byte", "a\x80z", std::string ("a") + r + "z"},
        {"a byte that is never UTF-8", "\xff", r},
        {"text after a zero byte is not read", std::string ("ab\0\xff", 4), "ab"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (replacingMalformed (c.bytes.data(), c.bytes.size()), utf8 (c.expected.c_str())) << c.name;

    // A string JUCE built laxly from such bytes holds them as they were.
    const char surrogate[] = "Pad \xed\xa0\x80";
    const auto lax = juce::String (juce::CharPointer_UTF8 (surrogate), juce::CharPointer_UTF8 (surrogate + 7));
    EXPECT_EQ (replacingMalformed (lax), utf8 ("Pad \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));
    EXPECT_EQ (replacingMalformed (utf8 ("caf\xc3\xa9")), utf8 ("caf\xc3\xa9"));
}
} // namespace
