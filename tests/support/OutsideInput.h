#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Outside input for the parser tests, fuzzers and benchmarks: malformed UTF-8,
// host chunks built by hand, and the nesting of what JUCE parsed.
namespace nmbl::test
{
/** The text, so many times over: the long and deep shapes hostile input takes. */
inline juce::String repeat (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** One way for bytes not to be well-formed UTF-8. */
struct MalformedUtf8
{
    const char* name;
    std::vector<uint8_t> bytes;
};

/** Every shape that text from outside must be refused for, whatever it enters
    through. Each is followed by plain text where it is used, since that is
    what made JUCE copy past a string's buffer. */
inline const std::vector<MalformedUtf8>& malformedUtf8()
{
    static const std::vector<MalformedUtf8> shapes{
        {"overlong zero C0 80", {0xc0, 0x80}},
        {"overlong '<' C0 BC", {0xc0, 0xbc}},
        {"overlong C1 BF", {0xc1, 0xbf}},
        {"overlong three-byte '/' E0 80 AF", {0xe0, 0x80, 0xaf}},
        {"overlong four-byte F0 80 80 AF", {0xf0, 0x80, 0x80, 0xaf}},
        {"overlong four-byte F0 84 94 94", {0xf0, 0x84, 0x94, 0x94}},
        {"high surrogate ED A0 80", {0xed, 0xa0, 0x80}},
        {"low surrogate ED BF BF", {0xed, 0xbf, 0xbf}},
        {"past U+10FFFF F4 90 80 80", {0xf4, 0x90, 0x80, 0x80}},
        {"lead byte F5", {0xf5, 0x80, 0x80, 0x80}},
        {"five-byte form F8 88 80 80 80", {0xf8, 0x88, 0x80, 0x80, 0x80}},
        {"stray continuation 80", {0x80}},
        {"byte FE", {0xfe}},
        {"byte FF", {0xff}},
        {"two-byte cut short", {0xc3, 'a'}},
        {"three-byte cut short", {0xe2, 0x82, 'a'}},
        {"four-byte cut short", {0xf0, 0x9f, 0x8e, 'a'}},
    };
    return shapes;
}

/** The shape, then plain text. */
inline juce::MemoryBlock withPlainText (const MalformedUtf8& shape)
{
    juce::MemoryBlock block (shape.bytes.data(), shape.bytes.size());
    const juce::String plain = juce::String::repeatedString ("a", 100);
    block.append (plain.toRawUTF8(), plain.getNumBytesAsUTF8());
    return block;
}

/** A text for a parser's guard, and whether the guard lets it through. */
struct GuardCase
{
    juce::String name, text;
    bool accepted;
};

/** Text wrapped as JUCE's copyXmlToBinary wraps it: a marker, the text's
    length, the text and a zero byte. Built by hand, so that text JUCE would
    never write can be tried. */
inline juce::MemoryBlock hostChunk (const void* text, size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (size));
    out.write (text, size);
    out.writeByte (0);
    out.flush();
    return block;
}

inline juce::MemoryBlock hostChunk (const juce::MemoryBlock& text)
{
    return hostChunk (text.getData(), text.getSize());
}

inline juce::MemoryBlock hostChunk (const juce::String& text)
{
    return hostChunk (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The element nesting JUCE built: 1 for a lone root. Text elements never
    make the parser recurse, so they do not count. */
inline int depthOf (const juce::XmlElement& element)
{
    auto inner = 0;
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            inner = std::max (inner, depthOf (*child));
    return inner + 1;
}

/** The nesting JUCE built from JSON: 1 for a flat array or object. */
inline int depthOf (const juce::var& value)
{
    auto inner = 0;

    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            inner = std::max (inner, depthOf (element));
    else if (auto* object = value.getDynamicObject())
        for (const auto& member : object->getProperties())
            inner = std::max (inner, depthOf (member.value));
    else
        return 0;

    return inner + 1;
}

/** Bytes made of a text, a block and another text. */
inline juce::MemoryBlock joined (const juce::String& before, const juce::MemoryBlock& middle, const juce::String& after)
{
    juce::MemoryBlock block (before.toRawUTF8(), before.getNumBytesAsUTF8());
    block.append (middle.getData(), middle.getSize());
    block.append (after.toRawUTF8(), after.getNumBytesAsUTF8());
    return block;
}
} // namespace nmbl::test
