#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

/** Text from outside (preset files, host chunks, the update list) becomes a
    juce::String only through here. JUCE's own check lets overlong forms
    through, and some of its string constructors size the buffer from the
    decoded text but copy the raw bytes: an overlong form then writes past the
    buffer. Header-only so that the fuzz builds can take it as it is. */
namespace tollmere::text
{
namespace detail
{
/** The character that starts at p: its length in bytes when it is
    well-formed, else the length of its longest start that could still have
    become one (at least one byte), which is what one replacement character
    stands for. */
struct Step
{
    size_t length;
    bool wellFormed;
};

inline Step stepAt (const uint8_t* p, const uint8_t* end) noexcept
{
    const auto c = *p;
    if (c < 0x80)
        return {1, true};

    // A lead byte followed by `count` continuation bytes, the first of
    // which must lie in low … high (that is where the overlong forms, the
    // surrogates and the code points past U+10FFFF are ruled out).
    struct Form
    {
        size_t count;
        uint8_t low, high;
    };

    Form form{};
    if (c < 0xc2 || c > 0xf4)
        return {1, false}; // a stray continuation byte, an overlong two-byte form or no lead at all
    else if (c < 0xe0)
        form = {1, 0x80, 0xbf};
    else if (c == 0xe0)
        form = {2, 0xa0, 0xbf};
    else if (c == 0xed)
        form = {2, 0x80, 0x9f};
    else if (c < 0xf0)
        form = {2, 0x80, 0xbf};
    else if (c == 0xf0)
        form = {3, 0x90, 0xbf};
    else if (c < 0xf4)
        form = {3, 0x80, 0xbf};
    else
        form = {3, 0x80, 0x8f};

    size_t i = 1;
    for (; i <= form.count && p + i < end; ++i)
    {
        const auto b = p[i];
        if (i == 1 ? (b < form.low || b > form.high) : (b < 0x80 || b > 0xbf))
            break;
    }

    return {i, i == form.count + 1};
}
} // namespace detail

/** True when the bytes are well-formed UTF-8: no overlong forms, surrogates,
    code points past U+10FFFF, stray continuation bytes or sequences cut short.
    A zero byte is an ordinary character here. */
inline bool isStrictUtf8 (const char* bytes, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const uint8_t*> (bytes);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const auto step = detail::stepAt (p, end);
        if (!step.wellFormed)
            return false;
        p += step.length;
    }

    return true;
}

/** The bytes up to the first zero byte as text, with U+FFFD for each piece
    that is not well-formed UTF-8. */
inline juce::String replacingMalformed (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr)
        return {};

    const auto* const zero = static_cast<const char*> (std::memchr (bytes, 0, numBytes));
    const auto length = zero != nullptr ? static_cast<size_t> (zero - bytes) : numBytes;

    std::string text;
    text.reserve (length);

    const auto* p = reinterpret_cast<const uint8_t*> (bytes);
    const auto* const end = p + length;

    while (p < end)
    {
        const auto step = detail::stepAt (p, end);
        if (step.wellFormed)
            text.append (reinterpret_cast<const char*> (p), step.length);
        else
            text.append ("\xef\xbf\xbd");
        p += step.length;
    }

    return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
}

/** The text as well-formed text. JUCE builds strings from a file system's
    names with a lax decoder, and on Linux a name is any bytes: such a string
    can hold surrogates or code points past U+10FFFF, which no reader of the
    text written from it takes. */
inline juce::String replacingMalformed (const juce::String& text)
{
    const auto* const raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    return isStrictUtf8 (raw, length) ? text : replacingMalformed (raw, length);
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
