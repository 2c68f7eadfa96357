#pragma once

#include "processor/ParameterEdits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace nmbl
{

/** The one lock over what a host saves and restores as a whole: the parameter
    values taken together, the compare slots, the program, the user preset name
    and the MIDI mappings.

    A change that moves more than one of them holds it from start to end, so a
    save never sees it half done. A restore holds it too and counts itself when
    it ends: a change that began before a restore ended finds out once it holds
    the lock and does nothing, so the restore wins.

    Recursive. Taken before any of JUCE's tree or parameter locks: never inside a
    parameter listener (those run under the parameter's own lock, which a change
    takes after this one), and never by the audio thread.
*/
class StateLock
{
public:
    /** When a change began, as the number of restores that had ended by then. */
    using Moment = std::uint64_t;

    Moment now() const noexcept { return restoresEnded.load(); }

    /** Holds the lock for a change that begins now. */
    class ScopedChange
    {
    public:
        explicit ScopedChange (const StateLock& stateLock)
            : owner (stateLock), beganAt (stateLock.now()), lock (stateLock.section)
        {
        }

        /** True when a restore ended after this change began: the change must then do
            nothing. A part of a change already under way need not ask. */
        bool overtaken() const noexcept { return owner.now() != beganAt; }

    private:
        const StateLock& owner;
        const Moment beganAt;
        const juce::ScopedLock lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedChange)
    };

    /** Holds the lock while the parts are read, so that they belong together. */
    class ScopedRead
    {
    public:
        explicit ScopedRead (const StateLock& stateLock)
            : lock (stateLock.section)
        {
        }

    private:
        const juce::ScopedLock lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedRead)
    };

    /** The frame of every change of the settings. `store` stores the change's values
        under the lock, or returns false to change nothing; a change that a restore
        overtook changes nothing either. `deliver` hands the stored values on once the
        lock is let go, as JUCE and the host must be called without it. True when the
        change was made. */
    template <typename Store, typename Deliver>
    bool change (Store&& store, Deliver&& deliver) const
    {
        ParameterEdits edits;
        {
            const ScopedChange scoped { *this };
            if (scoped.overtaken() || ! store (edits))
                return false;
        }
        deliver (edits);
        return true;
    }

    /** Holds the lock for a restore; every change that began before it ends is overtaken. */
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (StateLock& stateLock)
            : owner (stateLock), lock (stateLock.section)
        {
        }

        ~ScopedRestore() { ++owner.restoresEnded; }

    private:
        StateLock& owner;
        const juce::ScopedLock lock;

        JUCE_DECLARE_NON_COPYABLE (ScopedRestore)
    };

private:
    mutable juce::CriticalSection section;
    std::atomic<Moment> restoresEnded { 0 };
};

} // namespace nmbl
