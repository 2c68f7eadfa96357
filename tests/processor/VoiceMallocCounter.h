#pragma once

#include "tests/support/AllocationCounter.h"

#include <cstddef>

namespace nmbl::test
{

/** Counts C allocations (malloc, calloc, realloc, the aligned forms) on this
    thread while alive. Rubber Band and FFT libraries allocate through these,
    past operator new; the shared counter sees them all.
*/
class MallocCounter
{
public:
    std::size_t allocations() const { return counter.allocations(); }

private:
    AllocationCounter counter;
};

} // namespace nmbl::test
