/*
 * Tests for windowsize, which remembers the editor's window scale in a per-user XML properties
 * file. load reads the "windowScale" key and returns the value limited to the allowed scales, or
 * 1.0 when the file, the key or a finite number is missing. save writes the scale with four
 * decimals as the file's only key, and remembering() switches both of them off. The fixture
 * deletes the file and turns remembering on before and after each test, so no test sees another
 * test's file or switch. Further cases cover oversized files, FIFOs and saves that change nothing.
 */
#include "editor/WindowSize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test works on its own settings file under the test's HOME.
struct WindowSizeFile : ::testing::Test
{
    WindowSizeFile()
    {
        // Deleting the file first means a leftover from an earlier run cannot decide what load
        // returns.
        file().deleteFile();
        windowsize::remembering() = true;
    }

    ~WindowSizeFile() override
    {
        file().deleteFile();
        windowsize::remembering() = true;
    }

    // This is the path where the options for the test name would save.
    static juce::File file() { return windowsize::options (kName).getDefaultFile(); }

    // store writes any text at all under the key, bypassing save's formatting and limits, so load
    // can be fed malformed values.
    static void store (const juce::String& value)
    {
        juce::PropertiesFile settings (windowsize::options (kName));
        settings.setValue ("windowScale", value);
        settings.saveIfNeeded();
    }

    static juce::String stored()
    {
        const juce::PropertiesFile settings (windowsize::options (kName));
        return settings.getValue ("windowScale");
    }

    static constexpr auto kName = "NimbrelWindowTest";
};
} // namespace

TEST_F (WindowSizeFile, SettingsLiveInTheUsersConfigurationFolder)
{
    // The options keep the file per user, as XML with case-sensitive keys, saved at once and
    // without a process lock.
    const auto options = windowsize::options ("Nimbrel");
    EXPECT_EQ (options.applicationName, "Nimbrel");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 0);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The file sits in the .config folder under the user's home directory.
    EXPECT_EQ (options.getDefaultFile(), home.getChildFile (".config/Tollmere/Nimbrel.settings"));

    // These are the five scales the editor offers; the smallest and largest bound what load and
    // save accept.
    EXPECT_EQ (windowsize::scales, (std::array<float, 5>{0.75f, 1.0f, 1.25f, 1.5f, 2.0f}));
}

TEST_F (WindowSizeFile, LoadLimitsWhatIsStored)
{
    EXPECT_FALSE (file().exists());
    // With no file, load returns 1.0 and does not create a file.
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0f);
    EXPECT_FALSE (file().exists()); // loading never writes

    // Tracing the table: "3" is limited to 2.0, while "0.5", "-4" and "1e-300" rise to 0.75. Text
    // with no number, such as "large", also gives 0.75. Values that are not finite as floats fall
    // back to 1.0, including "3.5e38", which is beyond the float range, and "-1e300", which would
    // otherwise be limited to 0.75.
    const std::vector<std::pair<juce::String, float>> table{
        {"1.5", 1.5f},     {"1.2500", 1.25f}, {"3", 2.0f},     {"0.5", 0.75f},   {"-4", 0.75f},
        {"large", 0.75f},  {"", 0.75f},       {"1e300", 1.0f}, {"-1e300", 1.0f}, {"3.5e38", 1.0f},
        {"1e-300", 0.75f}, {"nan", 1.0f},     {"inf", 1.0f},   {"-inf", 1.0f},   {"2.0000", 2.0f},
    };

    for (const auto& [text, expected] : table)
    {
        store (text);
        EXPECT_FLOAT_EQ (windowsize::load (kName), expected) << text;
    }
}

TEST_F (WindowSizeFile, UnreadableFileLoadsAsOne)
{
    file().getParentDirectory().createDirectory();
    // A truncated document cannot be parsed and loads as 1.0.
    file().replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowScale\" val=");
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0f);

    // A valid file without the windowScale key also loads as 1.0.
    file().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"other\" val=\"1.5\"/></PROPERTIES>\n");
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0f);
}

TEST_F (WindowSizeFile, SaveWritesFourDecimalsAndKeepsOnlyTheScale)
{
    {
        // Another key is written first, so the checks below can show that save drops it.
        juce::PropertiesFile settings (windowsize::options (kName));
        settings.setValue ("theme", "night");
    }
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0f);

    // Out-of-range scales are limited before writing: 2.5 is stored as 2.0000 and 0.5 as 0.7500.
    // 1000/960, which is 1.041666…, is stored as 1.0417 and not moved to a listed scale.
    for (const auto& [scale, text] : std::vector<std::pair<float, juce::String>>{
             {2.5f, "2.0000"}, {0.5f, "0.7500"}, {1.25f, "1.2500"}, {1.0f, "1.0000"}, {1000.0f / 960.0f, "1.0417"}})
    {
        windowsize::save (kName, scale);
        EXPECT_EQ (stored(), text) << scale;
    }

    const auto xml = juce::parseXML (file());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    // After save the file holds one element, so the earlier "theme" key is gone.
    EXPECT_EQ (xml->getNumChildElements(), 1);

    const juce::PropertiesFile settings (windowsize::options (kName));
    EXPECT_FALSE (settings.containsKey ("theme"));
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0417f);
}

// Many keys, however written, cost JUCE's properties file time by the square
// of their number, on the message thread: a file that can't be ours is not read.
TEST_F (WindowSizeFile, AFileFarLargerThanAScaleIsNeitherReadNorKept)
{
    // 3000 dummy keys push the file past 64 KiB, with a valid windowScale of 1.5 placed at its
    // end.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (auto i = 0; i < 3000; ++i)
        text << "  <VALUE name=\"key" << i << "\" val=\"0\"/>\n";
    text << "  <VALUE name=\"windowScale\" val=\"1.5\"/>\n</PROPERTIES>\n";
    ASSERT_GT (text.getDataSize(), 64u * 1024u);

    file().getParentDirectory().createDirectory();
    ASSERT_TRUE (file().replaceWithData (text.getData(), text.getDataSize()));
    // The oversized file is not read at all, so the 1.5 inside it is ignored and load returns 1.0.
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0f);

    // save replaces the oversized file with a one-key file instead of carrying the 3000 keys
    // forward.
    windowsize::save (kName, 1.25f);
    const auto xml = juce::parseXML (file());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "windowScale");
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.25f);
}

// Opening a FIFO waits for a writer: the editor would never open.
TEST_F (WindowSizeFile, OnlyARegularFileIsReadOrReplaced)
{
    file().getParentDirectory().createDirectory();
    const auto pipe = file().getSiblingFile ("pipe");
    pipe.deleteFile();
    // mkfifo with mode 0600 makes a named pipe, so opening it for reading blocks until a writer
    // appears.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // The pipe is tried both in the file's place and behind a symbolic link, so a check that does
    // not follow links cannot pass the second case.
    for (const auto viaLink : {false, true})
    {
        SCOPED_TRACE (viaLink ? "link to a FIFO" : "FIFO");
        file().deleteFile();
        if (viaLink)
            ASSERT_TRUE (pipe.createSymbolicLink (file(), true));
        else
            ASSERT_TRUE (pipe.moveFileTo (file()));

        // Each call runs on a thread of its own, so that a wait ends the case, not the test.
        const auto waitsForAWriter = [] (auto job)
        {
            // The job runs on its own thread; finishing within 20 seconds means it did not block,
            // and the lambda returns false.
            auto running = std::async (std::launch::async, job);
            if (running.wait_for (std::chrono::seconds (20)) == std::future_status::ready)
                return false;

            // A writer that comes and goes lets the blocked reader end.
            while (running.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
                if (const auto fd = ::open (file().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close (fd);
            return true;
        };

        auto loaded = 0.0f;
        // load must give up on the pipe at once and return its default of 1.0.
        EXPECT_FALSE (waitsForAWriter ([&loaded] { loaded = windowsize::load (kName); }));
        EXPECT_FLOAT_EQ (loaded, 1.0f);
        EXPECT_FALSE (waitsForAWriter ([] { windowsize::save (kName, 1.5f); }));

        // Still what it was: not replaced by a settings file.
        struct stat info;
        // stat follows the link, so in both cases this checks that the path still leads to the
        // FIFO.
        ASSERT_EQ (::stat (file().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode));

        // In the direct case the pipe is moved back to its sibling name for the next iteration; in
        // the link case it never moved.
        if (!viaLink)
            ASSERT_TRUE (file().moveFileTo (pipe));
    }

    file().deleteFile();
    pipe.deleteFile();
}

TEST_F (WindowSizeFile, SavingTheStoredScaleLeavesTheFileAlone)
{
    windowsize::save (kName, 1.5f);
    // The modification time is set to a fixed past moment, so any rewrite of the file shows up as
    // a changed time.
    const auto written = juce::Time (2001, 0, 1, 0, 0);
    ASSERT_TRUE (file().setLastModificationTime (written));

    windowsize::save (kName, 1.5f);
    EXPECT_EQ (file().getLastModificationTime(), written);

    // A different scale does rewrite the file.
    windowsize::save (kName, 1.25f);
    EXPECT_NE (file().getLastModificationTime(), written);
}

TEST_F (WindowSizeFile, SwitchedOffNeitherReadsNorWrites)
{
    windowsize::save (kName, 1.5f);
    const auto before = file().loadFileAsString();

    // While switched off, load ignores the 1.5 on disk and save leaves the file unchanged; after
    // the file is deleted, save does not create it again.
    windowsize::remembering() = false;
    EXPECT_FLOAT_EQ (windowsize::load (kName), 1.0f);
    windowsize::save (kName, 0.75f);
    EXPECT_EQ (file().loadFileAsString(), before);

    file().deleteFile();
    windowsize::save (kName, 0.75f);
    EXPECT_FALSE (file().exists());

    // Switching back on restores both directions at once.
    windowsize::remembering() = true;
    windowsize::save (kName, 0.75f);
    EXPECT_FLOAT_EQ (windowsize::load (kName), 0.75f);
}
