#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace nmbl
{
/** Deepest element nesting a document may have; ours go four levels deep. */
inline constexpr int kMaxXmlDepth = 64;

/** Most element and attribute names a document may hold. JUCE keeps every
    name in one sorted pool, so distinct names cost time by the square of their
    number; a state of ours holds about a hundred. */
inline constexpr int kMaxXmlNames = 16384;

/** Largest host chunk that is read: a real state is a few kilobytes. */
inline constexpr int kMaxStateChunkBytes = 1024 * 1024;

/** Parses a whole XML document held in memory, for text that anyone may have
    written (host chunks, preset files). The text is first read the way JUCE's
    parser reads it, and refused where that reading is not unambiguous or where
    the parser is dangerous: a document type declaration (its entities expand
    without limit), nesting deeper than kMaxXmlDepth (the parser recurses once
    per level), more than kMaxXmlNames names, unknown entities, character
    references that are no Unicode character, and binary ("base64:")
    attributes, which a value tree would allocate at whatever size they claim.
    Null when the text is refused or is not a well-formed document. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

/** The same reading, refusing the same texts, that hands JUCE's parser only
    the root and the elements and attributes named in keptNames: everything
    else, an element with all it holds, and all text, comments and processing
    instructions, is left out before JUCE sees it. JUCE keeps every element
    and attribute name it reads in a pool for the life of the process, so
    names nobody defined are never read into it. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text,
                                                     std::span<const std::string_view> keptNames);

/** The XML text inside JUCE's binary XML wrapper of a host chunk, read without
    going past the block's end; empty when the block is larger than
    kMaxStateChunkBytes, is not such a wrapper, is shorter than the text it
    declares (a cut-off chunk) or its text is not well-formed UTF-8. */
juce::String textFromBinaryXml (const void* data, int sizeInBytes);

/** What became of reading an XML file. */
enum class XmlFileOutcome
{
    read,
    unreadable, // missing, not a regular file, or not readable
    empty,
    tooLarge,
    damaged // not text, not a document parseUntrustedXml takes, or cut off
};

/** Reads a whole XML file that anyone may have written, such as a preset: at
    most maxBytes, from a regular file only (a FIFO or a device is refused
    without being waited for), as UTF-8 or as UTF-16 with a byte-order mark,
    parsed by parseUntrustedXml and ending with its root's closing. The
    document is handed over only when the outcome is read. */
XmlFileOutcome readXmlFile (const juce::File& file, juce::int64 maxBytes, std::unique_ptr<juce::XmlElement>& document);

/** True for a regular file, or a link to one. */
bool isRegularFile (const juce::File& file);

/** The text of a file's bytes: UTF-8, with or without a byte-order mark, or
    UTF-16 with one; nothing when the bytes are not well-formed in that
    encoding. Reading stops at the first zero character. */
std::optional<juce::String> textFromFileBytes (const void* data, size_t size);

/** JUCE's parser takes a document cut off inside its root's closing tag, or
    after its last complete child, as whole. True when the text, trailing white
    space aside, ends with the root's closing tag, or with "/>" for a root
    without child elements. */
bool endsWithRootClosing (const juce::String& text, const juce::XmlElement& root);
} // namespace nmbl
