// libFuzzer target for the update list: the unsigned outer form (what any
// server can send) and the signed content rules (what a signing mistake can
// produce), chosen by the first byte.

#include "tests/support/OutsideInput.h"
#include "update/Utf8.h"
#include "update/Manifest.h"

#include <cstddef>
#include <cstdint>

namespace
{
    // Any valid point will do: signatures never verify here, which is why the
    // content rules are fuzzed on their own as well.
    const tollmere::update::PublicKey kFuzzKey {
        0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
        0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a
    };

    // No surrogates or code points past U+10FFFF either: their bytes are not UTF-8.
    bool wellFormed (const juce::String& text)
    {
        return tollmere::text::isStrictUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    bool allTextWellFormed (const juce::var& value)
    {
        if (value.isString())
            return wellFormed (value.toString());

        if (const auto* array = value.getArray())
        {
            for (const auto& element : *array)
                if (!allTextWellFormed (element))
                    return false;
        }
        else if (auto* object = value.getDynamicObject())
        {
            for (const auto& member : object->getProperties())
                if (!wellFormed (member.name.toString()) || !allTextWellFormed (member.value))
                    return false;
        }

        return true;
    }

    bool allTextWellFormed (const tollmere::update::Manifest& manifest)
    {
        if (!wellFormed (manifest.issued))
            return false;

        for (const auto& host : manifest.allowedHosts)
            if (!wellFormed (host))
                return false;

        for (const auto& [key, release] : manifest.products)
        {
            for (const auto& text : {key, release.key, release.name, release.notes, release.page})
                if (!wellFormed (text))
                    return false;

            for (const auto& [platform, installer] : release.platforms)
                for (const auto& text : {platform, installer.url, installer.sha256, installer.minOs})
                    if (!wellFormed (text))
                        return false;
        }

        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tollmere::update;

    if (size < 1)
        return 0;

    const auto mode = data[0];
    const auto allowLocalHttp = (mode & 2) != 0;
    const juce::MemoryBlock rest (data + 1, size - 1);

    // The reply's bytes as the checker hands them over.
    const auto opened = (mode & 1) == 0 ? openManifest (rest, kFuzzKey, allowLocalHttp)
                                        : core_detail::readPayload (rest, allowLocalHttp);

    if (opened.refusal == Refusal::accepted)
    {
        if (!allTextWellFormed (opened.manifest))
            __builtin_trap();

        for (const auto& [key, release] : opened.manifest.products)
        {
            for (const auto& [platform, installer] : release.platforms)
            {
                // What an accepted list promises must hold.
                if (! urlAllowed (installer.url, opened.manifest.allowedHosts, allowLocalHttp)
                    || installer.size < 1 || installer.size > 4294967296LL
                    || ! core_detail::isHex64 (installer.sha256))
                    __builtin_trap();

                evaluate (opened.manifest, key, *Version::parse ("1.0"), platform, Version::parse (installer.minOs));
            }
        }
    }
    else if (opened.message.isEmpty() || ! opened.manifest.products.empty())
    {
        __builtin_trap();
    }

    // These only ever see text that came through the strict UTF-8 check.
    if (const auto text = tollmere::text::stringFromUtf8 (rest.getData(), rest.getSize()))
    {
        // Whatever the guard lets through, JUCE parses no deeper than the limit.
        const auto parsed = core_detail::parseJson (*text);
        if (!parsed.isVoid() &&
            (nmbl::test::depthOf (parsed) > core_detail::kMaxJsonDepth || !allTextWellFormed (parsed)))
            __builtin_trap();

        Version::parse (*text);
        urlAllowed (*text, opened.manifest.allowedHosts, allowLocalHttp);
        core_detail::urlAllowedForManifest (*text, allowLocalHttp);
    }

    return 0;
}
