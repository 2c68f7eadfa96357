#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace nmbl
{

/** JUCE's message machinery, kept running for as long as a VST3 plug-in's processor lives,
    as JUCE's own plug-in objects keep it: JUCE initialised and, on Linux, the message thread
    JUCE's plug-in layer runs until a host lends it a run loop.

    A VST3 host may release JUCE's component before the edit controller, which keeps the
    processor until its terminate. Without this, JUCE would shut down and start again
    under the processor, whose timers would then reach the timer list of the new start
    and take the next instance's timers with them.
*/
class JuceRunning
{
public:
    explicit JuceRunning (juce::AudioProcessor::WrapperType wrapper);
    ~JuceRunning();

private:
    struct Machinery;
    std::unique_ptr<Machinery> machinery;

    JUCE_DECLARE_NON_COPYABLE (JuceRunning)
};

} // namespace nmbl
