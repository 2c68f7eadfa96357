/*
 * Tests how openManifest turns a downloaded update list into a Manifest. The outer JSON object
 * holds a format string, a base64 payload, and a base64 detached Ed25519 signature; the signature
 * covers the format, a newline, then the payload bytes. TestSigner makes a fresh libsodium key
 * pair for each test and signs lists in that form. Helpers build payloads as juce::var trees, and
 * cases edit those trees or the raw text before opening. The tests check each Refusal and its
 * exact message, the limits core_detail::parseJson keeps on depth, member count, numbers, UTF-8
 * and surrogate escapes, and how evaluate chooses a Verdict.
 */
#include "update/Manifest.h"
#include "update/UpdateKey.h"

#include "tests/support/OutsideInput.h"
#include "update/Utf8.h"

#include <gtest/gtest.h>
#include <optional>
#include <sodium.h>

namespace tollmere::update
{
namespace
{

// 64 lower-case hex characters, the form the sha256 rule accepts. Cases derive short, upper-case
// and non-hex variants from it.
const juce::String kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

/** A key pair made for this test run; the product key is never used to sign. */
struct TestSigner
{
    // sodium_init returns 0, or 1 if libsodium is already initialised, and -1 on failure, so
    // EXPECT_GE 0 accepts both successes. Key generation must come after it.
    TestSigner()
    {
        EXPECT_GE (sodium_init(), 0);
        crypto_sign_keypair (publicKey.data(), secretKey);
    }

    // A detached signature is always crypto_sign_BYTES (64) long, so the length out-parameter is
    // passed as null and the block is sized up front.
    juce::MemoryBlock sign (const juce::MemoryBlock& message) const
    {
        juce::MemoryBlock signature (crypto_sign_BYTES);
        crypto_sign_detached (static_cast<unsigned char*> (signature.getData()), nullptr,
                              static_cast<const unsigned char*> (message.getData()), message.getSize(), secretKey);
        return signature;
    }

    // Builds the bytes the signature covers: the format string, one newline, then the raw payload.
    // A signature over the payload alone therefore fails to verify, which one of the outer-form
    // cases relies on.
    static juce::MemoryBlock signedMessage (const juce::MemoryBlock& payload)
    {
        juce::MemoryBlock message (kManifestFormat, std::strlen (kManifestFormat));
        message.append ("\n", 1);
        message.append (payload.getData(), payload.getSize());
        return message;
    }

    // Joins the outer object by plain concatenation with no escaping. Cases can therefore place
    // text that is not base64, or an empty string, verbatim in an otherwise well-formed object.
    static juce::String outer (const juce::String& payloadBase64, const juce::String& signatureBase64)
    {
        return "{\"format\": \"" + juce::String (kManifestFormat) + "\", \"payload\": \"" + payloadBase64
             + "\", \"signature\": \"" + signatureBase64 + "\"}";
    }

    /** The update list carrying this payload text, signed as the maker signs. */
    juce::String list (const juce::String& payloadText) const
    {
        // Takes the payload's UTF-8 bytes without the terminating zero, so exactly what the list
        // carries is what gets signed.
        return list (juce::MemoryBlock (payloadText.toRawUTF8(), payloadText.getNumBytesAsUTF8()));
    }

    // Both fields are base64. The signature covers signedMessage (payload), not the payload alone,
    // matching what openManifest checks.
    juce::String list (const juce::MemoryBlock& payload) const
    {
        return outer (juce::Base64::toBase64 (payload.getData(), payload.getSize()),
                      juce::Base64::toBase64 (sign (signedMessage (payload)).getData(), crypto_sign_BYTES));
    }

    // The true argument writes the JSON on one line, which the text edits in later tests search
    // and replace within.
    juce::String list (const juce::var& payload) const   { return list (juce::JSON::toString (payload, true)); }

    // Opens with this signer's own public key. Every openManifest call in this file passes false
    // as the third argument.
    Opened open (const juce::var& payload) const          { return openManifest (list (payload), publicKey, false); }
    Opened open (const juce::String& text) const          { return openManifest (text, publicKey, false); }

    // All zero until the constructor fills it with the generated key.
    PublicKey publicKey {};
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES] {};
};

// The var takes a reference to the reference-counted DynamicObject, so the object lives as long as
// the var. A repeated name overwrites the earlier value.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();

    for (const auto& [name, value] : members)
        o->setProperty (name, value);

    return juce::var (o);
}

// The defaults give a valid installer (size 2000, kSha). size is a var so cases can pass
// fractions, text or very large integers.
juce::var installer (const juce::String& url, juce::var size = 2000, const juce::String& sha = kSha)
{
    return object ({ { "url", url }, { "size", size }, { "sha256", sha } });
}

/** A list naming two products with installers on one download host. */
juce::var goodPayload()
{
    // min_os 11.0 is what the evaluate cases compare against: 10.15.7 is too old, 11.0 is enough.
    auto macInstaller = installer ("https://dl.tollmere.test/nimbrel/1.2.0.pkg", 123456789);
    macInstaller.getDynamicObject()->setProperty ("min_os", "11.0");

    // allowed_hosts mixes one valid lower-case host with an upper-case name, a number and an empty
    // string; only the first survives, without refusing the list. The win-x64 size is exactly 2^32
    // and is accepted, while 2^32 + 1 is refused later, so the size bound lies between them. The
    // second product has version "v3" and no platforms, and is still accepted.
    return object ({
        { "schema", 1 },
        { "issued", "2026-12-01T10:00:00Z" },
        { "allowed_hosts", juce::Array<juce::var> { "dl.tollmere.test", "Upper.Example", 7, "" } },
        { "products", object ({
            { "nimbrel", object ({
                { "name", "Nimbrel Shimmer Reverb Effect" },
                { "version", "1.2.0" },
                { "notes", "Brighter tails." },
                { "page", "https://tollmere.test/nimbrel" },
                { "platforms", object ({
                    { "mac-universal", macInstaller },
                    { "win-x64", installer ("https://dl.tollmere.test/nimbrel/1.2.0.exe", 4294967296LL) } }) } }) },
            { "other", object ({
                { "name", "Other" },
                { "version", "v3" },
                { "platforms", object ({}) } }) } }) },
    });
}

// Walks nested objects by name and returns a reference, so callers edit the tree in place. Every
// name on the path must exist and hold an object.
juce::var& member (juce::var& v, std::initializer_list<const char*> path)
{
    auto* target = &v;

    for (const auto* name : path)
        target = target->getDynamicObject()->getProperties().getVarPointer (name);

    return *target;
}

TEST (OpenManifest, AcceptsASignedListAndKeepsItsContent)
{
    const TestSigner signer;
    const auto opened = signer.open (goodPayload());

    ASSERT_EQ (opened.refusal, Refusal::accepted) << opened.message;
    EXPECT_EQ (opened.message, "");
    EXPECT_EQ (opened.manifest.issued, "2026-12-01T10:00:00Z");
    // Only the exact lower-case string entry is kept from the four given.
    EXPECT_EQ (opened.manifest.allowedHosts, juce::StringArray ("dl.tollmere.test"));
    ASSERT_EQ (opened.manifest.products.size(), 2u);

    const auto& release = opened.manifest.products.at ("nimbrel");
    EXPECT_EQ (release.key, "nimbrel");
    EXPECT_EQ (release.name, "Nimbrel Shimmer Reverb Effect");
    EXPECT_EQ (release.notes, "Brighter tails.");
    EXPECT_EQ (release.page, "https://tollmere.test/nimbrel");
    // "1.2.0" is split into numeric parts, so comparisons are by number rather than by text.
    EXPECT_EQ (release.version.parts, (std::vector<int> { 1, 2, 0 }));
    ASSERT_EQ (release.platforms.size(), 2u);
    EXPECT_EQ (release.platforms.at ("mac-universal").size, 123456789);
    EXPECT_EQ (release.platforms.at ("mac-universal").minOs, "11.0");
    // 2^32 still fits because size holds 64-bit values.
    EXPECT_EQ (release.platforms.at ("win-x64").size, 4294967296LL);
    EXPECT_EQ (release.platforms.at ("win-x64").sha256, kSha);
    // An installer without min_os reads back as an empty string.
    EXPECT_EQ (release.platforms.at ("win-x64").minOs, "");
    EXPECT_TRUE (opened.manifest.products.at ("other").platforms.empty());
}

TEST (OpenManifest, RefusesTheOuterFormWithExactReasons)
{
    const TestSigner signer;
    const auto good = signer.list (goodPayload());
    const auto outer = juce::JSON::parse (good);
    const auto payload = outer["payload"].toString();
    const auto signature = outer["signature"].toString();
    const auto format = juce::String ("\"format\": \"") + kManifestFormat + "\"";

    // Decodes the payload to raw bytes so cases can sign or alter them directly. The stream is
    // destroyed at the end of the block, before payloadBytes is read.
    juce::MemoryBlock payloadBytes;
    {
        juce::MemoryOutputStream out (payloadBytes, false);
        juce::Base64::convertFromBase64 (out, payload);
    }

    juce::MemoryBlock flipped (payloadBytes);
    // Flipping the low bit of one byte keeps valid base64 of the same length. The expected refusal
    // is "does not verify", so the signature is checked before the payload's content is read.
    static_cast<char*> (flipped.getData())[10] ^= 0x01;

    // Signed without the format-and-newline prefix, so the key is right but the message is not.
    auto overPayloadOnly = signer.sign (payloadBytes);
    auto shortSignature = signer.sign (TestSigner::signedMessage (payloadBytes));
    // 63 and 65 bytes are both valid base64 but the wrong length. The expected message is
    // "malformed", not "does not verify", so the length is checked before verification.
    shortSignature.setSize (63);
    auto longSignature = signer.sign (TestSigner::signedMessage (payloadBytes));
    longSignature.append ("\0", 1);
    const auto b64 = [] (const juce::MemoryBlock& m) { return juce::Base64::toBase64 (m.getData(), m.getSize()); };

    struct Case { juce::String name, text; Refusal refusal; const char* message; };

    // The expected messages show the order of checks. The outer JSON and an exact format string
    // come first, and a trailing space fails. A missing, empty or null signature is reported as
    // not signed even when the payload is also bad. Payload base64 must be strict: empty, padding
    // only, one character short, or containing a line break all fail. A signature that is a number
    // counts as malformed, not missing.
    const std::vector<Case> cases = {
        { "empty text", "", Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "not JSON", "<html>hello</html>", Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "an array", "[1, 2]", Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "cut short", good.dropLastCharacters (10), Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "no format", "{\"payload\": \"" + payload + "\", \"signature\": \"" + signature + "\"}",
          Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "other format", good.replace (kManifestFormat, "tolm-update-manifest/2"),
          Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "format with a space", good.replace (kManifestFormat, juce::String (kManifestFormat) + " "),
          Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "payload a number", "{" + format + ", \"payload\": 12, \"signature\": \"" + signature + "\"}",
          Refusal::notAnUpdateList, "not a Tollmere update manifest" },
        { "no signature", "{" + format + ", \"payload\": \"" + payload + "\"}", Refusal::notSigned, "the update list is not signed" },
        { "no signature, bad payload", "{" + format + ", \"payload\": \"%%%\"}", Refusal::notSigned, "the update list is not signed" },
        { "empty signature", TestSigner::outer (payload, ""), Refusal::notSigned, "the update list is not signed" },
        { "null signature", "{" + format + ", \"payload\": \"" + payload + "\", \"signature\": null}",
          Refusal::notSigned, "the update list is not signed" },
        { "empty payload", TestSigner::outer ("", signature), Refusal::notAnUpdateList, "the update list's payload is not base64" },
        { "payload not base64", TestSigner::outer ("%%%%", signature), Refusal::notAnUpdateList, "the update list's payload is not base64" },
        { "payload cut", TestSigner::outer (payload.dropLastCharacters (1), signature), Refusal::notAnUpdateList, "the update list's payload is not base64" },
        { "payload with a line break", TestSigner::outer (payload.substring (0, 8) + "\\n" + payload.substring (8), signature),
          Refusal::notAnUpdateList, "the update list's payload is not base64" },
        { "payload of padding", TestSigner::outer ("====", signature), Refusal::notAnUpdateList, "the update list's payload is not base64" },
        { "signature not base64", TestSigner::outer (payload, "not base64!"), Refusal::badSignature, "the update list's signature is malformed" },
        { "signature a number", "{" + format + ", \"payload\": \"" + payload + "\", \"signature\": 5}",
          Refusal::badSignature, "the update list's signature is malformed" },
        { "63-byte signature", TestSigner::outer (payload, b64 (shortSignature)), Refusal::badSignature, "the update list's signature is malformed" },
        { "65-byte signature", TestSigner::outer (payload, b64 (longSignature)), Refusal::badSignature, "the update list's signature is malformed" },
        { "signature over the payload alone", TestSigner::outer (payload, b64 (overPayloadOnly)),
          Refusal::badSignature, "the update list's signature does not verify" },
        { "one payload bit flipped", TestSigner::outer (b64 (flipped), signature),
          Refusal::badSignature, "the update list's signature does not verify" },
        { "all-zero signature", TestSigner::outer (payload, b64 (juce::MemoryBlock (64, true))),
          Refusal::badSignature, "the update list's signature does not verify" },
    };

    // Every refusal leaves the manifest empty, so no caller can use partial content from a refused
    // list.
    for (const auto& c : cases)
    {
        const auto opened = signer.open (c.text);
        EXPECT_EQ (opened.refusal, c.refusal) << c.name;
        EXPECT_EQ (opened.message, c.message) << c.name;
        EXPECT_TRUE (opened.manifest.products.empty() && opened.manifest.allowedHosts.isEmpty()) << c.name;
    }
}

TEST (OpenManifest, ListSignedWithAnotherKeyDoesNotVerify)
{
    // Two independent key pairs: each side's lists must fail under the other's key and under the
    // built-in product key.
    const TestSigner signer, stranger;
    const auto text = stranger.list (goodPayload());

    EXPECT_EQ (signer.open (text).message, "the update list's signature does not verify");
    EXPECT_EQ (openManifest (text, kUpdatePublicKey, false).message, "the update list's signature does not verify");
}

TEST (OpenManifest, ProductKeyIsAValidPoint)
{
    ASSERT_GE (sodium_init(), 0);
    // libsodium returns 1 only for a canonical point that is not of small order.
    EXPECT_EQ (crypto_core_ed25519_is_valid_point (kUpdatePublicKey.data()), 1);
}

TEST (OpenManifest, RefusesSignedContentThatBreaksARule)
{
    const TestSigner signer;

    struct Case
    {
        const char* name;
        std::function<void (juce::var&)> change;
        const char* message;
    };

    // The path is copied into a vector because an initializer_list's backing array ends with the
    // caller's full expression, and the lambda runs later.
    const auto set = [] (std::initializer_list<const char*> path, const char* name, juce::var value)
    {
        return [path = std::vector<const char*> (path), name, value] (juce::var& p)
        {
            auto* target = &p;
            for (const auto* step : path)
                target = target->getDynamicObject()->getProperties().getVarPointer (step);
            target->getDynamicObject()->setProperty (name, value);
        };
    };

    // Same path handling as set, so the path still exists when the removal runs.
    const auto remove = [] (std::initializer_list<const char*> path, const char* name)
    {
        return [path = std::vector<const char*> (path), name] (juce::var& p)
        {
            auto* target = &p;
            for (const auto* step : path)
                target = target->getDynamicObject()->getProperties().getVarPointer (step);
            target->getDynamicObject()->removeProperty (name);
        };
    };

    const std::initializer_list<const char*> nimbrel { "products", "nimbrel" };
    // Path to the win-x64 installer of the first product, the target of most installer cases.
    const std::initializer_list<const char*> win { "products", "nimbrel", "platforms", "win-x64" };

    // The schema must be exactly 1. Both 1e300 and 2^32 + 1 are refused; the latter would read as
    // 1 if cut to 32 bits. Hosts must be an array with at least one lower-case entry. An installer
    // URL must be https, with its host equal to an allowed host: no sub-domain, port or user info.
    // The size must be a whole number from 1 to 2^32, not text. sha256 must be 64 lower-case hex
    // digits.
    const std::vector<Case> cases = {
        { "schema 2", set ({}, "schema", 2), "unknown update list schema" },
        { "no schema", remove ({}, "schema"), "unknown update list schema" },
        { "huge schema", set ({}, "schema", 1.0e300), "unknown update list schema" },
        { "schema 2^32 + 1", set ({}, "schema", (juce::int64) 4294967297LL), "unknown update list schema" },
        { "hosts missing", remove ({}, "allowed_hosts"), "the update list names no download hosts" },
        { "hosts a string", set ({}, "allowed_hosts", "dl.tollmere.test"), "the update list names no download hosts" },
        { "only an upper-case host", set ({}, "allowed_hosts", juce::Array<juce::var> { "Dl.tollmere.test" }),
          "the update list names no download hosts" },
        { "products missing", remove ({}, "products"), "the update list has no products" },
        { "products an array", set ({}, "products", juce::Array<juce::var> {}), "the update list has no products" },
        { "no name", remove (nimbrel, "name"), "nimbrel: no name or version" },
        { "bad version", set (nimbrel, "version", "1.2.0-beta"), "nimbrel: no name or version" },
        { "http page", set (nimbrel, "page", "http://tollmere.test/nimbrel"), "nimbrel: the page is not https" },
        { "no platforms", remove (nimbrel, "platforms"), "nimbrel: no platforms" },
        { "http installer", set (win, "url", "http://dl.tollmere.test/n.exe"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "installer on another host", set (win, "url", "https://evil.example/n.exe"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "installer on a sub-domain", set (win, "url", "https://x.dl.tollmere.test/n.exe"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "installer on the upper-case host", set (win, "url", "https://upper.example/n.exe"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "installer on port 8443", set (win, "url", "https://dl.tollmere.test:8443/n.exe"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "installer with user info", set (win, "url", "https://a@dl.tollmere.test/n.exe"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "installer missing url", remove (win, "url"), "nimbrel win-x64: the installer is not https on an allowed host" },
        { "size 2^32 + 1", set (win, "size", (juce::int64) 4294967297LL), "nimbrel win-x64: no size" },
        { "size 0", set (win, "size", 0), "nimbrel win-x64: no size" },
        { "size negative", set (win, "size", -5), "nimbrel win-x64: no size" },
        { "size with a fraction", set (win, "size", 2000.5), "nimbrel win-x64: no size" },
        { "size as text", set (win, "size", "2000"), "nimbrel win-x64: no size" },
        { "size missing", remove (win, "size"), "nimbrel win-x64: no size" },
        { "upper-case sha256", set (win, "sha256", kSha.toUpperCase()), "nimbrel win-x64: no sha256" },
        { "short sha256", set (win, "sha256", kSha.dropLastCharacters (1)), "nimbrel win-x64: no sha256" },
        { "sha256 not hex", set (win, "sha256", kSha.replaceSection (0, 1, "g")), "nimbrel win-x64: no sha256" },
        { "min_os not a version", set (win, "min_os", "ten"), "nimbrel win-x64: min_os is not a version" },
        // One bad installer refuses the whole list, even in a product nobody asks about.
        { "bad installer in the second product", set ({ "products", "other", "platforms" }, "win-x64", installer ("https://dl.tollmere.test/o.exe", 0)),
          "other win-x64: no size" },
    };

    for (const auto& c : cases)
    {
        // Each case edits its own freshly parsed copy, so one case's change never carries into the
        // next.
        auto payload = juce::JSON::parse (juce::JSON::toString (goodPayload()));
        c.change (payload);
        const auto opened = signer.open (payload);
        // Content failures are all badContent, unlike the outer-form failures, and leave no
        // products behind.
        EXPECT_EQ (opened.refusal, Refusal::badContent) << c.name;
        EXPECT_EQ (opened.message, c.message) << c.name;
        EXPECT_TRUE (opened.manifest.products.empty()) << c.name;
    }
}

TEST (OpenManifest, AcceptsTheEdgesOfEachRule)
{
    const TestSigner signer;
    auto payload = juce::JSON::parse (juce::JSON::toString (goodPayload()));

    // Sizes as small as 1 pass, an empty page is allowed, and a bare number is accepted as a
    // version, printing back as "2".
    member (payload, { "products", "nimbrel", "platforms", "win-x64" }).getDynamicObject()->setProperty ("size", 1);
    member (payload, { "products", "nimbrel" }).getDynamicObject()->setProperty ("page", "");
    member (payload, { "products", "nimbrel" }).getDynamicObject()->setProperty ("version", 2);
    ASSERT_EQ (signer.open (payload).refusal, Refusal::accepted) << signer.open (payload).message;
    EXPECT_EQ (signer.open (payload).manifest.products.at ("nimbrel").version.toString(), "2");

    // An empty products object is accepted rather than refused; evaluate then reports any product
    // as not listed.
    payload.getDynamicObject()->setProperty ("products", object ({}));
    const auto empty = signer.open (payload);
    ASSERT_EQ (empty.refusal, Refusal::accepted);
    EXPECT_TRUE (empty.manifest.products.empty());
    EXPECT_EQ (evaluate (empty.manifest, "nimbrel", *Version::parse ("1.0.0"), "win-x64", {}).kind,
               Verdict::Kind::productNotListed);
}

TEST (OpenManifest, SurvivesHostileInput)
{
    const TestSigner signer;
    // Repeats an opening bracket or object prefix the given number of times and never closes it.
    const auto deep = [] (int levels, const char* open) { return juce::String::repeatedString (open, levels); };

    // Unsigned: a hostile server's reply must not reach a recursion as deep as it likes.
    for (const auto* open : { "[", "{\"a\":" })
    {
        // 1048576 / 6 is 174762 openers, about a megabyte with the object prefix. The unsigned
        // text must come back refused as not a manifest rather than being parsed to that depth.
        const auto opened = signer.open ("{\"format\":\"tolm-update-manifest/1\",\"x\":" + deep (1048576 / 6, open));
        EXPECT_EQ (opened.message, "not a Tollmere update manifest") << open;
    }

    // Signed but hostile in its nesting.
    auto payload = juce::JSON::toString (goodPayload(), true);
    // Puts 200000 unclosed brackets just before the payload's last brace. The signature verifies,
    // so the parse failure is reported as an unknown schema.
    payload = payload.replaceSection (payload.lastIndexOfChar ('}'), 1, ",\"deep\":" + deep (200000, "[") + "}");
    EXPECT_EQ (signer.open (signer.list (payload)).message, "unknown update list schema");

    // Invalid UTF-8, embedded zeros and a lone surrogate escape.
    const char junk[] = { '{', '"', (char) 0xf0, (char) 0x9f, '"', ':', (char) 0xff, '}', 0 };
    // The embedded zero is kept because the length is passed explicitly. The refusal is
    // notAnUpdateList, at the outer form.
    EXPECT_EQ (signer.open (juce::String::fromUTF8 (junk, (int) sizeof (junk))).refusal, Refusal::notAnUpdateList);
    // A lone surrogate escape in the format value also fails at the outer form.
    EXPECT_EQ (signer.open (juce::String ("{\"format\":\"\\ud800\"}")).refusal, Refusal::notAnUpdateList);
    EXPECT_EQ (signer.open (signer.list (juce::String ("{\"schema\":1,\"x\":\"\\u00") + "\"}")).message, "unknown update list schema");
}

using nmbl::test::depthOf;

// For each text, the guard's verdict must match the expected one. Anything it passes must parse no
// deeper than kMaxJsonDepth, so no text can slip past the guard and then nest deeper in JUCE's
// parser.
TEST (ParseJson, WhatTheGuardLetsThroughNeverNestsDeeperThanItsLimit)
{
    const auto limit = core_detail::kMaxJsonDepth;
    using nmbl::test::repeat;
    // nested (n) is n opening brackets then n closing ones, a depth of exactly n.
    const auto nested = [&] (int levels) { return repeat ("[", levels) + repeat ("]", levels); };

    // Each text is short enough for JUCE to parse whatever the guard says; the
    // walk-arounds are texts that JUCE parses deeper than the guard thought.
    const std::vector<nmbl::test::GuardCase> cases{
        {"nesting at the limit", nested (limit), true},
        {"nesting past the limit", nested (limit + 1), false},
        {"objects at the limit", repeat ("{\"a\":", limit - 1) + "{}" + repeat ("}", limit - 1), true},
        {"brackets inside strings", "{\"a\": \"" + repeat ("[", 100) + "\\\"{{{\", \"b\": '[[[['}", true},
        {"closing brackets in a string before real nesting", "[\"" + repeat ("]", 100) + "\"," + nested (100) + "]",
         false},
        {"minus takes a quote as its digit", "[-'," + nested (100) + "]", false},
        {"minus takes a double quote", "[-\"," + nested (100) + "]", false},
        {"white space after a minus", "[- '," + nested (100) + "]", false},
        {"minus before a bracket", "[" + repeat ("-[", 100) + repeat ("]", 101), false},
        {"escaped quote in a single-quoted string", "['\\'', " + nested (limit - 1) + "]", true},
        {"backslash before a multi-byte character", juce::String (juce::CharPointer_UTF8 ("[\"\\\xc3\xa9\", [[1]]]")),
         true},
        {"numbers of every form", "[0, -1, 1.5, -2.5E-3, 1e5, 1., 007, 1E+2, 9223372036854775807]", true},
        {"trailing commas", "{\"a\": [1, 2,], \"b\": {\"c\": 1,},}", true},
        {"text after the outermost value", "[1] " + repeat ("[", 1000), true},
        {"single-quoted member name", "{'a': 1}", false},
        {"empty member name", "{\"\": 1}", false},
        {"unicode escape of zero", "[\"\\u0000\"]", false},
        {"unicode escape cut short", "[\"\\u12\"]", false},
        {"exponent without digits", "[1e]", false},
        {"white space beyond ASCII",
         juce::String (juce::CharPointer_UTF8 ("[1,\xe3\x80\x80"
                                               "2]")),
         false},
        {"no container", "\"text\"", false},
    };

    for (const auto& c : cases)
    {
        const auto parsed = core_detail::parseJson (c.text);
        EXPECT_EQ (! parsed.isVoid(), c.accepted) << c.name;

        if (! parsed.isVoid())
        {
            EXPECT_LE (depthOf (parsed), limit) << c.name;
        }
    }

    // The escaped quote is decoded and the brackets inside the string stay as text.
    EXPECT_EQ (core_detail::parseJson ("{\"a\": \"" + repeat ("[", 100) + "\\\"{{{\"}")["a"].toString(),
               repeat ("[", 100) + "\"{{{");
    // Accepted at the limit, and the parsed result reaches exactly that depth.
    EXPECT_EQ (depthOf (core_detail::parseJson (nested (limit))), limit);
}

TEST (ParseJson, NumbersThatDoNotFitAreRefusedBeforeTheyAreRead)
{
    const TestSigner signer;
    const auto payload = juce::JSON::toString (goodPayload(), true);
    // The exact member text the replacements look for; the assertion below confirms both targets
    // exist before the cases rely on them.
    const juce::String size = "\"size\": 123456789";
    // Adds a member "x" at the first brace, which opens the payload's top-level object, so the
    // value sits where no rule reads it.
    const auto withMember = [&] (const juce::String& raw)
    { return signer.list (payload.replaceFirstOccurrenceOf ("{", "{\"x\": " + raw + ", ")); };

    struct Case
    {
        const char* name;
        juce::String list;
        juce::String message;
    };

    // JUCE adds the digits up in a 64-bit integer and wraps: 2^64 + 2000 read as 2000.
    const std::vector<Case> cases{
        {"size 2^64 + 2000", signer.list (payload.replace (size, "\"size\": 18446744073709553616")),
         "unknown update list schema"},
        {"size 2^63", signer.list (payload.replace (size, "\"size\": 9223372036854775808")),
         "unknown update list schema"},
        {"schema 2^64 + 1", signer.list (payload.replace ("\"schema\": 1", "\"schema\": 18446744073709551617")),
         "unknown update list schema"},
        {"fraction after too many digits", withMember ("99999999999999999999.5"), "unknown update list schema"},
        {"exponent past an int", withMember ("1e9999999999"), "unknown update list schema"},
        {"the largest integer", withMember ("9223372036854775807"), ""},
        {"the most negative integer written", withMember ("-9223372036854775807"), ""},
        {"a large exponent that fits", withMember ("1e999999999"), ""},
        {"unsigned, in an ignored member", "{\"x\": 18446744073709553616, \"format\": \"tolm-update-manifest/1\"}",
         "not a Tollmere update manifest"},
    };

    // Without these, a replace that found nothing would leave the good list, and the case would
    // test the wrong thing.
    ASSERT_TRUE (payload.contains (size) && payload.contains ("\"schema\": 1"));

    for (const auto& c : cases)
        EXPECT_EQ (signer.open (c.list).message, c.message) << c.name;
}

TEST (OpenManifest, BoundsTheWorkOnAnUnsignedList)
{
    const TestSigner signer;
    const auto good = signer.list (goodPayload());

    // Members of an ignored object, each name distinct: every one costs a
    // search through the object and through JUCE's pool of names.
    const auto withMembers = [&] (int count)
    {
        // Writes count members named m0, m1, … each with the value 0, so no two names repeat.
        juce::MemoryOutputStream members;
        for (auto i = 0; i < count; ++i)
            members << (i > 0 ? "," : "") << "\"m" << i << "\":0";
        // The first brace opens the outer object, so "x" sits beside format, payload and signature
        // in the unsigned text.
        return good.replaceFirstOccurrenceOf ("{", "{\"x\": {" + members.toString() + "}, ");
    };

    // The list's own three members count as well.
    EXPECT_EQ (signer.open (withMembers (core_detail::kMaxJsonMembers - 4)).refusal, Refusal::accepted);
    // The count of inner members plus "x" and the three outer members gives the total. With
    // kMaxJsonMembers - 4 inner members the total is exactly the limit, and with one more it is
    // over.
    EXPECT_EQ (signer.open (withMembers (core_detail::kMaxJsonMembers - 3)).message, "not a Tollmere update manifest");
    EXPECT_EQ (signer.open (withMembers (200000)).message, "not a Tollmere update manifest");
}

TEST (OpenManifest, MalformedUtf8IsRefusedOnEveryEntry)
{
    const TestSigner signer;
    const auto good = signer.list (goodPayload());
    const auto payloadText = juce::JSON::toString (goodPayload(), true);
    ASSERT_TRUE (payloadText.contains ("Brighter tails."));

    for (const auto& shape : nmbl::test::malformedUtf8())
    {
        // Each malformed shape from the support list is tried twice: unsigned in the outer text,
        // then signed inside the payload.
        const auto bad = nmbl::test::withPlainText (shape);

        // The reply as it arrives, with the shape in a member nobody reads.
        const auto reply = nmbl::test::joined ("{\"note\": \"", bad, "\", " + good.substring (1));
        const auto opened = openManifest (reply, signer.publicKey, false);
        EXPECT_EQ (opened.message, "not a Tollmere update manifest") << shape.name;

        // Signed, in the release notes.
        const auto payload = nmbl::test::joined (payloadText.upToFirstOccurrenceOf ("Brighter", false, false), bad,
                                                 payloadText.fromFirstOccurrenceOf ("tails.", false, false));
        // The signature covers the broken bytes and verifies, so the refusal comes from parsing
        // the payload and reads as the schema message.
        EXPECT_EQ (signer.open (signer.list (payload)).message, "unknown update list schema") << shape.name;
    }

    // The same reply well-formed is accepted, and a string that holds broken
    // UTF-8 however it was made is refused too.
    const auto fine =
        nmbl::test::joined ("{\"note\": \"", juce::MemoryBlock ("caf\xc3\xa9", 5), "\", " + good.substring (1));
    EXPECT_EQ (openManifest (fine, signer.publicKey, false).refusal, Refusal::accepted);

    const char overlong[] = "{\"format\": \"tolm-update-manifest/1\", \"x\": \"\xf0\x84\x94\x94\"}";
    // parseJson itself refuses this byte sequence, whichever route the text took to become a
    // juce::String.
    EXPECT_TRUE (core_detail::parseJson (juce::String::fromUTF8 (overlong)).isVoid());
    // Well-formed multi-byte text survives parsing unchanged.
    EXPECT_TRUE (core_detail::parseJson (juce::String::fromUTF8 ("{\"x\": \"caf\xc3\xa9\"}"))["x"] == juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
}

// JSON writes a character past U+FFFF as an escaped surrogate pair; JUCE took
// each half as a character of its own, and took a lone half as text.
TEST (OpenManifest, EscapedSurrogatePairsAreOneCharacterAndALoneHalfRefusesTheList)
{
    const TestSigner signer;
    const auto good = signer.list (goodPayload());
    const auto payloadText = juce::JSON::toString (goodPayload(), true);
    const auto withNotes = [&] (const juce::String& escaped)
    { return payloadText.replace ("Brighter tails.", escaped); };
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    struct Case
    {
        const char* name;
        juce::String escaped;              // the notes as written in the list
        std::optional<juce::String> notes; // nothing: the list is refused
    };

    const std::vector<Case> cases{
        {"a pair", "\\ud83c\\udfb5", utf8 ("\xf0\x9f\x8e\xb5")},
        {"a pair in capitals", "\\uD83C\\uDFB5", utf8 ("\xf0\x9f\x8e\xb5")},
        {"pairs among text", "A\\ud83c\\udfb5B\\ud800\\udc00\\udbff\\udfff",
         utf8 ("A\xf0\x9f\x8e\xb5"
               "B\xf0\x90\x80\x80\xf4\x8f\xbf\xbf")},
        {"an escaped backslash before u", "\\\\ud800", "\\ud800"},
        {"the highest escape that is no half", "\\uffff\\ud7ff", utf8 ("\xef\xbf\xbf\xed\x9f\xbf")},
        {"a lone high half", "\\ud800", std::nullopt},
        {"a lone low half", "\\udc00", std::nullopt},
        {"a high half before text", "\\ud83cx", std::nullopt},
        {"two high halves", "\\ud83c\\ud83c", std::nullopt},
        {"the halves the wrong way round", "\\udfb5\\ud83c", std::nullopt},
        {"a high half before another escape", "\\ud83c\\n", std::nullopt},
    };

    for (const auto& c : cases)
    {
        // Each case replaces only the release notes, so any refusal comes from the escape alone.
        const auto opened = signer.open (signer.list (withNotes (c.escaped)));

        if (c.notes.has_value())
        {
            ASSERT_EQ (opened.refusal, Refusal::accepted) << c.name << ": " << opened.message;
            EXPECT_EQ (opened.manifest.products.at ("nimbrel").notes, *c.notes) << c.name;
        }
        else
        {
            // A signed list with a bad escape is badContent with the schema message, the same as
            // any payload that fails to parse.
            EXPECT_EQ (opened.refusal, Refusal::badContent) << c.name;
            EXPECT_EQ (opened.message, "unknown update list schema") << c.name;
        }
    }

    // A product key is joined the same way; a lone half anywhere in the reply refuses it.
    const auto keyed = signer.open (signer.list (payloadText.replace ("\"other\"", "\"other\\ud83c\\udfb5\"")));
    ASSERT_EQ (keyed.refusal, Refusal::accepted) << keyed.message;
    EXPECT_EQ (keyed.manifest.products.count (utf8 ("other\xf0\x9f\x8e\xb5")), 1u);

    // The same rule holds in the unsigned outer text: a pair is accepted and a lone low half
    // refuses the reply as not a manifest.
    EXPECT_EQ (openManifest ("{\"note\": \"\\ud83c\\udfb5\", " + good.substring (1), signer.publicKey, false).refusal,
               Refusal::accepted);
    EXPECT_EQ (openManifest ("{\"note\": \"\\udfb5\", " + good.substring (1), signer.publicKey, false).message,
               "not a Tollmere update manifest");
}

TEST (Evaluate, ComparesProductVersionPlatformAndOs)
{
    const TestSigner signer;
    const auto manifest = signer.open (goodPayload()).manifest;
    // Parses a version the cases know to be valid; a failed parse would leave the optional empty.
    const auto v = [] (const char* t) { return *Version::parse (t); };

    struct Case
    {
        const char* name;
        const char* product;
        const char* running;
        const char* platform;
        std::optional<Version> os;
        Verdict::Kind kind;
    };

    // The listed release is 1.2.0. Running "1.2" counts as equal, so there is no update even
    // without an installer; this shows the version is compared before the platform. With a newer
    // release, a missing platform gives noInstaller. An OS below min_os gives needsNewerOs, and an
    // unknown OS gives update. Product and platform keys are case-sensitive.
    const Case cases[] = {
        { "newer for Windows", "nimbrel", "1.0.0", "win-x64", {}, Verdict::Kind::update },
        { "newer, OS new enough", "nimbrel", "1.0.0", "mac-universal", v ("11.0"), Verdict::Kind::update },
        { "newer, OS unknown", "nimbrel", "1.0.0", "mac-universal", {}, Verdict::Kind::update },
        { "newer, OS too old", "nimbrel", "1.0.0", "mac-universal", v ("10.15.7"), Verdict::Kind::needsNewerOs },
        { "newer, no installer", "nimbrel", "1.0.0", "linux-x64", {}, Verdict::Kind::noInstaller },
        { "same version, no installer", "nimbrel", "1.2", "linux-x64", {}, Verdict::Kind::noUpdate },
        { "running newer", "nimbrel", "1.3", "win-x64", {}, Verdict::Kind::noUpdate },
        { "key differs in case", "Nimbrel", "1.0.0", "win-x64", {}, Verdict::Kind::productNotListed },
        { "platform differs in case", "nimbrel", "1.0.0", "Win-x64", {}, Verdict::Kind::noInstaller },
        { "unknown product", "gone", "1.0.0", "win-x64", {}, Verdict::Kind::productNotListed },
    };

    for (const auto& c : cases)
    {
        const auto verdict = evaluate (manifest, c.product, v (c.running), c.platform, c.os);
        EXPECT_EQ (verdict.kind, c.kind) << c.name;
        // current always carries the running version, whatever the verdict.
        EXPECT_EQ (verdict.current.toString(), v (c.running).toString()) << c.name;

        // release is left empty only when the product is not listed.
        if (c.kind == Verdict::Kind::productNotListed)
            EXPECT_TRUE (verdict.release.key.isEmpty()) << c.name;
        else
            EXPECT_EQ (verdict.release.key, c.product) << c.name;

        // An installer is filled in exactly when there is one to offer: for an update, or when a
        // newer OS is needed first.
        const auto hasInstaller = c.kind == Verdict::Kind::update || c.kind == Verdict::Kind::needsNewerOs;
        EXPECT_EQ (verdict.installer.url.isNotEmpty(), hasInstaller) << c.name;
    }
}

TEST (Platform, LinuxBuildHasItsKeyAndNoOsVersion)
{
   #if JUCE_LINUX
    EXPECT_EQ (thisPlatformKey(), "linux-x64");
    EXPECT_FALSE (thisOsVersion().has_value());
   #endif
}

} // namespace
} // namespace tollmere::update
