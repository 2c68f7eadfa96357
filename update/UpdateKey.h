/*
 * Turns the build's 64-digit hexadecimal key setting into the PublicKey bytes at compile time. The
 * static_assert rejects a badly formed setting before keyFromHex can read it.
 */
#pragma once

#include "update/Manifest.h"

#include <string_view>

#ifndef NIMBREL_UPDATE_PUBLIC_KEY
 #error "NIMBREL_UPDATE_PUBLIC_KEY (64 hexadecimal digits) is a build setting"
#endif

namespace tollmere::update
{

namespace core_detail
{
    // Returns −1 for any non-hex character, which isKeyHex treats as a rejection.
    constexpr int hexDigit (char c)
    {
        return c >= '0' && c <= '9' ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
             : -1;
    }

    constexpr bool isKeyHex (std::string_view hex)
    {
        if (hex.size() != 64)
            return false;

        for (const auto c : hex)
            if (hexDigit (c) < 0)
                return false;

        return true;
    }

    constexpr PublicKey keyFromHex (std::string_view hex)
    {
        PublicKey key {};

        // Each byte comes from two digits, high digit first: "a5" gives 10 × 16 + 5 = 165. It
        // reads hex[2 * i + 1], so it relies on the length that isKeyHex checks.
        for (size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<unsigned char> (hexDigit (hex[2 * i]) * 16 + hexDigit (hex[2 * i + 1]));

        return key;
    }
}

static_assert (core_detail::isKeyHex (NIMBREL_UPDATE_PUBLIC_KEY),
               "NIMBREL_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits");

/** The maker's Ed25519 public key; the update lists are signed with its private half. */
inline constexpr PublicKey kUpdatePublicKey = core_detail::keyFromHex (NIMBREL_UPDATE_PUBLIC_KEY);

} // namespace tollmere::update
