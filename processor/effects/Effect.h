#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tollmere::effects
{

/** Who asks for an effect; it fixes the instance's random seed. */
struct SeedKey
{
    std::string productKey;
    std::string role;
};

/** One effect of the collection: stereo in, stereo out, parameters 0 … 1 by index. */
class Effect
{
public:
    virtual ~Effect() = default;

    virtual std::string name() const = 0;
    virtual std::uint64_t seed() const = 0;
    virtual void setSampleRate (double rate) = 0;
    virtual int numParameters() const = 0;
    virtual void setParameter (int index, float value) = 0;
    virtual float getParameter (int index) const = 0;
    virtual std::string parameterName (int index) const = 0;
    virtual std::string parameterDisplay (int index) const = 0;

    /** Two channels in, two out; input and output may be the same buffers. */
    virtual void process (const float* const* inputs, float* const* outputs, int numSamples) = 0;
    virtual void process (const double* const* inputs, double* const* outputs, int numSamples) = 0;

    /** Back to a fresh instance with the same seed, sample rate and parameters. */
    virtual void reset() = 0;
};

/** 64-bit FNV-1a of productKey, 0, role, 0, name. */
std::uint64_t seedFor (std::string_view name, const SeedKey& key);

/** A new instance of the named effect, or nullptr when no effect has that name. */
std::unique_ptr<Effect> create (const std::string& name, const SeedKey& key);

/** The registered names in order. */
std::vector<std::string> available();

namespace detail
{
using Factory = std::function<std::unique_ptr<Effect> (std::uint64_t seed)>;

/** Stores the factory under the name, replacing any earlier one. */
bool registerEffect (const char* name, Factory factory);

/** Registers every effect of the collection. */
void registerAll();

/** A 32-bit Mersenne Twister seeded from a 64-bit seed, drawing 0 … 32767. */
class Random
{
public:
    explicit Random (std::uint64_t seed);
    void reseed (std::uint64_t seed);
    int next();

private:
    std::mt19937 generator;
};

/** Makes a generator the calling thread's source for rand() while it lives. Scopes nest. */
class RandomScope
{
public:
    explicit RandomScope (Random& random);
    ~RandomScope();

    RandomScope (const RandomScope&) = delete;
    RandomScope& operator= (const RandomScope&) = delete;

private:
    Random* previous;
};

/** 0 … 32767 from the thread's current generator, or from a per-thread one seeded with 0. */
int rand();
} // namespace detail

} // namespace tollmere::effects
