#include "processor/SafeXml.h"

#include "update/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace nmbl
{
namespace
{
    // JUCE's marker at the start of a chunk written by copyXmlToBinary.
    constexpr juce::uint32 kBinaryXmlMagic = 0x21324356;
    constexpr int kBinaryXmlHeaderBytes = 8;

    bool isSpace (char c)
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    // JUCE's identifier characters below 0x80.
    bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '.';
    }

    char lowerAscii (char c)
    {
        return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
    }

    // Reads markup the way juce::XmlDocument does, byte by byte: every
    // character that steers it is ASCII, and in well-formed UTF-8 no byte of a
    // longer sequence looks like one. Wherever JUCE would take the text another
    // way than here, or would ask the locale (white space and name characters
    // beyond ASCII), the document is refused; so in a document that passes,
    // the nesting counted here is the nesting JUCE builds.
    class MarkupReader
    {
    public:
        MarkupReader (const char* start, const char* finish)
            : p (start)
            , end (finish)
        {
        }

        // While reading, also writes the document again with only the root
        // and the elements and attributes of these names (an element with its
        // whole content), without text, comments or processing instructions.
        MarkupReader (const char* start, const char* finish, std::span<const std::string_view> keptNames,
                      std::string& out)
            : p (start)
            , end (finish)
            , kept (keptNames)
            , copy (&out)
        {
        }

        bool documentIsSafe()
        {
            // A "<!DOCTYPE", or any "<!" that is not a comment, fails as a name.
            if (! skipSpaceAndMisc() || ! startsWith ("<"))
                return false;

            auto depth = 0;

            for (;;)
            {
                // A start tag; p is at its '<'.
                ++p;
                const auto* const name = p;
                if (! readName() || ++depth > kMaxXmlDepth)
                    return false;

                auto& element = open[static_cast<size_t> (depth - 1)];
                element = { name, static_cast<size_t> (p - name) };
                if (copy != nullptr && skippedFrom == 0 && depth > 1 && ! isKept (element))
                    skippedFrom = depth;
                const auto copying = copy != nullptr && skippedFrom == 0;
                if (copying)
                    copy->append ("<").append (element);

                auto hasContent = false;
                if (! readAttributes (hasContent, copying))
                    return false;

                if (copying)
                    copy->append (hasContent ? ">" : "/>");

                if (! hasContent)
                    closeElement (depth, false);

                // JUCE reads nothing after the root's end.
                if (! readContent (depth))
                    return false;
                if (depth == 0)
                    return true;
            }
        }

    private:
        const char* p;
        const char* const end;
        int names = 0;

        std::span<const std::string_view> kept;
        std::string* const copy = nullptr;
        std::array<std::string_view, kMaxXmlDepth> open {}; // the names of the elements p is in
        int skippedFrom = 0;                                // the depth of the element left out, 0 when none

        bool isKept (std::string_view name) const
        {
            return std::find (kept.begin(), kept.end(), name) != kept.end();
        }

        void closeElement (int& depth, bool hasEndTag)
        {
            if (copy != nullptr && skippedFrom == 0 && hasEndTag)
                copy->append ("</").append (open[static_cast<size_t> (depth - 1)]).append (">");
            if (skippedFrom == depth)
                skippedFrom = 0;
            --depth;
        }

        bool startsWith (const char* prefix) const
        {
            const auto length = std::strlen (prefix);
            return static_cast<size_t> (end - p) >= length && std::memcmp (p, prefix, length) == 0;
        }

        // Moves past the first terminator at or after `from`; false when there is none.
        bool skipPast (const char* from, const char* terminator)
        {
            const auto length = std::strlen (terminator);
            for (auto* q = from; static_cast<size_t> (end - q) >= length; ++q)
            {
                if (std::memcmp (q, terminator, length) == 0)
                {
                    p = q + length;
                    return true;
                }
            }
            return false;
        }

        // Wherever JUCE skips white space it skips comments and processing
        // instructions too, between attributes as well.
        bool skipSpaceAndMisc()
        {
            for (;;)
            {
                while (p < end && isSpace (*p))
                    ++p;

                if (startsWith ("<!--"))
                {
                    if (! skipPast (p + 4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast (p + 2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // A byte beyond ASCII right after the name might continue it or not,
        // as the locale has it.
        bool readName()
        {
            const auto* const start = p;
            while (p < end && isNameChar (*p))
                ++p;

            if (p == start || (p < end && static_cast<unsigned char> (*p) >= 0x80))
                return false;
            return ++names <= kMaxXmlNames;
        }

        // The attributes and the end of a start tag.
        bool readAttributes (bool& hasContent, bool copying)
        {
            for (;;)
            {
                if (! skipSpaceAndMisc() || p == end)
                    return false;

                if (startsWith ("/>"))
                {
                    p += 2;
                    hasContent = false;
                    return true;
                }

                if (*p == '>')
                {
                    ++p;
                    hasContent = true;
                    return true;
                }

                // A value tree would allocate whatever size a binary value claims.
                const auto* const name = p;
                if (startsWith ("base64:") || ! readName())
                    return false;
                const std::string_view attribute (name, static_cast<size_t> (p - name));

                if (! skipSpaceAndMisc() || p == end || *p != '=')
                    return false;
                ++p;

                // JUCE stops reading the tag silently at an unquoted value.
                if (! skipSpaceAndMisc() || p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto* const value = p;
                const auto quote = *p++;
                while (p < end && *p != quote)
                {
                    if (*p != '&')
                        ++p;
                    else if (! readReference())
                        return false;
                }

                if (p == end)
                    return false;
                ++p;

                // The value as written, quotes and references included: JUCE reads it the same way here.
                if (copying && isKept (attribute))
                    copy->append (" ").append (attribute).append ("=").append (value, static_cast<size_t> (p - value));
            }
        }

        // Text, comments, processing instructions, CDATA and end tags, up to the
        // next child's start tag or the end of the root.
        bool readContent (int& depth)
        {
            while (depth > 0)
            {
                if (p == end)
                    return false;

                if (*p == '&')
                {
                    if (! readReference())
                        return false;
                }
                else if (*p != '<')
                {
                    ++p;
                }
                else if (startsWith ("<!--"))
                {
                    if (! skipPast (p + 4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    // JUCE skips a processing instruction in content only to
                    // reach markup: when text follows (white space, comments
                    // and others aside), it steps back before the instruction
                    // and reads the same place again, for ever.
                    if (! skipSpaceAndMisc() || p == end || *p != '<')
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast (p + 9, "]]>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    // JUCE does not compare the name: the first '>' ends the element.
                    if (! skipPast (p + 2, ">"))
                        return false;
                    closeElement (depth, true);
                }
                else
                {
                    return true;
                }
            }

            return true;
        }

        // The five named references and character references. JUCE looks any
        // other name up in the DTD, and failing that takes everything up to the
        // next ';' as its text, which in content it parses as markup when it
        // starts with '<'. A malformed character reference makes it skip a
        // character unseen, the end of the text included.
        bool readReference()
        {
            ++p;

            for (const auto* named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
            {
                const auto length = std::strlen (named);
                auto matches = static_cast<size_t> (end - p) >= length;
                for (size_t i = 0; matches && i < length; ++i)
                    matches = lowerAscii (p[i]) == named[i];

                if (matches)
                {
                    p += length;
                    return true;
                }
            }

            if (p == end || *p != '#')
                return false;
            ++p;

            const auto hex = p < end && (*p == 'x' || *p == 'X');
            if (hex)
                ++p;

            // JUCE reads at most 8 hexadecimal or 12 decimal digits.
            const auto maxDigits = hex ? 8 : 12;
            juce::uint64 value = 0;
            auto digits = 0;

            for (; p < end && *p != ';'; ++p)
            {
                const auto c = static_cast<unsigned char> (*p);
                const auto digit =
                    hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (digit < 0 || ++digits > maxDigits)
                    return false;
                value = value * (hex ? 16u : 10u) + static_cast<juce::uint64> (digit);
            }

            if (p == end || digits == 0)
                return false;
            ++p;

            // JUCE writes any number it reads into the text; one that is no
            // Unicode character gives bytes that some of its string copies
            // measure shorter than they are.
            return value >= 1 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
        }
    };

    // Reads at most one byte more than the limit and judges the size by what
    // arrived: a file may grow while it is read.
    XmlFileOutcome readBounded (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
    {
        const auto limit = static_cast<size_t> (maxBytes + 1);
        bytes.setSize (limit);
        size_t got = 0;
        auto failed = false;

       #if JUCE_WINDOWS
        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return XmlFileOutcome::unreadable;

        while (got < limit)
        {
            const auto n = in.read (static_cast<char*> (bytes.getData()) + got, static_cast<int> (limit - got));
            if (n <= 0)
                break;
            got += static_cast<size_t> (n);
        }
       #else
        // Opening a FIFO waits for a writer, and a device may do anything on
        // open: only a regular file is opened, without blocking, and what was
        // opened is checked again in case the name was swapped in between.
        if (! isRegularFile (file))
            return XmlFileOutcome::unreadable;

        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return XmlFileOutcome::unreadable;

        struct stat opened;
        if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
        {
            ::close (fd);
            return XmlFileOutcome::unreadable;
        }

        while (got < limit)
        {
            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + got, limit - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failed = n < 0;
                break;
            }
            got += static_cast<size_t> (n);
        }
        ::close (fd);
       #endif

        bytes.setSize (got);

        if (failed)
            return XmlFileOutcome::unreadable;
        if (got == 0)
            return XmlFileOutcome::empty;
        if (got > static_cast<size_t> (maxBytes))
            return XmlFileOutcome::tooLarge;
        return XmlFileOutcome::read;
    }

    // JUCE reads each UTF-16 unit as a character of its own, so a pair would
    // become two surrogates; here pairs are joined and a lone half refused.
    std::optional<juce::String> textFromUtf16 (const juce::uint8* data, size_t size, bool bigEndian)
    {
        if (size % 2 != 0)
            return std::nullopt;

        const auto unitAt = [&] (size_t i)
        { return static_cast<juce::uint32> (bigEndian ? (data[i] << 8) | data[i + 1] : (data[i + 1] << 8) | data[i]); };

        juce::MemoryOutputStream utf8;

        for (size_t i = 0; i < size; i += 2)
        {
            auto c = unitAt (i);

            if (c >= 0xd800 && c <= 0xdbff)
            {
                const auto low = i + 2 < size ? unitAt (i + 2) : 0u;
                if (low < 0xdc00 || low > 0xdfff)
                    return std::nullopt;
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
            else if (c >= 0xdc00 && c <= 0xdfff)
            {
                return std::nullopt;
            }

            if (c == 0)
                break;
            utf8.appendUTF8Char (static_cast<juce::juce_wchar> (c));
        }

        return tollmere::text::stringFromUtf8 (utf8.getData(), utf8.getDataSize());
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    // The reading above assumes well-formed UTF-8: JUCE's parser reads an
    // overlong form such as C0 BC as '<'.
    const auto* bytes = text.toRawUTF8();
    const auto length = std::strlen (bytes);
    if (! tollmere::text::isStrictUtf8 (bytes, length) || ! MarkupReader (bytes, bytes + length).documentIsSafe())
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text,
                                                     std::span<const std::string_view> keptNames)
{
    const auto* bytes = text.toRawUTF8();
    const auto length = std::strlen (bytes);
    std::string kept;
    kept.reserve (std::min<size_t> (length, 64 * 1024));
    if (! tollmere::text::isStrictUtf8 (bytes, length)
        || ! MarkupReader (bytes, bytes + length, keptNames, kept).documentIsSafe())
        return {};

    // Names and values are copied whole, and cut only at ASCII, so the copy is well-formed UTF-8 too.
    juce::XmlDocument document (juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size())));
    return document.getDocumentElement();
}

bool endsWithRootClosing (const juce::String& text, const juce::XmlElement& root)
{
    const auto trimmed = text.trimEnd();
    if (trimmed.endsWith ("</" + root.getTagName() + ">"))
        return true;
    return root.getFirstChildElement() == nullptr && trimmed.endsWith ("/>");
}

bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

std::optional<juce::String> textFromFileBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes))
        return textFromUtf16 (bytes + 2, size - 2, true);

    if (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
        return textFromUtf16 (bytes + 2, size - 2, false);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        return tollmere::text::stringFromUtf8 (bytes + 3, size - 3);

    return tollmere::text::stringFromUtf8 (bytes, size);
}

XmlFileOutcome readXmlFile (const juce::File& file, juce::int64 maxBytes, std::unique_ptr<juce::XmlElement>& document)
{
    document.reset();

    juce::MemoryBlock bytes;
    const auto outcome = readBounded (file, maxBytes, bytes);
    if (outcome != XmlFileOutcome::read)
        return outcome;

    const auto text = textFromFileBytes (bytes.getData(), bytes.getSize());
    auto root = text.has_value() ? parseUntrustedXml (*text) : nullptr;
    if (root == nullptr || ! endsWithRootClosing (*text, *root))
        return XmlFileOutcome::damaged;

    document = std::move (root);
    return XmlFileOutcome::read;
}

juce::String textFromBinaryXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kBinaryXmlHeaderBytes || sizeInBytes > kMaxStateChunkBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kBinaryXmlMagic)
        return {};

    const auto declared = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (bytes + 4));
    const auto available = static_cast<juce::int64> (sizeInBytes - kBinaryXmlHeaderBytes);
    if (declared <= 0 || declared > available)
        return {};

    return tollmere::text::stringFromUtf8 (bytes + kBinaryXmlHeaderBytes, static_cast<size_t> (declared))
        .value_or (juce::String());
}
} // namespace nmbl
