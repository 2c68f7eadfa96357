/*
 * Keeps undo and redo stacks of parameter snapshots for a processor. A gesture start on the
 * message thread takes a checkpoint unless suppressed: the current state is pushed onto the undo
 * stack and becomes the baseline. Undo and redo run inside the state lock's change. There, pick
 * moves entries between the stacks under stacksLock and write stores the target's differing
 * values. publish then announces them under a ScopedSuppress, so those gestures add no steps. The
 * redo stack lives only while the state still equals the baseline, and the clears counter lets a
 * checkpoint notice a clear made between its capture and its push.
 */
#include "processor/UndoHistory.h"

#include <cmath>

namespace nmbl
{
namespace
{
// A NaN on either side counts as a difference, so that value is always written.
bool differs (float current, float target)
{
    return std::isnan (current) || std::isnan (target) || current != target;
}
} // namespace

UndoHistory::ScopedSuppress::ScopedSuppress (UndoHistory& historyToSuppress) noexcept
    : history (historyToSuppress)
{
    ++history.suppress;
}

UndoHistory::ScopedSuppress::~ScopedSuppress()
{
    --history.suppress;
}

//==============================================================================
UndoHistory::UndoHistory (juce::AudioProcessor& processorToFollow, int capacityToKeep, StateLock& lock)
    : processor (processorToFollow),
      capacity (juce::jmax (1, capacityToKeep)),
      stateLock (lock)
{
    // Kept in index order, so value j of every snapshot belongs to parameter j.
    for (auto* parameter : processor.getParameters())
    {
        parameters.push_back (parameter);
        parameter->addListener (this);
    }
}

UndoHistory::~UndoHistory()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void UndoHistory::setTagGetter (std::function<juce::String()> getter)
{
    tagGetter = std::move (getter);
}

void UndoHistory::setTagSetter (std::function<void (const juce::String&)> setter)
{
    tagSetter = std::move (setter);
}

void UndoHistory::setPublisher (std::function<void (const ParameterEdits&, bool)> publisherToUse)
{
    publisher = std::move (publisherToUse);
}

Snapshot UndoHistory::capture() const
{
    Snapshot snapshot;
    snapshot.values.reserve (parameters.size());
    for (const auto* parameter : parameters)
        snapshot.values.push_back (parameter->getValue());
    if (tagGetter)
        snapshot.tag = tagGetter();
    return snapshot;
}

void UndoHistory::apply (const Snapshot& snapshot)
{
    stateLock.change (
        [&] (ParameterEdits& edits)
        {
            write (snapshot, edits);
            return true;
        },
        publishing());
}

std::function<void (const ParameterEdits&)> UndoHistory::publishing()
{
    return [this] (const ParameterEdits& edits) { publish (edits); };
}

void UndoHistory::write (const Snapshot& snapshot, ParameterEdits& edits)
{
    // Only the common prefix is written: a snapshot of 10 values against 12 parameters sets the
    // first 10 and leaves the last two alone.
    const auto count = juce::jmin (snapshot.values.size(), parameters.size());
    for (size_t j = 0; j < count; ++j)
        if (differs (parameters[j]->getValue(), snapshot.values[j]))
            edits.set (*parameters[j], snapshot.values[j]);

    // The tag is restored even when no value differed.
    if (tagSetter)
        tagSetter (snapshot.tag);
}

void UndoHistory::publish (const ParameterEdits& edits)
{
    // The gestures of an undo, a redo or an applied snapshot are not steps of their own.
    const ScopedSuppress suppressSteps { *this };
    if (publisher)
        publisher (edits, true);
    else
        edits.notifyHere (processor.getParameters(), true);
}

void UndoHistory::checkpoint()
{
    // A restore may clear the history between the capture and the push: the
    // state captured before it must not become a step of the restored project.
    const auto clearsBefore = [this]
    {
        const juce::ScopedLock lock (stacksLock);
        return clears;
    }();

    // Run before the capture, so a state that left the baseline since the last step discards the
    // redo branch.
    dropStaleFuture();
    auto now = capture();

    const juce::ScopedLock lock (stacksLock);
    // A clear ran after clearsBefore was read: the captured state belongs to the state before it
    // and is dropped.
    if (clears != clearsBefore)
        return;

    auto& undoStack = stacks.undo;
    // An unchanged state is not pushed twice. With a capacity of 128, the 129th entry pushes out
    // the oldest.
    if (undoStack.empty() || undoStack.back() != now)
    {
        undoStack.push_back (now);
        if (static_cast<int> (undoStack.size()) > capacity)
            undoStack.erase (undoStack.begin());
    }
    // The baseline moves even when nothing was pushed, so canRedo compares against the latest
    // checkpoint.
    stacks.baseline = std::move (now);
}

void UndoHistory::dropStaleFuture()
{
    const auto now = capture();

    const juce::ScopedLock lock (stacksLock);
    if (! stacks.redo.empty() && now != stacks.baseline)
        stacks.redo.clear();
}

void UndoHistory::undo()
{
    step ([this] (Snapshot& now, Snapshot& target)
          {
              // With undo [A, B, C] and now equal to C, i is 1. Now goes to redo, the target is B,
              // and the erase leaves [A]. B returns at the next checkpoint.
              const auto i = newestDifferentFrom (now);
              if (i < 0)
                  return false;

              // Entries newer than i equal the current state: undoing to them would change nothing.
              stacks.redo.push_back (std::move (now));
              target = stacks.undo[static_cast<size_t> (i)];
              stacks.undo.erase (stacks.undo.begin() + i, stacks.undo.end());
              return true;
          });
}

void UndoHistory::redo()
{
    step ([this] (Snapshot& now, Snapshot& target)
          {
              if (stacks.redo.empty())
                  return false;

              // The state being left becomes the newest undo entry, so undo can come back to it.
              stacks.undo.push_back (std::move (now));
              target = std::move (stacks.redo.back());
              stacks.redo.pop_back();
              return true;
          });
}

template <typename Pick>
void UndoHistory::step (Pick&& pick)
{
    stateLock.change (
        [&] (ParameterEdits& edits)
        {
            dropStaleFuture();
            auto now = capture();

            Snapshot target;
            {
                const juce::ScopedLock lock (stacksLock);
                // No target means change returns false: nothing is written or published.
                if (! pick (now, target))
                    return false;
            }

            write (target, edits);

            const juce::ScopedLock lock (stacksLock);
            // Making the target the baseline keeps canRedo true until the state moves again.
            stacks.baseline = std::move (target);
            return true;
        },
        publishing());
}

int UndoHistory::firstDifferentFromNow() const
{
    const auto now = capture();
    const juce::ScopedLock lock (stacksLock);
    return newestDifferentFrom (now);
}

int UndoHistory::newestDifferentFrom (const Snapshot& now) const
{
    for (auto i = static_cast<int> (stacks.undo.size()) - 1; i >= 0; --i)
        if (stacks.undo[static_cast<size_t> (i)] != now)
            return i;
    return -1;
}

bool UndoHistory::canRedo() const
{
    const auto now = capture();
    const juce::ScopedLock lock (stacksLock);
    // Same test as dropStaleFuture, so this is true exactly when redo would not find its stack
    // emptied.
    return ! stacks.redo.empty() && now == stacks.baseline;
}

void UndoHistory::clear()
{
    Stacks empty;
    const juce::ScopedLock lock (stacksLock);
    std::swap (stacks, empty);
    // Counted under stacksLock so a checkpoint between its capture and its push sees it.
    ++clears;
}

UndoHistory::Stacks UndoHistory::getStacks() const
{
    const juce::ScopedLock lock (stacksLock);
    return stacks;
}

void UndoHistory::exchangeStacks (Stacks& other)
{
    const juce::ScopedLock lock (stacksLock);
    std::swap (stacks, other);
}

//==============================================================================
void UndoHistory::parameterValueChanged (int, float) {}

void UndoHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Only the start of a gesture counts, so one drag records the state before it once. Gestures
    // from other threads or under suppression record nothing.
    if (gestureIsStarting && suppress.load() == 0 && isMessageThread())
        checkpoint();
}

} // namespace nmbl
