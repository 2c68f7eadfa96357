#include "update/Manifest.h"

#include "update/Signature.h"

#include "update/Utf8.h"

#include <limits>
#include <vector>

namespace tollmere::update
{

namespace
{
    constexpr juce::int64 kMaxInstallerBytes = 4294967296LL;
    constexpr size_t kSignatureBytes = 64;

    constexpr int kMaxExponentDigits = 9;

    bool isJsonSpace (char c)
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    bool isDigit (char c)
    {
        return c >= '0' && c <= '9';
    }

    // Reads JSON the way JUCE's parser does, byte by byte: every character
    // that steers it is ASCII, and in well-formed UTF-8 no byte of a longer
    // sequence looks like one. Wherever JUCE would take the text another way
    // than here, ask the locale (white space beyond ASCII) or count past its
    // integer types, the text is refused; so in text that passes, the nesting
    // and the members counted here are the ones JUCE builds.
    class JsonReader
    {
    public:
        JsonReader (const char* first, const char* finish)
            : start (first)
            , p (first)
            , end (finish)
        {
        }

        bool documentIsSafe()
        {
            skipSpace();
            if (p == end || (*p != '{' && *p != '['))
                return false;

            bool isObject[core_detail::kMaxJsonDepth]{};
            auto depth = 0;

            for (;;)
            {
                // A value; p is at its first character.
                if (*p == '{' || *p == '[')
                {
                    if (depth == core_detail::kMaxJsonDepth)
                        return false;

                    isObject[depth++] = *p++ == '{';

                    auto closed = false;
                    if (! startItem (isObject[depth - 1], closed))
                        return false;
                    if (! closed)
                        continue;
                    --depth;
                }
                else if (! readScalar())
                {
                    return false;
                }

                // After a value: the next item, or the ends of containers.
                for (;;)
                {
                    // JUCE reads nothing after the outermost value.
                    if (depth == 0)
                        return true;

                    skipSpace();
                    if (p == end)
                        return false;

                    if (*p == (isObject[depth - 1] ? '}' : ']'))
                    {
                        ++p;
                        --depth;
                        continue;
                    }

                    if (*p != ',')
                        return false;
                    ++p;

                    auto closed = false;
                    if (! startItem (isObject[depth - 1], closed))
                        return false;
                    if (! closed)
                        break;
                    --depth;
                }
            }
        }

        /** The text read, with each escaped surrogate pair written as the
            character it stands for. */
        juce::String withPairsJoined (const juce::String& text) const
        {
            if (pairs.empty())
                return text;

            juce::MemoryOutputStream joined;
            const auto* from = start;

            for (const auto& pair : pairs)
            {
                joined.write (from, static_cast<size_t> (pair.escape - from));
                joined.appendUTF8Char (static_cast<juce::juce_wchar> (pair.character));
                from = pair.escape + kPairEscapeBytes;
            }

            joined.write (from, static_cast<size_t> (end - from));
            return joined.toUTF8();
        }

    private:
        static constexpr int kPairEscapeBytes = 12; // \uD83C\uDFB5

        struct Pair
        {
            const char* escape;
            int character;
        };

        const char* const start;
        const char* p;
        const char* const end;
        int members = 0;
        std::vector<Pair> pairs;

        void skipSpace()
        {
            while (p < end && isJsonSpace (*p))
                ++p;
        }

        // After an opening bracket or a comma: the container's end (JUCE takes
        // a comma before it), or the next element, or the next member's name
        // and colon. Leaves p at the value.
        bool startItem (bool inObject, bool& closed)
        {
            skipSpace();
            if (p == end)
                return false;

            closed = *p == (inObject ? '}' : ']');
            if (closed)
            {
                ++p;
                return true;
            }

            if (inObject)
            {
                // JUCE refuses an empty name.
                const auto* const name = p;
                if (*p != '"' || ! readString() || p - name == 2 || ++members > core_detail::kMaxJsonMembers)
                    return false;

                skipSpace();
                if (p == end || *p != ':')
                    return false;
                ++p;
                skipSpace();
            }

            return p < end;
        }

        bool readScalar()
        {
            switch (*p)
            {
                case '"':
                case '\'':
                    return readString();

                // JUCE skips white space after the sign and takes whatever
                // character comes next as the first digit.
                case '-':
                    ++p;
                    return p < end && isDigit (*p) && readNumber();

                case 't':
                    return readWord ("true");
                case 'f':
                    return readWord ("false");
                case 'n':
                    return readWord ("null");

                default:
                    return isDigit (*p) && readNumber();
            }
        }

        bool readWord (const char* word)
        {
            const auto length = std::strlen (word);
            if (static_cast<size_t> (end - p) < length || std::memcmp (p, word, length) != 0)
                return false;
            p += length;
            return true;
        }

        // A backslash takes the next character as it is, except for a 'u' with
        // four hexadecimal digits; JUCE ends the string at the code 0000.
        bool readString()
        {
            const auto quote = *p++;

            for (;;)
            {
                if (p == end)
                    return false;

                const auto c = *p++;
                if (c == quote)
                    return true;
                if (c != '\\')
                    continue;

                if (p == end)
                    return false;
                if (*p++ != 'u')
                    continue;

                const auto* const escape = p - 2;
                const auto value = readHexUnit();
                if (value <= 0)
                    return false;

                // JUCE keeps each half of a surrogate pair as a character of
                // its own: a pair is joined before it parses, a lone half is
                // no text at all.
                if (value >= 0xdc00 && value <= 0xdfff)
                    return false;

                if (value >= 0xd800 && value <= 0xdbff)
                {
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    p += 2;

                    const auto low = readHexUnit();
                    if (low < 0xdc00 || low > 0xdfff)
                        return false;

                    pairs.push_back ({escape, 0x10000 + ((value - 0xd800) << 10) + (low - 0xdc00)});
                }
            }
        }

        // The four hexadecimal digits of a \u escape; -1 when they are not there.
        int readHexUnit()
        {
            auto value = 0;
            for (auto i = 0; i < 4; ++i)
            {
                const auto digit =
                    p < end ? juce::CharacterFunctions::getHexDigitValue (static_cast<unsigned char> (*p++)) : -1;
                if (digit < 0)
                    return -1;
                value = (value << 4) | digit;
            }
            return value;
        }

        // JUCE adds the leading digits up in a signed 64-bit integer whatever
        // follows them, and reads a number with a fraction or an exponent again
        // as a double, adding the exponent's digits up in an int.
        bool readNumber()
        {
            constexpr auto maxInteger = static_cast<juce::uint64> (std::numeric_limits<juce::int64>::max());
            juce::uint64 integer = 0;

            for (; p < end && isDigit (*p); ++p)
            {
                const auto digit = static_cast<juce::uint64> (*p - '0');
                if (integer > (maxInteger - digit) / 10)
                    return false;
                integer = integer * 10 + digit;
            }

            if (p < end && *p == '.')
                for (++p; p < end && isDigit (*p); ++p)
                {
                }

            if (p < end && (*p == 'e' || *p == 'E'))
            {
                ++p;
                if (p < end && (*p == '+' || *p == '-'))
                    ++p;

                const auto* const digits = p;
                auto significant = 0;
                for (; p < end && isDigit (*p); ++p)
                    if ((significant > 0 || *p != '0') && ++significant > kMaxExponentDigits)
                        return false;

                // Without digits JUCE leaves the 'e' unread, where nothing may follow a number.
                if (p == digits)
                    return false;
            }

            return true;
        }
    };

    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
    {
        juce::MemoryOutputStream stream (out, false);
        const auto ok = juce::Base64::convertFromBase64 (stream, text);
        stream.flush();
        return ok;
    }

    juce::int64 jsonIntegerOrZero (const juce::var& value)
    {
        return value.isInt() || value.isInt64() ? static_cast<juce::int64> (value) : 0;
    }

    // JUCE's double-to-int cast is undefined outside int's range.
    int schemaOf (const juce::var& value)
    {
        if (value.isDouble())
        {
            const auto d = static_cast<double> (value);
            return std::isfinite (d) && std::abs (d) < 1.0e9 ? static_cast<int> (d) : 0;
        }

        // Not cut down to int, where 2^32 + 1 would read as 1.
        if (value.isInt() || value.isInt64())
            return static_cast<juce::int64> (value) == 1 ? 1 : 0;

        // Long digit strings would overflow JUCE's text-to-int reading.
        if (value.isString())
            return value.toString().length() <= 9 ? value.toString().getIntValue() : 0;

        return static_cast<int> (value);
    }

    juce::String textOf (const juce::var& object, const char* member)
    {
        return object.getProperty (member, {}).toString();
    }
}

namespace core_detail
{
    Opened refuse (Refusal refusal, const juce::String& message)
    {
        Opened opened;
        opened.refusal = refusal;
        opened.message = message;
        return opened;
    }

    bool isHex64 (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }

    juce::var parseJson (const juce::String& text)
    {
        // The reading above assumes well-formed UTF-8, as JSON is by
        // definition: JUCE's parser reads an overlong form as the character
        // it stands for.
        const auto* raw = text.toRawUTF8();
        const auto length = std::strlen (raw);

        if (!tollmere::text::isStrictUtf8 (raw, length))
            return {};

        JsonReader reader (raw, raw + length);
        if (!reader.documentIsSafe())
            return {};

        return juce::JSON::parse (reader.withPairsJoined (text));
    }

    Opened readPayload (const juce::MemoryBlock& payloadBytes, bool allowLocalHttp)
    {
        const auto payload = parseJson (
            tollmere::text::stringFromUtf8 (payloadBytes.getData(), payloadBytes.getSize()).value_or (juce::String()));

        if (payload.getDynamicObject() == nullptr || schemaOf (payload.getProperty ("schema", {})) != 1)
            return refuse (Refusal::badContent, "unknown update list schema");

        Manifest manifest;
        manifest.issued = textOf (payload, "issued");

        if (const auto* hosts = payload.getProperty ("allowed_hosts", {}).getArray())
            for (const auto& host : *hosts)
                if (host.isString() && host.toString().isNotEmpty() && host.toString() == host.toString().toLowerCase())
                    manifest.allowedHosts.add (host.toString());

        if (manifest.allowedHosts.isEmpty())
            return refuse (Refusal::badContent, "the update list names no download hosts");

        auto* products = payload.getProperty ("products", {}).getDynamicObject();

        if (products == nullptr)
            return refuse (Refusal::badContent, "the update list has no products");

        for (const auto& product : products->getProperties())
        {
            const auto key = product.name.toString();
            const auto& value = product.value;

            Release release;
            release.key = key;
            release.name = textOf (value, "name");
            release.notes = textOf (value, "notes");
            release.page = textOf (value, "page");
            const auto version = Version::parse (textOf (value, "version"));

            if (! version.has_value() || release.name.isEmpty())
                return refuse (Refusal::badContent, key + ": no name or version");

            release.version = *version;

            if (release.page.isNotEmpty() && ! release.page.startsWith ("https://"))
                return refuse (Refusal::badContent, key + ": the page is not https");

            auto* platforms = value.getProperty ("platforms", {}).getDynamicObject();

            if (platforms == nullptr)
                return refuse (Refusal::badContent, key + ": no platforms");

            for (const auto& platform : platforms->getProperties())
            {
                const auto platformKey = platform.name.toString();
                const auto label = key + " " + platformKey;

                Installer installer;
                installer.url = textOf (platform.value, "url");
                installer.sha256 = textOf (platform.value, "sha256");
                installer.minOs = textOf (platform.value, "min_os");
                installer.size = jsonIntegerOrZero (platform.value.getProperty ("size", {}));

                if (! urlAllowed (installer.url, manifest.allowedHosts, allowLocalHttp))
                    return refuse (Refusal::badContent, label + ": the installer is not https on an allowed host");

                if (installer.size < 1 || installer.size > kMaxInstallerBytes)
                    return refuse (Refusal::badContent, label + ": no size");

                if (! isHex64 (installer.sha256))
                    return refuse (Refusal::badContent, label + ": no sha256");

                if (installer.minOs.isNotEmpty() && ! Version::parse (installer.minOs).has_value())
                    return refuse (Refusal::badContent, label + ": min_os is not a version");

                release.platforms[platformKey] = installer;
            }

            manifest.products[key] = release;
        }

        Opened opened;
        opened.manifest = std::move (manifest);
        return opened;
    }
}

Opened openManifest (const juce::String& text, const PublicKey& publicKey, bool allowLocalHttp)
{
    using core_detail::refuse;

    const auto outer = core_detail::parseJson (text);

    if (outer.getDynamicObject() == nullptr
        || textOf (outer, "format") != kManifestFormat
        || ! outer.getProperty ("payload", {}).isString())
        return refuse (Refusal::notAnUpdateList, "not a Tollmere update manifest");

    const auto* outerObject = outer.getDynamicObject();
    const auto signatureText = textOf (outer, "signature");

    if (! outerObject->hasProperty ("signature") || signatureText.isEmpty())
        return refuse (Refusal::notSigned, "the update list is not signed");

    const auto payloadText = textOf (outer, "payload");
    juce::MemoryBlock payload;

    if (payloadText.isEmpty() || ! decodeBase64 (payloadText, payload) || payload.isEmpty())
        return refuse (Refusal::notAnUpdateList, "the update list's payload is not base64");

    juce::MemoryBlock signature;

    if (! decodeBase64 (signatureText, signature) || signature.getSize() != kSignatureBytes)
        return refuse (Refusal::badSignature, "the update list's signature is malformed");

    juce::MemoryBlock message (kManifestFormat, std::strlen (kManifestFormat));
    message.append ("\n", 1);
    message.append (payload.getData(), payload.getSize());

    if (ed25519Check (static_cast<const uint8_t*> (signature.getData()), publicKey.data(),
                      static_cast<const uint8_t*> (message.getData()), message.getSize()) != 0)
        return refuse (Refusal::badSignature, "the update list's signature does not verify");

    return core_detail::readPayload (payload, allowLocalHttp);
}

Opened openManifest (const juce::MemoryBlock& bytes, const PublicKey& publicKey, bool allowLocalHttp)
{
    const auto text = tollmere::text::stringFromUtf8 (bytes.getData(), bytes.getSize());

    if (! text.has_value())
        return core_detail::refuse (Refusal::notAnUpdateList, "not a Tollmere update manifest");

    return openManifest (*text, publicKey, allowLocalHttp);
}

Verdict evaluate (const Manifest& manifest, const juce::String& productKey, const Version& current,
                  const juce::String& platformKey, const std::optional<Version>& osVersion)
{
    Verdict verdict;
    verdict.kind = Verdict::Kind::productNotListed;
    verdict.current = current;

    const auto product = manifest.products.find (productKey);

    if (product == manifest.products.end())
        return verdict;

    verdict.release = product->second;

    if (verdict.release.version.compare (current) <= 0)
    {
        verdict.kind = Verdict::Kind::noUpdate;
        return verdict;
    }

    const auto installer = verdict.release.platforms.find (platformKey);

    if (installer == verdict.release.platforms.end())
    {
        verdict.kind = Verdict::Kind::noInstaller;
        return verdict;
    }

    verdict.installer = installer->second;
    verdict.kind = Verdict::Kind::update;

    if (osVersion.has_value() && verdict.installer.minOs.isNotEmpty())
        if (const auto minOs = Version::parse (verdict.installer.minOs))
            if (osVersion->compare (*minOs) < 0)
                verdict.kind = Verdict::Kind::needsNewerOs;

    return verdict;
}

std::optional<Version> thisOsVersion()
{
   #if JUCE_LINUX || JUCE_BSD
    // No version of "Linux" says which installers it can run.
    return {};
   #else
    const auto pieces = juce::StringArray::fromTokens (juce::SystemStats::getOperatingSystemName(), " ", {});

    for (int i = pieces.size(); --i >= 0;)
        if (juce::CharacterFunctions::isDigit (pieces[i][0]))
            return Version::parse (pieces[i]);

    return {};
   #endif
}

juce::String thisPlatformKey()
{
   #if JUCE_MAC
    return "mac-universal";
   #elif JUCE_WINDOWS
    return "win-x64";
   #else
    return "linux-x64";
   #endif
}

} // namespace tollmere::update
