/*
 * Implements the Skyvault3 feedback delay network and adapts it to the registry's Effect
 * interface. Each processing call turns the six stored parameters and the sample rate into
 * coefficients and line lengths. It then runs every sample through a modulated pre-delay and a
 * low-pass and accumulates it toward an internal tick. On each tick the network's three stages of
 * four lines run once, the last stage feeding the other channel. Between ticks the output is
 * interpolated from the last three tick results, low-passed and mixed with the dry input. Hosted
 * builds the algorithm inside a RandomScope, because its constructor draws both noise states from
 * detail::rand.
 */
#include "processor/effects/Skyvault3.h"

#include "processor/effects/Effect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tollmere::effects::fx_Skyvault3
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// Parameters are stored as given; what reaches the lines is held to 0 … 1 (NaN as 0),
// so a stray value can never index past a line.
double unit (float value)
{
    return value > 0.0f ? (value < 1.0f ? (double) value : 1.0) : 0.0;
}

// Negates a 0 … 32767 draw as unsigned, so a draw d above 0 gives 2^32 − d (d = 5 gives
// 4294967291); only a draw of 0 leaves the state at 0 and draws again.
std::uint32_t drawNoiseState()
{
    std::uint32_t state = 0;
    while (state < 16386)
        state = 0u - static_cast<std::uint32_t> (detail::rand());
    return state;
}

// One xorshift step; it maps a nonzero state to a nonzero one, which is why the drawn states must
// not be 0.
void advanceNoise (std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
}

// strncpy writes no terminator when text has limit or more characters, so one goes at
// destination[limit]; the destination needs limit + 1 chars, as programName[25] has for limit 24.
void copyText (char* destination, const char* text, size_t limit)
{
    std::strncpy (destination, text, limit);
    destination[limit] = 0;
}

constexpr std::array<int, Skyvault3::kNumLines> lineOffsets()
{
    std::array<int, Skyvault3::kNumLines> offsets{};
    auto total = 0;
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        offsets[i] = total;
        total += Skyvault3::kCapacities[i];
    }
    return offsets;
}

constexpr auto kOffsets = lineOffsets();

constexpr const char* kNames[Skyvault3::kNumParameters]{"Replace", "Brightns", "Detune", "Derez", "Bigness", "Dry/Wet"};
constexpr const char* kCapabilities[]{"plugAsChannelInsert", "plugAsSend", "x2in2out"};
} // namespace

// The capacities must add up to the size of Channel::lines, so the twelve lines fill it exactly.
static_assert (Skyvault3::kCapacities[0] + Skyvault3::kCapacities[1] + Skyvault3::kCapacities[2] +
                   Skyvault3::kCapacities[3] + Skyvault3::kCapacities[4] + Skyvault3::kCapacities[5] +
                   Skyvault3::kCapacities[6] + Skyvault3::kCapacities[7] + Skyvault3::kCapacities[8] +
                   Skyvault3::kCapacities[9] + Skyvault3::kCapacities[10] + Skyvault3::kCapacities[11] ==
               62920);

Skyvault3::Skyvault3 (void* hostCallback)
    : AudioEffectX (hostCallback, 1, kNumParameters)
{
    counters.fill (1);
    // Drawn from whatever source detail::rand uses on the constructing thread.
    noise[0] = drawNoiseState();
    noise[1] = drawNoiseState();
    copyText (programName, "Default", 24);
}

Skyvault3::~Skyvault3() = default;

Skyvault3::Coefficients Skyvault3::prepareCall()
{
    // 1.0 at 44100 Hz, about 1.088 at 48000 Hz.
    const auto overallScale = (double) getSampleRate() / 44100.0;
    const auto a = unit (params[0]), b = unit (params[1]), c = unit (params[2]);
    const auto d = unit (params[3]), e = unit (params[4]), f = unit (params[5]);

    Coefficients k;
    // Replace 0 gives regen 0.125 and attenuate 0; Replace 1 gives 0.0625 and 0.6665; the default
    // 0.5 gives 0.09375 and about 0.333.
    k.regen = 0.0625 + (1.0 - a) * 0.0625;
    k.attenuate = (1.0 - k.regen / 0.125) * 1.333;
    // (b + 0.00001) squared: Brightns 0.5 at 44100 Hz gives about 0.25001, and higher rates give a
    // smaller coefficient.
    k.lowpass = std::pow (b - 1.0 + 1.00001, 2.0) / std::sqrt (overallScale);
    k.drift = c * c * c * 0.001;

    // The step is the reciprocal of a whole number: Derez 0.3 at 44100 Hz gives 1 / 3.33,
    // truncated to 1 / 3; the clamp keeps it between 1 / 2000 and 1.
    auto derez = std::clamp (d / overallScale, 0.0005, 1.0);
    k.derez = 1.0 / (double) (int) (1.0 / derez);

    const auto size = e * 1.77 + 0.1;
    for (int i = 0; i < kNumLines; ++i)
        lengths[(size_t) i] = (int) ((double) kBaseLengths[(size_t) i] * size);

    // Dry/Wet 1 gives 1, 0.5 gives 0.875, 0 gives 0.
    k.wet = 1.0 - std::pow (1.0 - f, 3.0);
    return k;
}

template <typename Sample>
void Skyvault3::render (Sample** inputs, Sample** outputs, std::int32_t sampleFrames, bool addNoise)
{
    // Coefficients and lengths are recomputed on each call, so parameter and sample-rate changes
    // apply from the next block.
    const auto k = prepareCall();

    // Locals for the per-sample loop; written back at the end.
    auto localPhase = phase, localRate = rate, localCycle = cycle;
    auto localPreCounter = preDelayCounter;
    auto localCounters = counters;

    for (std::int32_t n = 0; n < sampleFrames; ++n)
    {
        double sample[2], dry[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            auto x = (double) inputs[ch][n];
            // An input under 1.18e-23 in magnitude, silence included, becomes the channel's noise
            // state times 1.18e-17, at most about 5.1e-8.
            if (std::abs (x) < 1.18e-23)
                x = noise[(size_t) ch] * 1.18e-17;
            sample[ch] = dry[ch] = x;
        }

        localPhase += localRate * k.drift;
        if (localPhase > kTwoPi)
        {
            localPhase = 0.0;
            // On each wrap past 2π the rate is redrawn from the left noise state, between about
            // 0.4295 and 0.695; the starting rate moves the phase by about 53.7 per sample at
            // Detune 0.5, so the first sample wraps.
            localRate = 0.4294967295 + noise[0] * 6.18e-11;
        }

        for (int ch = 0; ch < 2; ++ch)
            channels[(size_t) ch].preDelay[(size_t) localPreCounter] = dry[ch] * k.attenuate;

        ++localPreCounter;
        if (localPreCounter > kPreDelayLength)
            localPreCounter = 0;

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& state = channels[(size_t) ch];
            const auto offset = (std::sin (ch == 0 ? localPhase : localPhase + kHalfPi) + 1.0) * 127.0;
            // Offset runs 0 … 254, the right channel a quarter cycle ahead; the position wraps
            // once by 257, so counter 200 and offset 100.4 read cells 43 and 44 with frac 0.4.
            const auto position = (int) ((double) localPreCounter + offset);
            const auto index0 = position >= 257 ? position - 257 : position;
            const auto index1 = position >= 256 ? position + 1 - 257 : position + 1;
            const auto frac = offset - std::floor (offset);
            const auto read = state.preDelay[(size_t) index0] * (1.0 - frac) + state.preDelay[(size_t) index1] * frac;

            state.inputLowpass = state.inputLowpass * (1.0 - k.lowpass) + read * k.lowpass;
            sample[ch] = state.inputLowpass;
        }

        localCycle += k.derez;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& state = channels[(size_t) ch];
            // Sums (input + previous input) × derez until the next tick clears it.
            state.accumulator += (sample[ch] + state.lastInput) * k.derez;
            state.lastInput = sample[ch];
        }

        if (localCycle > 1.0)
        {
            localCycle = 0.0;

            double stageIn[2][4], stageOut[2][4];
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& state = channels[(size_t) ch];
                // A tick's network input is this tick's sum plus the previous tick's.
                const auto networkInput = state.accumulator + state.previousAccumulated;
                state.previousAccumulated = state.accumulator;
                for (int i = 0; i < 4; ++i)
                    stageIn[ch][i] = networkInput + state.feedback[(size_t) i] * k.regen;
            }

            for (int stage = 0; stage < 3; ++stage)
            {
                for (int i = 0; i < 4; ++i)
                {
                    const auto line = (size_t) (stage * 4 + i);
                    auto& counter = localCounters[line];
                    const auto base = (size_t) kOffsets[line];

                    channels[0].lines[base + (size_t) counter] = stageIn[0][i];
                    channels[1].lines[base + (size_t) counter] = stageIn[1][i];

                    ++counter;
                    // The counter wraps after index length, so cells 0 … length are in use; the
                    // test also catches a length that shrank below the counter since the last
                    // call.
                    if (counter < 0 || counter > lengths[line])
                        counter = 0;

                    // Reads the cell after the one just written, the oldest of that cycle.
                    stageOut[0][i] = channels[0].lines[base + (size_t) counter];
                    stageOut[1][i] = channels[1].lines[base + (size_t) counter];
                }

                // Each output minus the sum of the other three, added in line order:
                // the mixing of every stage.
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto p = stageOut[ch][0], q = stageOut[ch][1], r = stageOut[ch][2], s = stageOut[ch][3];
                    stageIn[ch][0] = p - (q + r + s);
                    stageIn[ch][1] = q - (p + r + s);
                    stageIn[ch][2] = r - (p + q + s);
                    stageIn[ch][3] = s - (p + q + r);
                }
            }

            // After stage 3, stageIn holds the mixing of e, f, g, h: it feeds the other channel.
            for (int i = 0; i < 4; ++i)
            {
                channels[0].feedback[(size_t) i] = stageIn[1][i];
                channels[1].feedback[(size_t) i] = stageIn[0][i];
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                auto& state = channels[(size_t) ch];
                const auto* o = stageOut[ch];
                state.lastC = state.lastB;
                state.lastB = state.lastA;
                // lastA, lastB and lastC hold the three latest tick outputs, newest first, each
                // half the mean of the four line outputs.
                state.lastA = (o[0] + o[1] + o[2] + o[3]) * 0.125;
                state.accumulator = 0.0;
            }
        }

        // x is how far the cycle has gone toward the next tick; at x = 0 the output is (lastB +
        // lastC) × 0.125, at x = 1 it is (lastB + lastA) × 0.125.
        const auto x = localCycle;
        const auto y = 1.0 - x;

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& state = channels[(size_t) ch];
            auto out =
                (state.lastB + (state.lastC * y + state.lastB * x) * y + (state.lastB * y + state.lastA * x) * x) *
                0.125;

            // A second one-pole low-pass with the input low-pass's coefficient.
            state.outputLowpass = state.outputLowpass * (1.0 - k.lowpass) + out * k.lowpass;
            out = state.outputLowpass;

            if (k.wet < 1.0)
                out = out * k.wet + dry[ch] * (1.0 - k.wet);

            auto& fpd = noise[(size_t) ch];
            if (addNoise)
            {
                int exponent = 0;
                // The dither is the noise state centred on 0x7fffffff and scaled by 2 to the
                // output's float exponent, so it follows the output's magnitude; out 0.5 has
                // exponent 0.
                std::frexp ((float) out, &exponent);
                advanceNoise (fpd);
                const auto dither =
                    ((long double) fpd - (long double) 0x7fffffffu) * 5.5e-36L * std::ldexp (1.0L, exponent + 62);
                outputs[ch][n] = (Sample) ((long double) out + dither);
            }
            else
            {
                // The noise still advances, so both paths step it once per sample and channel.
                advanceNoise (fpd);
                outputs[ch][n] = (Sample) out;
            }
        }
    }

    phase = localPhase;
    rate = localRate;
    cycle = localCycle;
    preDelayCounter = localPreCounter;
    counters = localCounters;
}

void Skyvault3::processReplacing (float** inputs, float** outputs, std::int32_t sampleFrames)
{
    // The float path adds dither; the double path does not.
    render (inputs, outputs, sampleFrames, true);
}

void Skyvault3::processDoubleReplacing (double** inputs, double** outputs, std::int32_t sampleFrames)
{
    render (inputs, outputs, sampleFrames, false);
}

void Skyvault3::setParameter (std::int32_t index, float value)
{
    // Stored as given and ignored for an index out of range; the value is held to 0 … 1 only in
    // prepareCall.
    if (index >= 0 && index < kNumParameters)
        params[(size_t) index] = value;
}

float Skyvault3::getParameter (std::int32_t index)
{
    return index >= 0 && index < kNumParameters ? params[(size_t) index] : 0.0f;
}

void Skyvault3::getParameterName (std::int32_t index, char* text)
{
    // Names are cut to 8 characters, so text needs room for 9.
    copyText (text, index >= 0 && index < kNumParameters ? kNames[index] : "", 8);
}

void Skyvault3::getParameterDisplay (std::int32_t index, char* text)
{
    char buffer[64]{};
    // Shows the stored value with two decimals, even outside 0 … 1, cut to 8 characters.
    std::snprintf (buffer, sizeof (buffer), "%.2f", (double) getParameter (index));
    copyText (text, buffer, 8);
}

void Skyvault3::getParameterLabel (std::int32_t, char* text)
{
    text[0] = 0;
}

bool Skyvault3::getEffectName (char* name)
{
    copyText (name, "Skyvault3", 64);
    return true;
}

std::int32_t Skyvault3::getPlugCategory()
{
    return 1;
}

bool Skyvault3::getProductString (char* text)
{
    copyText (text, "tollmere Skyvault3", 64);
    return true;
}

bool Skyvault3::getVendorString (char* text)
{
    copyText (text, "tollmere", 64);
    return true;
}

std::int32_t Skyvault3::getVendorVersion()
{
    return 1000;
}

void Skyvault3::getProgramName (char* name)
{
    copyText (name, programName, 24);
}

void Skyvault3::setProgramName (char* name)
{
    copyText (programName, name, 24);
}

std::int32_t Skyvault3::getChunk (void** data, bool)
{
    // Each call allocates a new block of the six floats with malloc and hands it out through data.
    auto* block = static_cast<float*> (std::malloc (sizeof (float) * kNumParameters));
    std::copy (params.begin(), params.end(), block);
    *data = block;
    return (std::int32_t) (sizeof (float) * kNumParameters);
}

std::int32_t Skyvault3::setChunk (void* data, std::int32_t byteSize, bool)
{
    // A null or short chunk changes nothing; otherwise, unlike setParameter, each value is held to
    // 0 … 1 as it is stored.
    if (data == nullptr || byteSize < (std::int32_t) (sizeof (float) * kNumParameters))
        return 0;

    const auto* values = static_cast<const float*> (data);
    for (int i = 0; i < kNumParameters; ++i)
        params[(size_t) i] = (float) unit (values[i]);
    return 0;
}

std::int32_t Skyvault3::canDo (char* text)
{
    // An exact, case-sensitive match against the three listed capabilities.
    for (const auto* word : kCapabilities)
        if (std::strcmp (text, word) == 0)
            return 1;
    return -1;
}

AudioEffect* createEffectInstance (void* hostCallback)
{
    return new Skyvault3 (hostCallback);
}

} // namespace tollmere::effects::fx_Skyvault3

namespace tollmere::effects
{
namespace
{
/** The registry's face of the effect: every call that can reach the algorithm
    draws its random numbers from this instance's own generator. */
class Hosted final : public Effect
{
public:
    explicit Hosted (std::uint64_t instanceSeed)
        : seedValue (instanceSeed)
        , random (instanceSeed)
    {
        // Constructed inside the scope, so the noise states come from this instance's generator,
        // which create seeds with seedFor (name, key).
        const detail::RandomScope scope (random);
        fx.emplace();
    }

    std::string name() const override { return "Skyvault3"; }
    std::uint64_t seed() const override { return seedValue; }
    void setSampleRate (double rate) override { fx->setSampleRate ((float) rate); }
    int numParameters() const override { return fx->getNumParams(); }

    void setParameter (int index, float value) override
    {
        const detail::RandomScope scope (random);
        fx->setParameter (index, value);
    }

    float getParameter (int index) const override { return fx->getParameter (index); }

    std::string parameterName (int index) const override
    {
        // A zeroed buffer wider than the 9 bytes the algorithm writes.
        char text[64]{};
        fx->getParameterName (index, text);
        return text;
    }

    std::string parameterDisplay (int index) const override
    {
        char text[64]{};
        fx->getParameterDisplay (index, text);
        return text;
    }

    void process (const float* const* inputs, float* const* outputs, int numSamples) override
    {
        const detail::RandomScope scope (random);
        // The casts only meet the algorithm's signature; render reads inputs and writes only
        // outputs.
        fx->processReplacing (const_cast<float**> (inputs), const_cast<float**> (outputs), numSamples);
    }

    void process (const double* const* inputs, double* const* outputs, int numSamples) override
    {
        const detail::RandomScope scope (random);
        fx->processDoubleReplacing (const_cast<double**> (inputs), const_cast<double**> (outputs), numSamples);
    }

    void reset() override
    {
        // Saves the sample rate and up to six parameters before the old instance is destroyed.
        const auto rate = fx->getSampleRate();
        float saved[fx_Skyvault3::Skyvault3::kNumParameters]{};
        const auto count = std::min (fx->getNumParams(), fx_Skyvault3::Skyvault3::kNumParameters);
        for (int i = 0; i < count; ++i)
            saved[i] = fx->getParameter (i);

        fx.reset();
        // Reseeding before construction makes the new instance draw the same noise states the
        // first one drew.
        random.reseed (seedValue);
        {
            const detail::RandomScope scope (random);
            fx.emplace();
        }

        fx->setSampleRate (rate);
        for (int i = 0; i < count; ++i)
        {
            const detail::RandomScope scope (random);
            fx->setParameter (i, saved[i]);
        }
    }

private:
    std::uint64_t seedValue;
    detail::Random random;
    // mutable: the algorithm's text and value getters are not const.
    mutable std::optional<fx_Skyvault3::Skyvault3> fx;
};
} // namespace

void register_Skyvault3()
{
    // The factory receives the seed that create derives and builds a Hosted from it.
    detail::registerEffect ("Skyvault3", [] (std::uint64_t seed) { return std::make_unique<Hosted> (seed); });
}

namespace detail
{
// Called once, through ensureRegistered; here it registers only Skyvault3.
void registerAll()
{
    register_Skyvault3();
}
} // namespace detail

} // namespace tollmere::effects
