/*
 * Checks AllocationCounter against each way the program can take heap memory, and checks its
 * thread boundary and its lock counting. Each parameterised case makes exactly one allocation
 * while a counter is alive and expects a count of one, because frees are never counted. The thread
 * test passes an atomic step between two threads so that another thread's allocation happens
 * during the counter's life. It also nests a second counter to show that both counters see the
 * inner allocation.
 */
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// The no-allocation tests of the audio path prove something only while every
// way of taking memory is counted: C's functions, every operator new (which a
// sanitizer's runtime serves without malloc), JUCE's and the standard
// library's containers. Kept memory goes to a volatile place, so that the
// compiler cannot leave an allocation out.
namespace
{
void* volatile kept = nullptr;

struct Way
{
    const char* name;
    std::function<void()> allocate;
};

// GoogleTest finds this through argument-dependent lookup, so a failing case prints its name
// rather than the raw bytes of the struct.
void PrintTo (const Way& way, std::ostream* os)
{
    *os << way.name;
}

class EveryAllocation : public ::testing::TestWithParam<Way>
{
};

// The counter starts before allocate runs. A way that takes memory twice would read 2, and one
// that gets past the hooks would read 0.
TEST_P (EveryAllocation, IsCountedOnce)
{
    const nmbl::test::AllocationCounter counter;
    GetParam().allocate();
    EXPECT_EQ (counter.allocations(), 1u);
}

// Test names must be plain identifiers. The generator turns "new[]" into "new_array",
// "juce::HeapBlock" into "juce_HeapBlock" and "nothrow new" into "nothrow_new".
INSTANTIATE_TEST_SUITE_P (
    Counter, EveryAllocation,
    ::testing::Values (
        Way { "malloc", [] { kept = std::malloc (24); std::free (kept); } },
        Way { "calloc", [] { kept = std::calloc (3, 8); std::free (kept); } },
        Way { "realloc", [] { kept = std::realloc (nullptr, 40); std::free (kept); } },
        Way { "aligned_alloc", [] { kept = std::aligned_alloc (64, 128); std::free (kept); } },
        Way { "posix_memalign",
              []
              {
                  void* p = nullptr;
                  // posix_memalign reports through its return code, which is 0 on success, and
                  // hands the memory back through p.
                  EXPECT_EQ (posix_memalign (&p, 64, 128), 0);
                  kept = p;
                  std::free (p);
              } },
        Way { "new", [] { auto p = std::make_unique<double> (1.0); kept = p.get(); } },
        Way { "new[]", [] { auto p = std::make_unique<float[]> (7); kept = p.get(); } },
        Way { "nothrow new",
              []
              {
                  auto* p = new (std::nothrow) int (3);
                  kept = p;
                  delete p;
              } },
        Way { "aligned new",
              []
              {
                  auto* p = ::operator new (256, std::align_val_t (64));
                  kept = p;
                  ::operator delete (p, std::align_val_t (64));
              } },
        Way { "std::vector", [] { std::vector<float> v (100); kept = v.data(); } },
        Way { "juce::HeapBlock", [] { juce::HeapBlock<float> block (100); kept = block.get(); } },
        Way { "juce::String", [] { juce::String s ("a text longer than any small-string buffer"); kept = &s; } }),
    [] (const auto& test)
    { return juce::String (test.param.name).replace ("[]", "_array").replace ("::", "_").replace (" ", "_").toStdString(); });

TEST (Counter, SeesItsOwnThreadOnly)
{
    std::atomic<int> step { 0 };
    // Waits for step 1, which the main thread sets only once its counter exists. It then sets 2
    // after its own allocation, so that allocation falls inside the counter's life on another
    // thread.
    std::thread other ([&]
                       {
                           while (step.load() != 1)
                               std::this_thread::yield();
                           kept = std::make_unique<int> (1).get();
                           step = 2;
                       });

    std::size_t seen = 0, nested = 0;
    {
        const nmbl::test::AllocationCounter counter;
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        {
            // The inner counter saves and restores the thread's counting flag. Both counters
            // subtract from the same thread-local total, so the allocation below counts in each.
            const nmbl::test::AllocationCounter inner;
            kept = std::make_unique<int> (2).get();
            nested = inner.allocations();
        }
        seen = counter.allocations();
    }
    other.join();

    EXPECT_EQ (nested, 1u);
    EXPECT_EQ (seen, 1u) << "the other thread's allocation is not counted here, the inner counter's is";
}

TEST (Counter, CountsLocks)
{
    const nmbl::test::AllocationCounter counter;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    juce::CriticalSection section;
    {
        const juce::ScopedLock lock (section);
    }
    // The test expects the std::mutex lock and the ScopedLock to each reach one counted lock
    // function. Unlocking is not counted, and neither lock object takes heap memory.
    EXPECT_EQ (counter.locks(), 2u);
    EXPECT_EQ (counter.allocations(), 0u);
}
} // namespace
