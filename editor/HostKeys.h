#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Hands the host's window the keys a plug-in editor does not use, as if the
    editor's window were not there. On macOS and Windows JUCE passes an
    embedded window's unused keys to its parent itself. On Linux JUCE takes the
    X keyboard focus for the plug-in's window and drops what no component
    uses, so this takes the keys first: it holds the focus in a window of its
    own inside the editor's, gives every key to JUCE's peer as JUCE would, and
    sends the host what JUCE did not use. The focus that the editor's menus
    and boxes borrow comes back to it when they close. Elsewhere it does
    nothing. */
class HostKeys : private juce::ComponentMovementWatcher
{
public:
    /** Watches the editor for as long as this lives; only an editor that sits
        in a host's window hands keys on. */
    HostKeys (juce::Component& editor, bool inHostWindow);
    ~HostKeys() override;

    /** Whether an editor opened by this wrapper sits in a host's window. */
    static bool sitsInHostWindow (juce::AudioProcessor::WrapperType wrapper) noexcept;

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}

    struct Relay;
    std::unique_ptr<Relay> relay;
    const bool inHostWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostKeys)
};
