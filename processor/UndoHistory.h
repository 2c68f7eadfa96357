#pragma once

#include "processor/ParameterEdits.h"
#include "processor/StateLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace nmbl
{

/** All parameter values (normalised, index order) and the preset tag they came from. */
struct Snapshot
{
    std::vector<float> values;
    juce::String tag;

    /** An empty snapshot stands for a state that was never stored. */
    bool isEmpty() const noexcept { return values.empty() && tag.isEmpty(); }

    /** True when the snapshot carries parameter values. */
    bool holdsValues() const noexcept { return ! values.empty(); }

    /** Same length, every value equal (NaN never is) and the same tag. */
    bool operator== (const Snapshot& other) const { return values == other.values && tag == other.tag; }
    bool operator!= (const Snapshot& other) const { return ! operator== (other); }
};

/** The plug-in's own undo history of parameter states.

    A change gesture that starts on the message thread records the state before
    it, so one drag, click or menu choice is one step. Each step carries the
    preset tag, so undo and redo also bring back where the settings came from.

    Undo, redo and apply hold the owner's state lock while they store the
    values, so a host thread's save sees none of them half done and its restore
    wins over them; they announce the values through the publisher after letting
    go of it. A checkpoint runs inside a parameter listener and so never takes
    the state lock: the stacks have a small lock of their own, held only around
    the stacks, and a checkpoint that a clear overtakes is dropped.
*/
class UndoHistory : private juce::AudioProcessorParameter::Listener
{
public:
    /** The undo and redo stacks and baseline of one compare slot. */
    struct Stacks
    {
        std::vector<Snapshot> undo; // oldest first
        std::vector<Snapshot> redo; // newest last
        Snapshot baseline;          // the state right after the last checkpoint, undo or redo
    };

    /** Raises the suppression counter for its lifetime: gesture starts take no
        checkpoint meanwhile. The only way to raise it, so it is always lowered again.
        Hold it in a std::optional to suppress across a burst of events. */
    class ScopedSuppress
    {
    public:
        explicit ScopedSuppress (UndoHistory& historyToSuppress) noexcept;
        ~ScopedSuppress();

        ScopedSuppress (const ScopedSuppress&) = delete;
        ScopedSuppress& operator= (const ScopedSuppress&) = delete;

    private:
        UndoHistory& history;
    };

    /** Listens to every parameter of the processor; the processor passes 128 and its state lock. */
    UndoHistory (juce::AudioProcessor& processorToFollow, int capacity, StateLock& stateLock);
    ~UndoHistory() override;

    /** Where the tag stored with each snapshot comes from and how an applied tag is restored. */
    void setTagGetter (std::function<juce::String()> getter);
    void setTagSetter (std::function<void (const juce::String&)> setter);

    /** How stored values are announced (the owner's rules for threads and the host);
        without one, they are announced on the calling thread. */
    void setPublisher (std::function<void (const ParameterEdits&, bool withGestures)> publisher);

    /** The current normalised values and tag. */
    Snapshot capture() const;

    /** Sets the parameters to a snapshot, one gesture per differing value, then restores
        its tag. Makes no undo step of its own. Message thread. */
    void apply (const Snapshot& snapshot);

    /** Stores a snapshot's values and restores its tag, telling nobody: the caller holds
        the state lock and announces the edits after letting go of it. */
    void write (const Snapshot& snapshot, ParameterEdits& edits);

    /** Announces stored values as the publisher does; makes no undo step. */
    void publish (const ParameterEdits& edits);

    /** Records the current state as an undo step. Message thread. */
    void checkpoint();

    /** Empties the redo stack when the current state has moved away from the baseline. */
    void dropStaleFuture();

    /** Step back or forward. Message thread. */
    void undo();
    void redo();

    /** Index of the newest undo entry that differs from now, or -1. */
    int firstDifferentFromNow() const;

    /** True when redo would do something now: the redo stack is not empty and the
        state is still the baseline. */
    bool canRedo() const;

    /** Empties both stacks and the baseline; a checkpoint under way then records nothing. Any thread. */
    void clear();

    /** A copy of the stacks of the slot being edited. */
    Stacks getStacks() const;

    /** Exchanges the stacks with another slot's. Any thread. */
    void exchangeStacks (Stacks& other);

    int getCapacity() const noexcept { return capacity; }

    /** True while a ScopedSuppress is alive. */
    bool isSuppressed() const noexcept { return suppress.load() != 0; }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    int newestDifferentFrom (const Snapshot& now) const; // caller holds stacksLock
    std::function<void (const ParameterEdits&)> publishing();

    /** Undo or redo as one change: `pick` moves the stacks, under their lock, from the
        current state to the target it sets; false when there is none. */
    template <typename Pick>
    void step (Pick&& pick);

    juce::AudioProcessor& processor;
    std::function<juce::String()> tagGetter;
    std::function<void (const juce::String&)> tagSetter;
    std::function<void (const ParameterEdits&, bool)> publisher;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::atomic<int> suppress { 0 };
    Stacks stacks;            // guarded by stacksLock
    std::uint64_t clears = 0; // guarded by stacksLock
    const int capacity;
    StateLock& stateLock;
    mutable juce::CriticalSection stacksLock; // held around the stacks alone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};

} // namespace nmbl
