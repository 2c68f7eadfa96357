/*
 * Replaces the C allocation functions so that each call bumps a per-thread count while a
 * MallocCounter lives on that thread. Each one then forwards to glibc's own entry point, and free
 * passes through uncounted.
 */
#include "tests/processor/VoiceMallocCounter.h"

#include <cerrno>
#include <cstdint>

// glibc's own entry points, which the definitions below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Thread-local, so allocations on other threads never reach this thread's count.
thread_local bool counting = false;
thread_local std::size_t count = 0;

inline void note() noexcept
{
    if (counting)
        ++count;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        __libc_free (p);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        // Reports ENOMEM through the return value.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }
}

namespace nmbl::test
{
// Saves the current count and flag so that a nested counter restores the outer one's state.
MallocCounter::MallocCounter()
    : atStart (count)
    , wasCounting (counting)
{
    counting = true;
}
MallocCounter::~MallocCounter()
{
    counting = wasCounting;
}
std::size_t MallocCounter::allocations() const
{
    // Counts only the allocations made since this counter was constructed.
    return count - atStart;
}
} // namespace nmbl::test
