#include "update/Signature.h"

#include <sodium.h>

namespace tollmere::update
{

int ed25519Check (const uint8_t signature[64], const uint8_t publicKey[32],
                  const uint8_t* message, size_t messageSize)
{
    // sodium_init is safe to repeat, but a failed start must never read as "valid".
    static const bool ready = sodium_init() >= 0;

    if (! ready || signature == nullptr || publicKey == nullptr || (message == nullptr && messageSize > 0))
        return -1;

    // libsodium also refuses small-order keys and non-canonical signatures,
    // which only ever narrows what verifies.
    return crypto_sign_verify_detached (signature, message, (unsigned long long) messageSize, publicKey) == 0 ? 0 : -1;
}

} // namespace tollmere::update
