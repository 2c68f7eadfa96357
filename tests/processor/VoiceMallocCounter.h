#pragma once

#include <cstddef>

namespace nmbl::test
{

/** Counts calls of the C allocation functions (malloc, calloc, realloc,
    posix_memalign, aligned_alloc, memalign) on this thread while alive.
    Rubber Band and FFT libraries allocate through these, past operator new.
*/
class MallocCounter
{
public:
    MallocCounter();
    ~MallocCounter();

    std::size_t allocations() const;

    MallocCounter (const MallocCounter&) = delete;
    MallocCounter& operator= (const MallocCounter&) = delete;

private:
    std::size_t atStart;
    bool wasCounting;
};

} // namespace nmbl::test
