#pragma once

#include <cstdint>

namespace tollmere::effects
{

/** The small effect base the collection is written against: a sample rate and
    a parameter count. The host-callback pointer is kept only for the shape of
    the constructor; nothing here calls a host.
*/
class AudioEffect
{
public:
    AudioEffect (void* /*hostCallback*/, int /*numPrograms*/, int numParameters)
        : numParams (numParameters)
    {
    }
    virtual ~AudioEffect() = default;

    void setSampleRate (float rate) { sampleRate = rate; }
    float getSampleRate() const { return sampleRate; }
    int getNumParams() const { return numParams; }

protected:
    float sampleRate = 44100.0f;
    int numParams;
};

class AudioEffectX : public AudioEffect
{
public:
    using AudioEffect::AudioEffect;
};

} // namespace tollmere::effects
