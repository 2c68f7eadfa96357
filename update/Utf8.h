#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <optional>

/** Text from outside (preset files, host chunks, the update list) becomes a
    juce::String only through here. JUCE's own check lets overlong forms
    through, and some of its string constructors size the buffer from the
    decoded text but copy the raw bytes: an overlong form then writes past the
    buffer. Header-only so that the fuzz builds can take it as it is. */
namespace tollmere::text
{
/** True when the bytes are well-formed UTF-8: no overlong forms, surrogates,
    code points past U+10FFFF, stray continuation bytes or sequences cut short.
    A zero byte is an ordinary character here. */
inline bool isStrictUtf8 (const char* bytes, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const uint8_t*> (bytes);
    const auto* const end = p + numBytes;

    // A lead byte followed by `count` continuation bytes, the first of which
    // must lie in low … high (that is where the overlong forms, the surrogates
    // and the code points past U+10FFFF are ruled out).
    const auto sequence = [&] (size_t count, uint8_t low, uint8_t high)
    {
        if (static_cast<size_t> (end - p) <= count || p[1] < low || p[1] > high)
            return false;

        for (size_t i = 2; i <= count; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;

        p += count + 1;
        return true;
    };

    while (p < end)
    {
        const auto c = *p;
        auto ok = true;

        if (c < 0x80)
            ++p;
        else if (c < 0xc2)
            ok = false; // a stray continuation byte, or an overlong two-byte form
        else if (c < 0xe0)
            ok = sequence (1, 0x80, 0xbf);
        else if (c == 0xe0)
            ok = sequence (2, 0xa0, 0xbf);
        else if (c == 0xed)
            ok = sequence (2, 0x80, 0x9f);
        else if (c < 0xf0)
            ok = sequence (2, 0x80, 0xbf);
        else if (c == 0xf0)
            ok = sequence (3, 0x90, 0xbf);
        else if (c < 0xf4)
            ok = sequence (3, 0x80, 0xbf);
        else if (c == 0xf4)
            ok = sequence (3, 0x80, 0x8f);
        else
            ok = false;

        if (! ok)
            return false;
    }

    return true;
}

/** The bytes up to the first zero byte (all of them when there is none) as a
    string; nothing when those bytes are not well-formed UTF-8. */
inline std::optional<juce::String> stringFromUtf8 (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return juce::String();

    const auto* const text = static_cast<const char*> (bytes);
    const auto* const zero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    const auto length = zero != nullptr ? static_cast<size_t> (zero - text) : numBytes;

    if (! isStrictUtf8 (text, length))
        return std::nullopt;

    // Checked bytes are copied as they are, with nothing read past them.
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
}
} // namespace tollmere::text
