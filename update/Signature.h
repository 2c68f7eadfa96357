#pragma once

#include <cstddef>
#include <cstdint>

namespace tollmere::update
{

/** Checks an Ed25519 signature (RFC 8032) of a message; 0 when it verifies,
    −1 otherwise, also when the crypto library could not start. */
int ed25519Check (const uint8_t signature[64], const uint8_t publicKey[32],
                  const uint8_t* message, size_t messageSize);

} // namespace tollmere::update
