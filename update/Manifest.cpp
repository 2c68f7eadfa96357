#include "update/Manifest.h"

#include "update/Signature.h"

namespace tollmere::update
{

namespace
{
    constexpr juce::int64 kMaxInstallerBytes = 4294967296LL;
    constexpr size_t kSignatureBytes = 64;

    // Mirrors JUCE's parser: '"' and '\'' open strings, a backslash takes the
    // next character, and only brackets outside strings nest. Any bracket that
    // JUCE would recurse into is counted here, so the count never falls short.
    bool nestingWithin (const juce::String& text, int maxDepth)
    {
        int depth = 0;
        char quote = 0;

        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == '\\')
                {
                    if (*++p == 0)
                        break;
                }
                else if (c == quote)
                {
                    quote = 0;
                }
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > maxDepth)
                    return false;
            }
            else if ((c == '}' || c == ']') && depth > 0)
            {
                --depth;
            }
        }

        return true;
    }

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

    bool isStrictUtf8 (const char* text, size_t size)
    {
        const auto* p = reinterpret_cast<const uint8_t*> (text);
        const auto* end = p + size;

        const auto continues = [&] (size_t count, uint8_t low, uint8_t high)
        {
            if ((size_t) (end - p) <= count || p[1] < low || p[1] > high)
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
            bool ok = true;

            if (c < 0x80)             ++p;
            else if (c < 0xc2)        ok = false;   // stray continuation or overlong
            else if (c < 0xe0)        ok = continues (1, 0x80, 0xbf);
            else if (c == 0xe0)       ok = continues (2, 0xa0, 0xbf);
            else if (c == 0xed)       ok = continues (2, 0x80, 0x9f);   // no surrogates
            else if (c < 0xf0)        ok = continues (2, 0x80, 0xbf);
            else if (c == 0xf0)       ok = continues (3, 0x90, 0xbf);
            else if (c < 0xf4)        ok = continues (3, 0x80, 0xbf);
            else if (c == 0xf4)       ok = continues (3, 0x80, 0x8f);
            else                      ok = false;

            if (! ok)
                return false;
        }

        return true;
    }

    bool isHex64 (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }

    juce::var parseJson (const juce::String& text)
    {
        // Text from the network may hold broken or overlong UTF-8, on which
        // some of JUCE's string operations write past their buffers; JSON is
        // UTF-8 by definition.
        const auto* raw = text.toRawUTF8();

        if (! isStrictUtf8 (raw, std::strlen (raw)))
            return {};

        if (! nestingWithin (text, kMaxJsonDepth))
            return {};

        return juce::JSON::parse (text);
    }

    Opened readPayload (const juce::MemoryBlock& payloadBytes, bool allowLocalHttp)
    {
        const auto payload = parseJson (payloadBytes.toString());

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
