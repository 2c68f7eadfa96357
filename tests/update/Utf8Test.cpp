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
} // namespace
