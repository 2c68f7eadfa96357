#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// A host calls the state functions on threads of its own while the user works
// in the editor on the message thread (this test's main thread).
namespace
{
using Slot = NMBLProcessor::Slot;
using nmbl::test::chunkOf;
using nmbl::test::gesture;
using nmbl::test::pumpForTicks;
using nmbl::test::pumpUntil;
using nmbl::test::restore;
using nmbl::test::setMappings;

// Everything a chunk carries, as a processor reads it back.
struct Reloaded
{
    std::vector<float> values;
    int program;
    std::vector<MidiLearnManager::Mapping> mappings;
    Slot active;
    nmbl::Snapshot other;

    explicit Reloaded (NMBLProcessor& p)
        : values (nmbl::test::values (p)),
          program (p.getCurrentProgram()),
          mappings (p.midiLearn.getMappings()),
          active (p.activeSlot.load()),
          other (p.getOtherSlot())
    {
    }

    bool operator== (const Reloaded& o) const
    {
        return values == o.values && program == o.program && mappings == o.mappings && active == o.active
               && other == o.other;
    }
};

// A whole setting: what a factory program sets, as one undo step.
struct Setting
{
    int program;
    std::vector<float> values;
};

Setting settingOf (int program)
{
    NMBLProcessor p;
    p.setCurrentProgram (program);
    return { program, nmbl::test::values (p) };
}

//==============================================================================
// The user works on the message thread, one action after another, while a host
// thread saves the project again and again. Every save must reload to one of the
// whole settings the user moved between: never half of one and half of the other.
struct SaveCase
{
    const char* name;
    std::function<void (NMBLProcessor&, int step)> userAction;
    // Whether a reloaded chunk is one whole state of what the actions move between.
    std::function<bool (const Reloaded&, const Setting& first, const Setting& second)> isWhole;
};

void PrintTo (const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

bool isSetting (const std::vector<float>& values, int program, const Setting& s)
{
    return values == s.values && program == s.program;
}

bool isSetting (const nmbl::Snapshot& slot, const Setting& s)
{
    return slot.values == s.values && slot.tag == "program:" + juce::String (s.program);
}

class SavesDuringUserActions : public ::testing::TestWithParam<SaveCase>
{
};

TEST_P (SavesDuringUserActions, EverySaveReloadsToOneWholeState)
{
    const auto& userCase = GetParam();
    const auto first = settingOf (3), second = settingOf (14);

    // Slot A holds the first program, slot B the second; B's history can undo it.
    NMBLProcessor p;
    p.setCurrentProgram (first.program);
    p.selectCompareSlot (Slot::B);
    p.setCurrentProgram (second.program);
    ASSERT_TRUE (isSetting (nmbl::test::values (p), p.getCurrentProgram(), second));

    std::atomic<bool> done { false };
    std::atomic<int> savesMade { 0 };
    std::vector<juce::MemoryBlock> saves;
    std::thread host ([&]
                      {
                          while (! done)
                          {
                              saves.push_back (chunkOf (p));
                              ++savesMade;
                          }
                      });

    for (auto step = 0; savesMade.load() < 300; ++step)
        userCase.userAction (p, step);
    done = true;
    host.join();

    NMBLProcessor reader;
    auto torn = 0;
    for (const auto& save : saves)
    {
        restore (reader, save);
        if (! userCase.isWhole (Reloaded (reader), first, second))
            ++torn;
    }
    EXPECT_EQ (torn, 0) << "of " << saves.size() << " saves";
}

INSTANTIATE_TEST_SUITE_P (
    HostThread, SavesDuringUserActions,
    ::testing::Values (
        SaveCase { "compare switching",
                   [] (NMBLProcessor& p, int step) { p.selectCompareSlot (step % 2 == 0 ? Slot::A : Slot::B); },
                   [] (const Reloaded& r, const Setting& first, const Setting& second)
                   {
                       // The slot being edited is in the parameters, the other one stored.
                       const auto& edited = r.active == Slot::A ? first : second;
                       const auto& stored = r.active == Slot::A ? second : first;
                       return isSetting (r.values, r.program, edited) && isSetting (r.other, stored);
                   } },
        SaveCase { "undo and redo",
                   [] (NMBLProcessor& p, int step)
                   {
                       if (step % 2 == 0)
                           p.undoHistory.undo();
                       else
                           p.undoHistory.redo();
                   },
                   [] (const Reloaded& r, const Setting& first, const Setting& second)
                   {
                       return isSetting (r.values, r.program, first) || isSetting (r.values, r.program, second);
                   } }),
    [] (const auto& test) { return juce::String (test.param.name).replaceCharacter (' ', '_').toStdString(); });

//==============================================================================
// Holds a thread inside its first state change until another thread has begun
// its own, so that a user action and a host's restore overlap. A listener on
// every parameter and on the parameter tree sees the change.
class PauseAtFirstChange : private juce::AudioProcessorParameter::Listener,
                           private juce::ValueTree::Listener
{
public:
    explicit PauseAtFirstChange (NMBLProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
        processor.apvts.state.addListener (this);
    }

    ~PauseAtFirstChange() override
    {
        processor.apvts.state.removeListener (this);
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    /** The next change on this thread runs whileHeld before it goes on. */
    void arm (std::function<void()> whileHeld)
    {
        held = std::move (whileHeld);
        armingThread = std::this_thread::get_id();
        othersChanged = false;
        armed = true;
    }

    /** Stops waiting for the armed change; true when it came. */
    bool disarm() { return ! armed.exchange (false); }

    /** Whether a thread the pause is not armed for has changed anything since arming. */
    std::atomic<bool> othersChanged { false };

private:
    void changed()
    {
        if (std::this_thread::get_id() != armingThread.load())
            othersChanged = true;
        else if (armed.exchange (false))
            held();
    }

    void parameterValueChanged (int, float) override { changed(); }
    void parameterGestureChanged (int, bool) override {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }

    NMBLProcessor& processor;
    std::function<void()> held;
    std::atomic<std::thread::id> armingThread;
    std::atomic<bool> armed { false };
};

// The calling thread, as the kernel names it.
long kernelThreadID()
{
    return static_cast<long> (::syscall (SYS_gettid));
}

// Whether the thread sleeps on one of the processor's locks: the kernel records the
// futex wait it is in, with the lock's address first (Linux).
bool sleepsOnALockOf (const NMBLProcessor& p, long thread)
{
    std::ifstream call ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    long number = -1;
    std::string address;
    if (! (call >> number >> address) || number != SYS_futex)
        return false;

    const auto lock = static_cast<std::uintptr_t> (std::stoull (address, nullptr, 16));
    const auto start = reinterpret_cast<std::uintptr_t> (&p);
    return lock >= start && lock < start + sizeof (NMBLProcessor);
}

// The other thread, as it enters the processor while this one holds a change or a restore.
struct OtherThread
{
    std::atomic<long> id { 0 };
    std::atomic<bool> returned { false };
};

// Lets the other thread run into the state it is about to change, until it has changed
// something, sleeps on a lock of the processor's (this thread holds the only one held),
// or has returned. However slow the machine, it has then begun while this thread's
// change or restore was under way.
void giveWay (const NMBLProcessor& p, const PauseAtFirstChange& pause, const OtherThread& other)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (! pause.othersChanged.load() && ! other.returned.load() && ! sleepsOnALockOf (p, other.id.load())
           && juce::Time::getMillisecondCounterHiRes() < end)
        std::this_thread::yield();
}

struct UserAction
{
    const char* name;
    std::function<void (NMBLProcessor&)> run;
};

void PrintTo (const UserAction& a, std::ostream* os)
{
    *os << a.name;
}

class RestoreDuringUserAction : public ::testing::TestWithParam<UserAction>
{
protected:
    // The project the host restores: program 9 with a slot B and mappings of its own.
    static juce::MemoryBlock project()
    {
        NMBLProcessor p;
        p.setCurrentProgram (9);
        gesture (p, "tone", 0.12f);
        p.selectCompareSlot (Slot::B);
        gesture (p, "mix", 0.91f);
        p.selectCompareSlot (Slot::A);
        setMappings (p, { { 7, 1, "mix" }, { 9, 2, "size" } });
        return chunkOf (p);
    }

    // The session the user works in: history to undo and redo in both slots, other mappings.
    static void furnish (NMBLProcessor& p)
    {
        p.setCurrentProgram (2);
        gesture (p, "size", 0.2f);
        gesture (p, "bloom", 0.7f);
        p.undoHistory.undo();
        p.selectCompareSlot (Slot::B);
        p.setCurrentProgram (14);
        gesture (p, "interval", 1.0f);
        p.selectCompareSlot (Slot::A);
        setMappings (p, { { 1, 1, "mix" }, { 3, 1, "size" } });
    }

    // The restored project, with no undo or redo step in the slot being edited.
    bool isRestored (NMBLProcessor& p) const
    {
        const auto stacks = p.undoHistory.getStacks();
        return Reloaded (p) == expected && stacks.undo.empty() && stacks.redo.empty();
    }

    static Reloaded reloaded (const juce::MemoryBlock& chunk)
    {
        NMBLProcessor reader;
        restore (reader, chunk);
        return Reloaded (reader);
    }

    const juce::MemoryBlock chunk = project();
    const Reloaded expected = reloaded (chunk);
};

// The user's action is under way when the host's restore begins.
TEST_P (RestoreDuringUserAction, RestoreBeginningDuringTheActionWins)
{
    for (auto round = 0; round < 20; ++round)
    {
        NMBLProcessor p;
        furnish (p);
        PauseAtFirstChange pause (p);

        std::atomic<bool> actionUnderWay { false }, restoreCalled { false };
        OtherThread restoring;
        std::thread host ([&]
                          {
                              restoring.id = kernelThreadID();
                              while (! actionUnderWay.load())
                                  std::this_thread::yield();
                              restoreCalled = true;
                              restore (p, chunk);
                              restoring.returned = true;
                          });

        pause.arm ([&]
                   {
                       actionUnderWay = true;
                       while (! restoreCalled.load())
                           std::this_thread::yield();
                       giveWay (p, pause, restoring);
                   });
        GetParam().run (p);
        if (! pause.disarm())
            actionUnderWay = true; // it changed nothing: the restore simply follows it
        host.join();

        EXPECT_TRUE (isRestored (p)) << "round " << round;
    }
}

// The host's restore is under way when the user's action begins.
TEST_P (RestoreDuringUserAction, ActionBeginningDuringTheRestoreGivesWay)
{
    for (auto round = 0; round < 20; ++round)
    {
        NMBLProcessor p;
        furnish (p);
        PauseAtFirstChange pause (p);

        std::atomic<bool> restoreUnderWay { false }, actionCalled { false };
        OtherThread acting;
        acting.id = kernelThreadID();
        p.whileRestoring = [&]
        {
            restoreUnderWay = true;
            while (! actionCalled.load())
                std::this_thread::yield();
            giveWay (p, pause, acting);
        };
        std::thread host ([&] { restore (p, chunk); });

        while (! restoreUnderWay.load())
            std::this_thread::yield();
        actionCalled = true;
        GetParam().run (p);
        acting.returned = true;
        host.join();

        EXPECT_TRUE (isRestored (p)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P (
    HostThread, RestoreDuringUserAction,
    ::testing::Values (UserAction { "undo", [] (NMBLProcessor& p) { p.undoHistory.undo(); } },
                       UserAction { "redo", [] (NMBLProcessor& p) { p.undoHistory.redo(); } },
                       UserAction { "switch to B", [] (NMBLProcessor& p) { p.selectCompareSlot (Slot::B); } },
                       UserAction { "copy A to B", [] (NMBLProcessor& p) { p.copyAToB(); } },
                       UserAction { "forget a mapping", [] (NMBLProcessor& p) { p.midiLearn.removeMapping ("mix"); } },
                       UserAction { "clear the mappings", [] (NMBLProcessor& p) { p.midiLearn.clearAllMappings(); } }),
    [] (const auto& test) { return juce::String (test.param.name).replaceCharacter (' ', '_').toStdString(); });

// A knob drag begins while the host restores a project: the undo step the drag
// records must not bring back the settings from before the restore.
TEST (RestoreDuringAKnobDrag, TheStepTakenAcrossTheRestoreIsDropped)
{
    NMBLProcessor source;
    source.setCurrentProgram (9);
    const auto chunk = chunkOf (source);

    NMBLProcessor p;
    p.setCurrentProgram (2);
    gesture (p, "bloom", 0.7f);

    // Hold the drag's step between taking the settings and storing them.
    std::atomic<int> tagsRead { 0 };
    std::atomic<bool> held { false }, restored { false };
    p.undoHistory.setTagGetter ([&]
                                {
                                    if (++tagsRead == 2)
                                    {
                                        held = true;
                                        while (! restored.load())
                                            std::this_thread::yield();
                                    }
                                    return p.presetTag();
                                });
    std::thread host ([&]
                      {
                          while (! held.load())
                              std::this_thread::yield();
                          restore (p, chunk);
                          restored = true;
                      });

    // "output" is the same in both, so the restore never waits for the drag's parameter.
    auto& knob = *p.apvts.getParameter ("output");
    knob.beginChangeGesture();
    host.join();
    knob.endChangeGesture();
    p.undoHistory.setTagGetter ([&p] { return p.presetTag(); });

    EXPECT_TRUE (p.undoHistory.getStacks().undo.empty());
    EXPECT_EQ (p.undoHistory.firstDifferentFromNow(), -1);
}

//==============================================================================
// A host's program change reaches the host's own copy of the values only when
// the values change on the message thread: JUCE's VST3 layer sends values that
// change elsewhere as output changes of a later block, which a host may apply
// late (after a restore) or to its edit controller alone.
TEST (HostProgramChange, AppliesOnTheCallingThreadAsNoUndoStep)
{
    NMBLProcessor p;
    gesture (p, "bypass", 1.0f);
    const auto undoSteps = p.undoHistory.getStacks().undo.size();

    std::vector<float> valuesOnReturn;
    int programOnReturn = -1;
    std::thread host ([&]
                      {
                          p.setCurrentProgram (14);
                          valuesOnReturn = nmbl::test::values (p);
                          programOnReturn = p.getCurrentProgram();
                      });
    host.join(); // the message loop does not run: nothing waits for it

    auto expected = settingOf (14).values;
    expected.back() = 1.0f; // a program never touches bypass
    EXPECT_EQ (valuesOnReturn, expected);
    EXPECT_EQ (programOnReturn, 14);
    EXPECT_EQ (p.undoHistory.getStacks().undo.size(), undoSteps) << "a host's program change is no undo step";
}

TEST (HostProgramChange, StillAppliesWhenTheMessageThreadDoesNotAnswer)
{
    // Nobody runs the message loop here: the host thread must not wait forever.
    NMBLProcessor p;
    std::thread host ([&] { p.setCurrentProgram (7); });
    host.join();

    // The change left behind must never run later, over newer settings.
    gesture (p, "shimmer", 0.05f);
    pumpForTicks (nmbl::EditDelivery::kTickMs, 5);

    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("interval")->getValue(), settingOf (7).values[4]);
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("shimmer")->getValue(), 0.05f);
}

class ProgramChangeAndRestore : public ::testing::TestWithParam<bool>
{
};

// A host changes the program on one thread and restores a project on another.
// When the restore is under way first, the program change waits for it and then
// does nothing; when the program change came first, nothing of it may arrive
// after the restore (listeners hear it late, at the next block or on the message
// thread, with the values the parameters hold then).
TEST_P (ProgramChangeAndRestore, TheRestoreWins)
{
    const auto restoreBeginsFirst = GetParam();

    NMBLProcessor source;
    source.setCurrentProgram (11);
    gesture (source, "size", 0.93f);
    gesture (source, "bypass", 1.0f);
    setMappings (source, { { 5, 1, "tone" } });
    const auto chunk = chunkOf (source);
    NMBLProcessor reference;
    restore (reference, chunk);
    const Reloaded expected (reference);

    for (auto round = 0; round < 20; ++round)
    {
        NMBLProcessor p;
        p.prepareToPlay (44100.0, 64);
        PauseAtFirstChange pause (p);
        std::atomic<bool> restoreUnderWay { false }, programChangeCalled { false };
        std::atomic<int> finished { 0 };
        OtherThread programChanging;

        std::thread programChange;
        if (restoreBeginsFirst)
        {
            p.whileRestoring = [&]
            {
                restoreUnderWay = true;
                while (! programChangeCalled.load())
                    std::this_thread::yield();
                giveWay (p, pause, programChanging);
            };
            programChange = std::thread ([&]
                                         {
                                             programChanging.id = kernelThreadID();
                                             while (! restoreUnderWay.load())
                                                 std::this_thread::yield();
                                             programChangeCalled = true;
                                             p.setCurrentProgram (1 + round % 13);
                                             programChanging.returned = true;
                                             ++finished;
                                         });
        }
        else
        {
            std::thread ([&] { p.setCurrentProgram (1 + round % 13); }).join();
            ++finished;
        }

        std::thread restoring ([&]
                               {
                                   restore (p, chunk);
                                   ++finished;
                               });

        ASSERT_TRUE (pumpUntil ([&] { return finished.load() == 2; }));
        restoring.join();
        if (programChange.joinable())
            programChange.join();

        // Whatever is still owed reaches listeners now; it must not move anything.
        std::thread ([&p]
                     {
                         juce::AudioBuffer<float> buffer (2, 64);
                         juce::MidiBuffer midi;
                         buffer.clear();
                         p.processBlock (buffer, midi);
                     })
            .join();
        pumpForTicks (nmbl::EditDelivery::kTickMs, 3);

        EXPECT_TRUE (Reloaded (p) == expected) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P (HostThreads, ProgramChangeAndRestore, ::testing::Bool(),
                          [] (const auto& test) { return test.param ? "RestoreFirst" : "ProgramChangeFirst"; });
} // namespace
