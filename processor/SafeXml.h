#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace nmbl
{
/** Deepest element nesting a document may have; ours go four levels deep. */
inline constexpr int kMaxXmlDepth = 64;

/** Parses a whole XML document held in memory, for text that anyone may have
    written (host chunks, preset files). Refuses a document type declaration,
    whose entities JUCE's parser would expand without limit, and nesting deeper
    than kMaxXmlDepth, which its recursive parser would take onto the stack.
    Null when the text is refused or is not a well-formed document. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

/** The XML text inside JUCE's binary XML wrapper of a host chunk, read without
    going past the block's end; empty when the block is not such a wrapper, is
    shorter than the text it declares (a cut-off chunk) or its text is not
    valid UTF-8. */
juce::String textFromBinaryXml (const void* data, int sizeInBytes);

/** JUCE's parser takes a document cut off inside its root's closing tag, or
    after its last complete child, as whole. True when the text, trailing white
    space aside, ends with the root's closing tag, or with "/>" for a root
    without child elements. */
bool endsWithRootClosing (const juce::String& text, const juce::XmlElement& root);

/** UTF-8 bytes as a string, or nothing when they are not valid UTF-8. Reading
    stops at the first zero byte. */
bool utf8ToString (const char* bytes, size_t numBytes, juce::String& result);
} // namespace nmbl
