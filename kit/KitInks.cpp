/*
 * Hands out one function-local static Inks, built on first call.
 */
#include "kit/KitInks.h"

namespace corvelkit
{
const Inks& inks()
{
    static const Inks shared;
    return shared;
}
} // namespace corvelkit
