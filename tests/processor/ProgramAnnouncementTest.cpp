// A program the plug-in picks itself reaches the host's program parameter through
// JUCE's layer (updateHostDisplay with the program changed), from the message thread;
// a program the host picked, or restored, is announced to no one.

#include "tests/processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Slot = NMBLProcessor::Slot;
using namespace nmbl::test;

// Where JUCE's VST3 layer hears of a program change: it then tells the host of the
// program the processor holds.
class ProgramWatch : public juce::AudioProcessorListener
{
public:
    // The watch registers in its constructor and unregisters in its destructor, so it must not
    // outlive the processor.
    explicit ProgramWatch (NMBLProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProgramWatch() override { processor.removeListener (this); }

    // Only notifications flagged programChanged are recorded, together with the program held at
    // that moment and the calling thread. The mutex guards the record because notifications may
    // arrive on any thread.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.programChanged)
            return;
        const std::lock_guard<std::mutex> held (lock);
        heard.push_back ({ processor.getCurrentProgram(), std::this_thread::get_id() });
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    struct Announcement
    {
        int program;
        std::thread::id thread;
    };

    // Returns a copy taken under the lock, so the caller can inspect it while more notifications
    // arrive.
    std::vector<Announcement> announcements()
    {
        const std::lock_guard<std::mutex> held (lock);
        return heard;
    }

    void forget()
    {
        const std::lock_guard<std::mutex> held (lock);
        heard.clear();
    }

private:
    NMBLProcessor& processor;
    std::mutex lock;
    std::vector<Announcement> heard;
};

// The number of delivery ticks pumped, so that any pending announcement has time to reach the
// message thread.
constexpr int kQuietTicks = 6;

struct OwnPick
{
    const char* name;
    std::function<void (NMBLProcessor&)> before; // on the message thread, not watched
    // The pick runs while watched, and program is the index expected once it has run.
    std::function<void (NMBLProcessor&)> pick;
    int program;
};

void PrintTo (const OwnPick& c, std::ostream* os)
{
    *os << c.name;
}

class OwnProgramPick : public ::testing::TestWithParam<OwnPick>
{
};

TEST_P (OwnProgramPick, IsAnnouncedOnceFromTheMessageThread)
{
    NMBLProcessor p;
    // The before step runs, and its announcements are drained by pumping before the watch exists,
    // so only the pick's own announcement is counted.
    GetParam().before (p);
    pumpForTicks (nmbl::EditDelivery::kTickMs, kQuietTicks);

    ProgramWatch watch { p };
    GetParam().pick (p);
    ASSERT_EQ (p.getCurrentProgram(), GetParam().program);
    pumpForTicks (nmbl::EditDelivery::kTickMs, kQuietTicks);

    const auto heard = watch.announcements();
    // Exactly one announcement is expected, made on this (message) thread and carrying the picked
    // program.
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].program, GetParam().program);
    EXPECT_EQ (heard[0].thread, std::this_thread::get_id());
}

// Builds user preset XML from a throwaway processor set to the given program.
std::unique_ptr<juce::XmlElement> presetOfProgram (int program)
{
    NMBLProcessor source;
    source.setCurrentProgram (program);
    return source.userPresetXml();
}

INSTANTIATE_TEST_SUITE_P (
    EditDelivery, OwnProgramPick,
    ::testing::Values (
        OwnPick { "editor's menu", [] (NMBLProcessor&) {}, [] (NMBLProcessor& p) { p.setCurrentProgram (6); }, 6 },
        OwnPick { "reset", [] (NMBLProcessor& p) { p.setCurrentProgram (6); }, [] (NMBLProcessor& p) { p.resetToDefaults(); }, 0 },
        OwnPick { "undo", [] (NMBLProcessor& p) { p.setCurrentProgram (6); },
                  [] (NMBLProcessor& p) { p.undoHistory.undo(); }, 0 },
        OwnPick { "redo",
                  [] (NMBLProcessor& p)
                  {
                      p.setCurrentProgram (6);
                      p.undoHistory.undo();
                  },
                  [] (NMBLProcessor& p) { p.undoHistory.redo(); }, 6 },
        OwnPick { "A/B switch",
                  [] (NMBLProcessor& p)
                  {
                      p.selectCompareSlot (Slot::B);
                      p.setCurrentProgram (6);
                  },
                  [] (NMBLProcessor& p) { p.selectCompareSlot (Slot::A); }, 0 },
        OwnPick { "A to B copy",
                  [] (NMBLProcessor& p)
                  {
                      p.setCurrentProgram (9);
                      p.selectCompareSlot (Slot::B);
                      p.setCurrentProgram (6);
                  },
                  [] (NMBLProcessor& p) { p.copyAToB(); }, 9 },
        OwnPick { "preset file", [] (NMBLProcessor&) {},
                  [] (NMBLProcessor& p) { p.loadUserPresetState (*presetOfProgram (11), "Mine"); }, 11 }),
    [] (const auto& test) { return juce::String (test.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzAB").toStdString(); });

// The host knows what it picked and what it restored: nothing comes back for them.
TEST (EditDelivery, AProgramTheHostPickedOrRestoredIsNotAnnounced)
{
    NMBLProcessor source;
    source.setCurrentProgram (12);
    const auto twelve = chunkOf (source);
    source.setCurrentProgram (3);
    const auto three = chunkOf (source);

    NMBLProcessor p;
    ProgramWatch watch { p };

    // A pick and a restore on a host thread, then a restore on the message thread; none of them
    // may produce an announcement.
    onHostThread ([&] { p.setCurrentProgram (6); });
    onHostThread ([&] { restore (p, twelve); });
    EXPECT_EQ (p.getCurrentProgram(), 12);
    restore (p, three);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    // Pumping first means any announcement still queued would have arrived before the check.
    pumpForTicks (nmbl::EditDelivery::kTickMs, kQuietTicks);

    EXPECT_TRUE (watch.announcements().empty());
}
} // namespace
