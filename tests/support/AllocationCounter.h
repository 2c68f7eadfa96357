#pragma once

#include <cstddef>

namespace nmbl::test
{

/** Counts heap allocations and mutex locks made by the calling thread while
    an instance is alive. The hooks interpose the C allocation functions (which
    operator new uses too; a sanitizer's operator new, which does not, is
    interposed as well) and pthread's lock functions, so they see JUCE's, the
    standard library's and every other library's use on this thread, in every
    build configuration.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since construction. */
    std::size_t allocations() const;

    /** Mutex, read-write-lock and semaphore waits on this thread since construction. */
    std::size_t locks() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t allocationsAtStart, locksAtStart;
    bool wasCounting;
};

} // namespace nmbl::test
