// JUCE's plug-in layer declares its Linux message thread with the X11 window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "processor/JuceRunning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include <optional>

namespace nmbl
{

struct JuceRunning::Machinery
{
    const juce::ScopedJuceInitialiser_GUI initialised;
#if JUCE_LINUX || JUCE_BSD
    // Shared with JUCE's own plug-in objects; a test or a standalone application has a
    // message thread of its own, which this must not take over.
    std::optional<juce::SharedResourcePointer<juce::MessageThread>> messageThread;
#endif
};

JuceRunning::JuceRunning (juce::AudioProcessor::WrapperType wrapper)
    : machinery (std::make_unique<Machinery>())
{
#if JUCE_LINUX || JUCE_BSD
    if (wrapper == juce::AudioProcessor::wrapperType_VST3)
        machinery->messageThread.emplace();
#else
    juce::ignoreUnused (wrapper);
#endif
}

JuceRunning::~JuceRunning() = default;

} // namespace nmbl
