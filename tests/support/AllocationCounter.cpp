#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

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

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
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
// libc's, so every allocation counts (operator new, JUCE's HeapBlock and C
// libraries all end up here) and glibc's allocator still does the work.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_memalign (alignment, size))
    {
        *result = p;
        return 0;
    }
    return ENOMEM;
}
}

// Interposed lock entry points: the executable's definitions win over libc's.
extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noteLock();
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    noteLock();
    return real (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    noteLock();
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    noteLock();
    return real (l);
}

int sem_wait (sem_t* s)
{
    static const auto real = next<int (*) (sem_t*)> ("sem_wait");
    noteLock();
    return real (s);
}
}
