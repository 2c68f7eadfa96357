#pragma once

#include "update/Version.h"

#include <array>
#include <map>
#include <optional>

namespace tollmere::update
{

/** One downloadable installer. */
struct Installer
{
    juce::String url;
    juce::int64 size = 0;
    juce::String sha256;
    juce::String minOs;
};

/** One product's newest release. */
struct Release
{
    juce::String key;
    juce::String name;
    juce::String notes;
    juce::String page;
    Version version;
    std::map<juce::String, Installer> platforms;
};

/** An accepted update list. */
struct Manifest
{
    juce::String issued;
    juce::StringArray allowedHosts;
    std::map<juce::String, Release> products;
};

enum class Refusal
{
    accepted = 0,
    notAnUpdateList = 1,
    notSigned = 2,
    badSignature = 3,
    badContent = 4
};

/** The result of opening an update list. */
struct Opened
{
    Refusal refusal = Refusal::accepted;
    juce::String message;
    Manifest manifest;
};

/** What the update list means for this product, version, platform and OS. */
struct Verdict
{
    enum class Kind
    {
        noUpdate = 0,
        update = 1,
        productNotListed = 2,
        noInstaller = 3,
        needsNewerOs = 4
    };

    Kind kind = Kind::productNotListed;
    Version current;
    Release release;
    Installer installer;
};

using PublicKey = std::array<unsigned char, 32>;

/** The format string that opens every signed message. */
inline constexpr const char* kManifestFormat = "tolm-update-manifest/1";

/** Verifies the list's signature and every rule of its content; refuses the
    whole list on the first failure. */
Opened openManifest (const juce::String& text, const PublicKey& publicKey, bool allowLocalHttp);

/** The same for the list's bytes as they arrived: bytes that are not
    well-formed UTF-8 are not an update list. */
Opened openManifest (const juce::MemoryBlock& bytes, const PublicKey& publicKey, bool allowLocalHttp);

/** Compares an accepted list with this product and the machine it runs on. */
Verdict evaluate (const Manifest& manifest, const juce::String& productKey, const Version& current,
                  const juce::String& platformKey, const std::optional<Version>& osVersion);

/** The operating system's version; empty when unknown. */
std::optional<Version> thisOsVersion();

/** The platform key under which the update list names this build's installer. */
juce::String thisPlatformKey();

namespace core_detail
{
    Opened refuse (Refusal refusal, const juce::String& message);

    /** Exactly 64 characters of "0123456789abcdef". */
    bool isHex64 (const juce::String& text);

    /** The signed content's rules, applied to the decoded payload bytes. */
    Opened readPayload (const juce::MemoryBlock& payload, bool allowLocalHttp);

    /** JSON parsing for text from anywhere. The text is first read the way
        JUCE's parser reads it and refused where that reading is not
        unambiguous or where the parser is dangerous: broken UTF-8, nesting
        deeper than kMaxJsonDepth (the parser recurses once per level), more
        than kMaxJsonMembers object members (each costs a search through its
        object and through JUCE's pool of names), numbers whose digits
        overflow the parser's 64-bit integer or its exponent, and a \u escape
        of half a surrogate pair without its other half. An escaped pair
        becomes the one character it stands for. Void when refused or
        invalid. */
    juce::var parseJson (const juce::String& text);

    /** Deepest nesting that parseJson lets through. */
    inline constexpr int kMaxJsonDepth = 32;

    /** Most object members, all objects together, that parseJson lets through. */
    inline constexpr int kMaxJsonMembers = 8192;
}

} // namespace tollmere::update
