#pragma once

#include "processor/effects/AudioEffectX.h"

#include <array>
#include <cstdint>

namespace tollmere::effects::fx_Skyvault3
{

/** A stereo feedback delay network of three stages of four lines, fed through
    a modulated pre-delay and a low-pass, run at a reduced internal rate and
    interpolated back. Draws its noise seeds from detail::rand().
*/
class Skyvault3 : public AudioEffectX
{
public:
    explicit Skyvault3 (void* hostCallback = nullptr);
    ~Skyvault3() override;

    virtual void processReplacing (float** inputs, float** outputs, std::int32_t sampleFrames);
    virtual void processDoubleReplacing (double** inputs, double** outputs, std::int32_t sampleFrames);
    virtual void setParameter (std::int32_t index, float value);
    virtual float getParameter (std::int32_t index);
    virtual void getParameterName (std::int32_t index, char* text);
    virtual void getParameterDisplay (std::int32_t index, char* text);
    virtual void getParameterLabel (std::int32_t index, char* text);
    virtual bool getEffectName (char* name);
    virtual std::int32_t getPlugCategory();
    virtual bool getProductString (char* text);
    virtual bool getVendorString (char* text);
    virtual std::int32_t getVendorVersion();
    virtual void getProgramName (char* name);
    virtual void setProgramName (char* name);
    virtual std::int32_t getChunk (void** data, bool isPreset);
    virtual std::int32_t setChunk (void* data, std::int32_t byteSize, bool isPreset);
    virtual std::int32_t canDo (char* text);

    static constexpr int kNumParameters = 6;
    static constexpr int kNumLines = 12;

    /** Base lengths and capacities of the twelve lines, stage by stage. */
    static constexpr std::array<int, kNumLines> kBaseLengths{3407, 1823, 859,  331,  4801, 2909,
                                                             1153, 461,  7607, 4217, 2269, 1597};
    static constexpr std::array<int, kNumLines> kCapacities{6480, 3660, 1720,  680,  9700, 6000,
                                                            2320, 940,  15220, 8460, 4540, 3200};
    static constexpr int kPreDelayCapacity = 3111;
    static constexpr int kPreDelayLength = 256;

    /** The length value (cells − 1) of each line for the last processing call. */
    const std::array<int, kNumLines>& lineLengths() const { return lengths; }

    double modulationPhase() const { return phase; }
    double modulationRate() const { return rate; }
    std::uint32_t noiseState (int channel) const { return noise[channel & 1]; }

private:
    struct Coefficients
    {
        double regen, attenuate, lowpass, drift, derez, wet;
    };

    Coefficients prepareCall();

    template <typename Sample>
    void render (Sample** inputs, Sample** outputs, std::int32_t sampleFrames, bool addNoise);

    struct Channel
    {
        double inputLowpass = 0.0, outputLowpass = 0.0;
        std::array<double, kPreDelayCapacity> preDelay{};
        std::array<double, 4> feedback{};
        double lastA = 0.0, lastB = 0.0, lastC = 0.0;
        double lastInput = 0.0, previousAccumulated = 0.0, accumulator = 0.0;

        // The twelve lines back to back.
        std::array<double, 62920> lines{};
    };

    std::array<float, kNumParameters> params{0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    std::array<Channel, 2> channels;
    std::array<int, kNumLines> counters;
    int preDelayCounter = 1;
    std::array<int, kNumLines> lengths{};
    double phase = 3.0;
    double rate = 429496.7295;
    double cycle = 1.0;
    std::array<std::uint32_t, 2> noise{};
    char programName[25]{};
};

/** A new instance on the heap, in the manner of a plug-in entry point. */
AudioEffect* createEffectInstance (void* hostCallback);

} // namespace tollmere::effects::fx_Skyvault3

namespace tollmere::effects
{
/** Registers "Skyvault3" with the registry. */
void register_Skyvault3();
} // namespace tollmere::effects
