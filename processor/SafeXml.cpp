#include "processor/SafeXml.h"

#include <cstring>

namespace nmbl
{
namespace
{
    // JUCE's marker at the start of a chunk written by copyXmlToBinary.
    constexpr juce::uint32 kBinaryXmlMagic = 0x21324356;
    constexpr int kBinaryXmlHeaderBytes = 8;

    bool startsWith (const char* p, const char* end, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return static_cast<size_t> (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    const char* skipPast (const char* p, const char* end, const char* terminator)
    {
        const auto length = std::strlen (terminator);
        for (; static_cast<size_t> (end - p) >= length; ++p)
            if (std::memcmp (p, terminator, length) == 0)
                return p + length;
        return nullptr;
    }

    // Walks the markup as UTF-8 bytes (every character that matters is ASCII,
    // and no byte of a longer sequence can look like one). It only has to be
    // strict where JUCE's parser is dangerous: "<!" other than a comment or
    // CDATA, and depth. Anything else malformed is left for the parser to refuse.
    bool markupIsSafe (const char* p, const char* end)
    {
        int depth = 0;

        while (p < end)
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith (p, end, "<!--"))
                p = skipPast (p + 4, end, "-->");
            else if (startsWith (p, end, "<![CDATA["))
                p = skipPast (p + 9, end, "]]>");
            else if (startsWith (p, end, "<!"))
                return false; // a DTD, or an entity or element declaration
            else if (startsWith (p, end, "<?"))
                p = skipPast (p + 2, end, "?>");
            else if (startsWith (p, end, "</"))
            {
                // No credit for surplus closing tags: depth never drops below 0.
                depth = juce::jmax (0, depth - 1);
                p = skipPast (p + 2, end, ">");
            }
            else
            {
                // An opening tag: find its end outside quoted attribute values.
                char quote = 0;
                const char* close = nullptr;
                for (auto* q = p + 1; q < end; ++q)
                {
                    if (quote != 0)
                    {
                        if (*q == quote)
                            quote = 0;
                    }
                    else if (*q == '"' || *q == '\'')
                    {
                        quote = *q;
                    }
                    else if (*q == '>')
                    {
                        close = q;
                        break;
                    }
                }

                if (close == nullptr)
                    return true; // unterminated: the parser refuses it

                if (close[-1] != '/' && ++depth > kMaxXmlDepth)
                    return false;

                p = close + 1;
            }

            if (p == nullptr)
                return true; // unterminated: the parser refuses it
        }

        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    if (! markupIsSafe (bytes, bytes + std::strlen (bytes)))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool endsWithRootClosing (const juce::String& text, const juce::XmlElement& root)
{
    const auto trimmed = text.trimEnd();
    if (trimmed.endsWith ("</" + root.getTagName() + ">"))
        return true;
    return root.getFirstChildElement() == nullptr && trimmed.endsWith ("/>");
}

bool utf8ToString (const char* bytes, size_t numBytes, juce::String& result)
{
    // A terminated copy: JUCE's UTF-8 decoding stops at a zero byte but may
    // otherwise read past the end of a sequence cut short.
    juce::HeapBlock<char> copy (numBytes + 1, true);
    if (numBytes > 0)
        std::memcpy (copy.get(), bytes, numBytes);

    const auto length = static_cast<int> (std::strlen (copy.get()));
    if (! juce::CharPointer_UTF8::isValidString (copy.get(), length))
        return false;

    result = juce::String (juce::CharPointer_UTF8 (copy.get()));
    return true;
}

juce::String textFromBinaryXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kBinaryXmlHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kBinaryXmlMagic)
        return {};

    const auto declared = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (bytes + 4));
    const auto available = static_cast<juce::int64> (sizeInBytes - kBinaryXmlHeaderBytes);
    if (declared <= 0 || declared > available)
        return {};

    juce::String text;
    if (! utf8ToString (bytes + kBinaryXmlHeaderBytes, static_cast<size_t> (declared), text))
        return {};
    return text;
}
} // namespace nmbl
