/*
 * Tests the effect registry and the Skyvault3 tank. The registry derives each instance's seed from
 * an effect name and a two-field key, and a thread-local RandomScope decides which generator a
 * constructor draws from. The tank tests build instances through seededTank so that construction
 * is reproducible. They drive audio through processReplacing or processDoubleReplacing and then
 * read internal state through lineLengths, modulationPhase, modulationRate and noiseState. The
 * factory-replacement test re-registers the real effect, and later tests in the same process rely
 * on that restore.
 */
#include "processor/effects/Effect.h"
#include "processor/effects/Skyvault3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace fx = tollmere::effects;
using fx::fx_Skyvault3::Skyvault3;

namespace
{
// Most tests use this key. seedFor mixes both fields with the effect name, so editing either field
// changes every seed-dependent expectation below.
const fx::SeedKey tankKey{"Nimbrel", "tank"};

// Bypasses create and seeds construction directly. The scope is a named local so that it is still
// active while make_unique runs the constructor; it ends only after the return.
std::unique_ptr<Skyvault3> seededTank (std::uint64_t seed)
{
    fx::detail::Random random (seed);
    const fx::detail::RandomScope scope (random);
    return std::make_unique<Skyvault3>();
}

/** Runs the effect over a stereo impulse followed by silence and returns the left output. */
std::vector<float> impulseResponse (fx::Effect& effect, int numSamples)
{
    // Both channels get a unit impulse at sample 0 and zeros after it.
    std::vector<float> left ((size_t) numSamples), right ((size_t) numSamples);
    left[0] = right[0] = 1.0f;
    float* channels[]{left.data(), right.data()};

    // Processes in place in 32-sample blocks with a shorter last block. For example, 100 samples
    // run as 32, 32, 32 and then 4.
    for (int start = 0; start < numSamples; start += 32)
    {
        float* block[]{channels[0] + start, channels[1] + start};
        effect.process (block, block, std::min (32, numSamples - start));
    }
    return left;
}

// Sums squares over the half-open range [from, to). There is no bounds check, so to must not
// exceed x.size().
double energy (const std::vector<double>& x, size_t from, size_t to)
{
    auto sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += x[i] * x[i];
    return sum;
}
} // namespace

TEST (TankRegistry, SeedIsFnv1aOfProductRoleAndName)
{
    // FNV-1a 64 over "Nimbrel\0tank\0Skyvault3" (22 bytes), computed independently.
    EXPECT_EQ (fx::seedFor ("Skyvault3", tankKey), 0x11b556fa3b60e566ull);

    // Empty fields still contribute their separator byte.
    EXPECT_NE (fx::seedFor ("Skyvault3", {"", "tank"}), fx::seedFor ("Skyvault3", {"tank", ""}));
    // create hands the derived seed to the instance, so seed() matches seedFor for the same name
    // and key.
    EXPECT_EQ (fx::create ("Skyvault3", tankKey)->seed(), fx::seedFor ("Skyvault3", tankKey));
}

TEST (TankRegistry, KnowsOnlySkyvault3)
{
    EXPECT_EQ (fx::available(), std::vector<std::string>{"Skyvault3"});
    // An unknown name gives a null pointer rather than an exception.
    EXPECT_EQ (fx::create ("Nope", tankKey), nullptr);

    const auto tank = fx::create ("Skyvault3", tankKey);
    ASSERT_NE (tank, nullptr);
    EXPECT_EQ (tank->name(), "Skyvault3");
    EXPECT_EQ (tank->numParameters(), 6);
    EXPECT_EQ (tank->parameterName (1), "Brightns");
    tank->setParameter (2, 0.35f);
    // The display shows the stored value to two decimals here.
    EXPECT_EQ (tank->parameterDisplay (2), "0.35");
}

TEST (TankRegistry, RandomScopesNestAndOutsideDrawsAreSeededWithZero)
{
    // zero is a fresh seed-0 generator, so its first draw is the reference for a thread with no
    // active scope.
    fx::detail::Random zero (0), a (1), b (2);
    const auto firstOutside = zero.next();

    // A new thread has no scope and has not drawn anything yet, so its first rand() must equal the
    // first seed-0 value.
    std::thread ([&] { EXPECT_EQ (fx::detail::rand(), firstOutside); }).join();

    fx::detail::Random expectA (1), expectB (2);
    const fx::detail::RandomScope outer (a);
    EXPECT_EQ (fx::detail::rand(), expectA.next());
    {
        // Scopes stack. While inner lives, draws come from b; afterwards they resume from a where
        // it stopped, so the next draw is a's second value.
        const fx::detail::RandomScope inner (b);
        EXPECT_EQ (fx::detail::rand(), expectB.next());
    }
    EXPECT_EQ (fx::detail::rand(), expectA.next());
}

TEST (TankRegistry, SameSeedSameOutputBeforeAndAfterReset)
{
    auto one = fx::create ("Skyvault3", tankKey);
    auto two = fx::create ("Skyvault3", tankKey);
    // Only the role differs, which gives a different seed and so a different response.
    auto other = fx::create ("Skyvault3", {"Nimbrel", "other"});

    for (auto* t : {one.get(), two.get(), other.get()})
    {
        t->setSampleRate (48000.0);
        t->setParameter (0, 0.8f);
        t->setParameter (2, 0.35f);
    }

    // One second at 48 kHz, compared sample for sample.
    const auto first = impulseResponse (*one, 48000);
    EXPECT_EQ (first, impulseResponse (*two, 48000));
    EXPECT_NE (first, impulseResponse (*other, 48000));

    // reset must keep parameter values and rebuild the same seeded state, so the response after it
    // is identical to the first one.
    one->reset();
    EXPECT_EQ (one->getParameter (0), 0.8f);
    EXPECT_EQ (first, impulseResponse (*one, 48000));
}

TEST (Tank, LineLengthsFollowBigness)
{
    const auto lengthsAt = [] (float bigness)
    {
        auto tank = seededTank (1);
        // Parameter 4 is Bigness. A single processed sample comes before lineLengths is read,
        // because the test relies on processing to apply the new value.
        tank->setParameter (4, bigness);
        float l[1]{}, r[1]{};
        float* io[]{l, r};
        tank->processReplacing (io, io, 1);
        return tank->lineLengths();
    };

    using L = std::array<int, 12>;
    EXPECT_EQ (lengthsAt (1.0f), (L{6371, 3409, 1606, 618, 8977, 5439, 2156, 862, 14225, 7885, 4243, 2986}));
    EXPECT_EQ (lengthsAt (0.128f), (L{1112, 595, 280, 108, 1567, 949, 376, 150, 2484, 1377, 740, 521}));

    // Stored as given, but the lines never see more than Bigness 1 (or less than 0).
    EXPECT_EQ (lengthsAt (7.0f), lengthsAt (1.0f));
    EXPECT_EQ (lengthsAt (-3.0f), lengthsAt (0.0f));
    // NaN must land on the same lengths as 0.
    EXPECT_EQ (lengthsAt (std::nanf ("")), lengthsAt (0.0f));
}

TEST (Tank, ReplaceZeroCirculatesAtLoopGainOne)
{
    // A short tank filled at Replace 1; then held at Replace 0 or left to decay at Replace 1.
    const auto run = [] (float holdReplace)
    {
        // Parameter 0 is Replace and parameter 2 is Detune; Detune 0 keeps the modulation still,
        // so the test compares pure loop gain.
        auto tank = seededTank (7);
        tank->setSampleRate (48000.0f);
        tank->setParameter (0, 1.0f);
        tank->setParameter (2, 0.0f);
        tank->setParameter (4, 0.128f);

        // Seven seconds at 48 kHz. Only the first 2000 samples carry a half-amplitude sine, and
        // the rest is silence.
        std::vector<double> left (48000 * 7), right (left.size());
        for (size_t i = 0; i < 2000; ++i)
            left[i] = right[i] = std::sin ((double) i * 0.05) * 0.5;

        double* head[]{left.data(), right.data()};
        // The first 4800 samples (0.1 s) fill the tank at Replace 1. The remaining 331200 samples
        // run at the held Replace value.
        tank->processDoubleReplacing (head, head, 4800);
        tank->setParameter (0, holdReplace);
        double* rest[]{left.data() + 4800, right.data() + 4800};
        tank->processDoubleReplacing (rest, rest, (std::int32_t) left.size() - 4800);
        return left;
    };

    const auto held = run (0.0f);
    const auto early = energy (held, 48000, 96000);
    ASSERT_GT (early, 1.0);
    // Compares seconds 6–7 with seconds 1–2. Staying within ±0.5 dB shows that Replace 0 neither
    // adds nor loses energy in the loop.
    EXPECT_NEAR (10.0 * std::log10 (energy (held, 288000, 336000) / early), 0.0, 0.5);

    const auto decayed = run (1.0f);
    // A ratio of 1e-6 is −60 dB, so at Replace 1 the third second must sit that far below the
    // first.
    EXPECT_LT (energy (decayed, 96000, 144000), energy (decayed, 0, 48000) * 1e-6);
}

TEST (Tank, DetuneZeroHoldsTheModulationStill)
{
    auto tank = seededTank (3);
    tank->setParameter (2, 0.0f);
    std::vector<float> l (4096, 0.1f), r (4096, 0.1f);
    float* io[]{l.data(), r.data()};
    tank->processReplacing (io, io, 4096);
    // Exact equality checks that 4096 samples at Detune 0 leave both values where construction put
    // them.
    EXPECT_EQ (tank->modulationPhase(), 3.0);
    EXPECT_EQ (tank->modulationRate(), 429496.7295);

    // At Detune 0.35 the first sample wraps the phase and draws a rate from the noise.
    auto moving = seededTank (3);
    moving->setParameter (2, 0.35f);
    moving->processReplacing (io, io, 1);
    // At nonzero Detune the phase has wrapped to 0 after one sample, and the new rate must fall
    // within these bounds.
    EXPECT_EQ (moving->modulationPhase(), 0.0);
    EXPECT_GE (moving->modulationRate(), 0.4294967295);
    EXPECT_LE (moving->modulationRate(), 0.695);
}

TEST (Tank, SilenceIsReplacedByTheNoiseFloor)
{
    auto tank = seededTank (11);
    tank->setParameter (5, 0.0f); // dry only: the output is the replaced input
    auto state = tank->noiseState (0);
    // Channel 0's noise state read before processing. The loop below advances it in step with the
    // tank.
    ASSERT_GE (state, 16386u);

    std::vector<double> l (64, 0.0), r (64, 0.0);
    double* io[]{l.data(), r.data()};
    tank->processDoubleReplacing (io, io, 64);

    // Each output sample is the current state times 1.18e-17, taken before the state advances by
    // one xorshift step (13, 17, 5).
    for (size_t i = 0; i < l.size(); ++i)
    {
        EXPECT_EQ (l[i], state * 1.18e-17) << i;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
    }
    // The state after 64 samples must match, which shows exactly one step per sample on channel 0.
    EXPECT_EQ (tank->noiseState (0), state);
}

TEST (TankRegistry, ASecondFactoryUnderANameReplacesTheFirst)
{
    // A stub effect that only keeps the seed its factory receives, so the test can see what create
    // passes on.
    struct Marked : fx::Effect
    {
        explicit Marked (std::uint64_t s)
            : seedValue (s)
        {
        }
        std::string name() const override { return "marked"; }
        std::uint64_t seed() const override { return seedValue; }
        void setSampleRate (double) override {}
        int numParameters() const override { return 0; }
        void setParameter (int, float) override {}
        float getParameter (int) const override { return 0.0f; }
        std::string parameterName (int) const override { return {}; }
        std::string parameterDisplay (int) const override { return {}; }
        void process (const float* const*, float* const*, int) override {}
        void process (const double* const*, double* const*, int) override {}
        void reset() override {}
        std::uint64_t seedValue;
    };

    ASSERT_EQ (fx::available(), std::vector<std::string>{"Skyvault3"});
    // registerEffect reports true when it replaces a factory already held under that name.
    EXPECT_TRUE (
        fx::detail::registerEffect ("Skyvault3", [] (std::uint64_t s) { return std::make_unique<Marked> (s); }));

    const auto replaced = fx::create ("Skyvault3", tankKey);
    // Re-registers before any ASSERT below. A failing ASSERT returns early and would otherwise
    // leave the stub registered for later tests.
    fx::register_Skyvault3(); // put the real one back for the rest of the process

    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (replaced->name(), "marked");
    // The replacement factory still gets seedFor of the name and key.
    EXPECT_EQ (replaced->seed(), fx::seedFor ("Skyvault3", tankKey));
    // Replacing does not add a second entry under the same name.
    EXPECT_EQ (fx::available(), std::vector<std::string>{"Skyvault3"});
    EXPECT_EQ (fx::create ("Skyvault3", tankKey)->name(), "Skyvault3");
}

TEST (Tank, FullyWetLetsNoDryThrough)
{
    // The lines read nothing for their first few hundred steps, so what comes out
    // before then can only be dry signal (and the noise floor).
    auto tank = seededTank (5);
    // Parameter 5 is the wet amount. The 1e-6 tolerance below leaves room only for the noise
    // floor.
    tank->setParameter (5, 1.0f);
    std::vector<float> l (256, 0.5f), r (256, -0.5f);
    float* io[]{l.data(), r.data()};
    tank->processReplacing (io, io, 256);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_LT (std::abs (l[i]), 1e-6f) << i;
        ASSERT_LT (std::abs (r[i]), 1e-6f) << i;
    }

    // Only a sliver of wet short of 1 lets the dry signal back in.
    auto mixed = seededTank (5);
    mixed->setParameter (5, 0.5f);
    std::vector<float> ml (256, 0.5f), mr (256, -0.5f);
    float* mio[]{ml.data(), mr.data()};
    mixed->processReplacing (mio, mio, 256);
    // Sample 10 comes before the lines produce anything, so it is pure dry: 0.5 × (1 − 0.5)³ =
    // 0.0625.
    EXPECT_NEAR (ml[10], 0.5f * 0.125f, 1e-6f); // 1 − wet = (1 − 0.5)³
}
