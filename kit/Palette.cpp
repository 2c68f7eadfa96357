/*
 * One immutable palette, constructed on first call with thread-safe static initialisation.
 */
#include "kit/Palette.h"

namespace corvel
{
const Palette& palette()
{
    static const Palette shared;
    return shared;
}
} // namespace corvel
