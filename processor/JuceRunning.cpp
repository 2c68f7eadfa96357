// JUCE's plug-in layer declares its Linux message thread with the X11 window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "processor/JuceRunning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

namespace nmbl
{

struct JuceRunning::Machinery
{
    const juce::ScopedJuceInitialiser_GUI initialised;
#if JUCE_LINUX || JUCE_BSD
    // Shared with JUCE's own plug-in objects.
    const juce::SharedResourcePointer<juce::MessageThread> messageThread;
#endif
};

JuceRunning::JuceRunning (juce::AudioProcessor::WrapperType wrapper)
{
    // Only JUCE's VST3 layer splits the plug-in in two halves that a host releases apart.
    // Elsewhere the application or the format's layer runs JUCE, and a test or a standalone
    // application has a message thread of its own that must not be taken over.
    if (wrapper == juce::AudioProcessor::wrapperType_VST3)
        machinery = std::make_unique<Machinery>();
}

JuceRunning::~JuceRunning() = default;

} // namespace nmbl
