/*
 * Keeps a name-to-factory map, filled once on first use by registerAll, and builds effects by name
 * with a seed hashed from the caller's key. Lookup and registration share one mutex. RandomScope
 * points the calling thread's rand() at a given Random until the scope ends.
 */
#include "processor/effects/Effect.h"

#include <map>
#include <mutex>

namespace tollmere::effects
{
namespace
{
std::map<std::string, detail::Factory>& registry()
{
    static std::map<std::string, detail::Factory> all;
    return all;
}

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

void ensureRegistered()
{
    static std::once_flag once;
    std::call_once (once, [] { detail::registerAll(); });
}
} // namespace

namespace detail
{
namespace
{
// One pointer per thread, so a scope on one thread never changes what rand() draws from on
// another.
thread_local Random* current = nullptr;
} // namespace
} // namespace detail

std::uint64_t seedFor (std::string_view name, const SeedKey& key)
{
    auto hash = std::uint64_t{0xcbf29ce484222325ull};
    const auto add = [&hash] (unsigned char byte)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };

    for (const auto c : key.productKey)
        add (static_cast<unsigned char> (c));
    add (0);
    for (const auto c : key.role)
        add (static_cast<unsigned char> (c));
    add (0);
    for (const auto c : name)
        add (static_cast<unsigned char> (c));

    return hash;
}

std::unique_ptr<Effect> create (const std::string& name, const SeedKey& key)
{
    // Runs before the lock is taken, because registerAll reaches registerEffect, which locks the
    // same non-recursive mutex.
    ensureRegistered();

    detail::Factory factory;
    {
        const std::lock_guard guard (registryLock());
        const auto found = registry().find (name);
        if (found == registry().end())
            return {};
        // The copy lets the factory run after the lock is released, so a factory that calls back
        // into the registry does not block on it.
        factory = found->second;
    }

    return factory (seedFor (name, key));
}

std::vector<std::string> available()
{
    ensureRegistered();

    const std::lock_guard guard (registryLock());
    std::vector<std::string> names;
    // std::map iterates in key order, so the names come back sorted, not in registration order.
    for (const auto& entry : registry())
        names.push_back (entry.first);
    return names;
}

namespace detail
{
bool registerEffect (const char* name, Factory factory)
{
    const std::lock_guard guard (registryLock());
    registry()[name] = std::move (factory);
    return true;
}

Random::Random (std::uint64_t seed)
{
    reseed (seed);
}

void Random::reseed (std::uint64_t seed)
{
    // Folds both halves into 32 bits: seed 0x0000000100000002 gives 1 ^ 2 = 3.
    generator.seed (static_cast<std::uint32_t> ((seed >> 32) ^ seed));
}

int Random::next()
{
    return static_cast<int> (generator() & 0x7fffu);
}

// Saves the thread's current generator for the destructor to restore, so scopes must end in
// reverse order of creation.
RandomScope::RandomScope (Random& random)
    : previous (current)
{
    current = &random;
}
RandomScope::~RandomScope()
{
    current = previous;
}

int rand()
{
    if (current != nullptr)
        return current->next();

    thread_local Random outside{0};
    return outside.next();
}
} // namespace detail

} // namespace tollmere::effects
