#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

// This file is compiled without sanitizer instrumentation: its hooks run before
// a sanitizer's runtime has started, and inside the runtime's own allocations.

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t lockCount = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

void noteLock() noexcept
{
    if (counting)
        ++lockCount;
}

// The definition after this executable's: glibc's, or that of a sanitizer's
// runtime, which replaces glibc's allocator and intercepts its locks.
template <typename Fn>
Fn next (std::atomic<Fn>& slot, const char* name) noexcept
{
    auto fn = slot.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_release);
    }
    return fn;
}
} // namespace

namespace nmbl::test
{
AllocationCounter::AllocationCounter()
    : allocationsAtStart (allocationCount), locksAtStart (lockCount), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
}

std::size_t AllocationCounter::allocations() const { return allocationCount - allocationsAtStart; }
std::size_t AllocationCounter::locks() const { return lockCount - locksAtStart; }
} // namespace nmbl::test

// Interposed allocation entry points: the executable's definitions win over
// every library's, so every allocation counts (operator new, JUCE's HeapBlock
// and C libraries all end up here), and the allocator they pass the call on to
// still does the work. Freeing is left to that allocator alone.
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t)> real { nullptr };
    return next (real, "malloc") (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, std::size_t)> real { nullptr };
    return next (real, "calloc") (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (void*, std::size_t)> real { nullptr };
    return next (real, "realloc") (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, std::size_t)> real { nullptr };
    return next (real, "memalign") (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, std::size_t)> real { nullptr };
    return next (real, "aligned_alloc") (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    static std::atomic<int (*) (void**, std::size_t, std::size_t)> real { nullptr };
    return next (real, "posix_memalign") (result, alignment, size);
}
}

#if NMBL_SANITIZER_ALLOCATOR
// A sanitizer's operator new takes its memory straight from the sanitizer's
// allocator, never through malloc: count it here and pass it on. Deleting is
// left to the sanitizer, which then still checks that the two match.
void* operator new (std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t)> real { nullptr };
    return next (real, "_Znwm") (size);
}

void* operator new[] (std::size_t size)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t)> real { nullptr };
    return next (real, "_Znam") (size);
}

void* operator new (std::size_t size, const std::nothrow_t& tag) noexcept
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, const std::nothrow_t&)> real { nullptr };
    return next (real, "_ZnwmRKSt9nothrow_t") (size, tag);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, const std::nothrow_t&)> real { nullptr };
    return next (real, "_ZnamRKSt9nothrow_t") (size, tag);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, std::align_val_t)> real { nullptr };
    return next (real, "_ZnwmSt11align_val_t") (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    static std::atomic<void* (*) (std::size_t, std::align_val_t)> real { nullptr };
    return next (real, "_ZnamSt11align_val_t") (size, alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    noteAllocation();
    using Fn = void* (*) (std::size_t, std::align_val_t, const std::nothrow_t&);
    static std::atomic<Fn> real { nullptr };
    return next (real, "_ZnwmSt11align_val_tRKSt9nothrow_t") (size, alignment, tag);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    noteAllocation();
    using Fn = void* (*) (std::size_t, std::align_val_t, const std::nothrow_t&);
    static std::atomic<Fn> real { nullptr };
    return next (real, "_ZnamSt11align_val_tRKSt9nothrow_t") (size, alignment, tag);
}
#endif

// Interposed lock entry points: the executable's definitions win over libc's
// (and pass the call on to a sanitizer's interceptor when there is one).
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    static std::atomic<int (*) (pthread_mutex_t*)> real { nullptr };
    return next (real, "pthread_mutex_lock") (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    static std::atomic<int (*) (pthread_mutex_t*)> real { nullptr };
    return next (real, "pthread_mutex_trylock") (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    static std::atomic<int (*) (pthread_rwlock_t*)> real { nullptr };
    return next (real, "pthread_rwlock_rdlock") (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    static std::atomic<int (*) (pthread_rwlock_t*)> real { nullptr };
    return next (real, "pthread_rwlock_wrlock") (l);
}

int sem_wait (sem_t* s)
{
    noteLock();
    static std::atomic<int (*) (sem_t*)> real { nullptr };
    return next (real, "sem_wait") (s);
}
}
