// The editor's header keys, preset menu, preset file choosers and messages.
// Menus and message boxes are real windows, so this needs a display; file
// choosers never open: the tests launch them through the editor's own hook.
#include "editor/CorvelEditor.h"
#include "processor/PresetFile.h"
#include "processor/Presets.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The menu texts end in this single character rather than three dots, so expected lines are built
// with it.
const juce::String ellipsis = juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));
const juce::String presetExtension{NMBLPresetFile::extension};

using nmbl::test::pumpUntil;

// Runs the message loop for a while so that posted callbacks, menu results and window creation get
// to happen before the next check.
void pump (int ms = 60)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

juce::Component* topModal()
{
    // Index 0 is the topmost modal component: an open popup menu or alert window, or null when
    // none is open.
    return juce::Component::getCurrentlyModalComponent (0);
}

juce::AlertWindow* openAlert()
{
    return dynamic_cast<juce::AlertWindow*> (topModal());
}

/** The body text of an alert window: its description reads "<title>. <body>". */
juce::String alertBody (juce::AlertWindow& box)
{
    // When the description lacks the "<title>. " prefix, the whole description is returned with a
    // leading "?", so a comparison fails and shows what was there.
    const auto prefix = box.getName() + ". ";
    const auto description = box.getDescription();
    return description.startsWith (prefix) ? description.substring (prefix.length()) : juce::String ("?" + description);
}

juce::StringArray alertButtons (juce::AlertWindow& box)
{
    juce::StringArray names;
    // Only children that are buttons count, in child order, so the result lists the box's buttons
    // as it laid them out.
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            names.add (button->getButtonText());
    return names;
}

/** A menu as lines: "ID text", "(off)" when disabled, "*" when ticked; a
    submenu as "name >" with its items indented below; "---" a separator. */
void describe (const juce::PopupMenu& menu, std::vector<std::string>& lines, const std::string& indent = {})
{
    // Items are visited in menu order, and each submenu's lines follow its own line, indented two
    // more spaces per level.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.push_back (indent + "---");
        }
        else if (item.subMenu != nullptr)
        {
            lines.push_back (indent + item.text.toStdString() + " >" + (item.isEnabled ? "" : " (off)"));
            describe (*item.subMenu, lines, indent + "  ");
        }
        else
        {
            // A disabled item gets " (off)" before a tick's " *", so a disabled ticked item would
            // read "ID text (off) *".
            lines.push_back (indent + std::to_string (item.itemID) + " " + item.text.toStdString() +
                             (item.isEnabled ? "" : " (off)") + (item.isTicked ? " *" : ""));
        }
    }
}

// Convenience form that starts with no indent and returns the collected lines.
std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    describe (menu, lines);
    return lines;
}

// The factory part of the main menu: Init with ID 1, a separator, then one submenu per category.
// Item IDs are program numbers plus one, so program 3 is ID 4, "Fifth Pad".
const std::vector<std::string> factoryLines{"1 Init",
                                            "---",
                                            "Pad >",
                                            "  2 Atmosphere Pad",
                                            "  3 Slow Swell Pad",
                                            "  4 Fifth Pad",
                                            "Guitar >",
                                            "  5 Anthem Guitar",
                                            "  6 Endless Guitar",
                                            "  7 Clean Electric",
                                            "Interval >",
                                            "  8 Fifth Heaven",
                                            "  9 Low Glow",
                                            "Vocal >",
                                            "  10 Vocal Halo",
                                            "  11 Smooth Tail",
                                            "  12 Phrase Bloom",
                                            "Subtle >",
                                            "  13 Hint of Shimmer",
                                            "  14 Plain Hall",
                                            "Wash >",
                                            "  15 Endless Cascade"};

// Takes the first list by value so each test can append its own tail to the shared factory lines
// without changing them.
std::vector<std::string> joined (std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert (lines.end(), more.begin(), more.end());
    return lines;
}

/** What the tests' chooser hook was handed. */
struct Launches
{
    // Every chooser and flag set handed to the hook, in launch order; only the latest result
    // callback is kept, and calling it stands in for the user picking a file or cancelling.
    std::vector<juce::FileChooser*> choosers;
    std::vector<int> flags;
    std::function<void (const juce::File&)> answer;
};

class EditorPresetsTest : public ::testing::Test
{
protected:
    // The preset folder and the scratch folder are removed before each test, so menus and choosers
    // start from a missing folder and no earlier test's files are listed.
    void SetUp() override
    {
        folder().deleteRecursively();
        scratch.deleteRecursively();
        scratch.createDirectory();

        editor = std::make_unique<CorvelEditor> (processor);
        // Text the editor asks to open outside, such as a manual or the presets folder, is
        // recorded here instead and reported as opened.
        editor->openExternal = [this] (const juce::String& text)
        {
            opened.add (text);
            return true;
        };
    }

    void TearDown() override
    {
        // Menus and modal boxes are closed before the editor is destroyed, and the folders are
        // removed again so no files outlive the test.
        closeEverything();
        editor.reset();
        folder().deleteRecursively();
        scratch.deleteRecursively();
    }

    static void closeEverything()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Walks from the last index down so that leaving modal state, which can shrink the list,
        // does not skip entries; the pump then waits until every modal window has actually gone.
        for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
            if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
                modal->exitModalState (0);
        pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
    }

    static juce::File folder() { return NMBLPresetFile::defaultFolder(); }

    /** A small valid preset file that sets SHIMMER. */
    static juce::File writePreset (const juce::File& file, float shimmer = 0.9f)
    {
        file.getParentDirectory().createDirectory();
        // The file holds one PARAM element for "shimmer" with the given value, which is enough for
        // loading to change that parameter and for the file check to pass.
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Nimbrel program=\"0\">"
                              "<PARAM id=\"shimmer\" value=\"" +
                              juce::String (shimmer) + "\"/></Nimbrel>\n");
        return file;
    }

    // Builds a path in the preset folder with the preset extension added, for example "Alpha"
    // becomes "Alpha" followed by that extension.
    static juce::File presetNamed (const juce::String& name) { return folder().getChildFile (name + presetExtension); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float value (const char* id) { return param (id).getValue(); }

    // The change is wrapped in a begin and end gesture, as a knob drag would be, so it reaches the
    // processor like a user edit.
    void gesture (const char* id, float normalised)
    {
        auto& p = param (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

    void click (const juce::String& keyName)
    {
        // The ASSERT macros return from this helper only, so the calling test goes on unless it
        // checks for a fatal failure.
        auto* key = editor->keyNamed (keyName);
        ASSERT_NE (key, nullptr) << keyName;
        ASSERT_TRUE (key->onClick != nullptr) << keyName;
        key->onClick();
    }

    /** Puts the editor in a window, with its animation timer stopped so that only
        the actions under test refresh the keys. */
    void showOnScreen()
    {
        // The real menu and alert tests need the editor in a desktop window; the short pump lets
        // it appear before the timer is stopped.
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump();
        editor->stopTimer();
    }

    Launches& hookChoosers()
    {
        // Replaces the editor's way of running a chooser: nothing is shown, and the test later
        // answers by calling the stored callback with a file, or with an empty file to cancel.
        editor->chooserLauncher =
            [this] (juce::FileChooser& fileChooser, int flags, std::function<void (const juce::File&)> onResult)
        {
            launches.choosers.push_back (&fileChooser);
            launches.flags.push_back (flags);
            launches.answer = std::move (onResult);
        };
        return launches;
    }

    /** The preset field as the editor shows it. */
    std::pair<juce::String, juce::String> field() const
    {
        // The pair is the shown preset name and its badge, which reads "FACTORY" or "USER" in
        // these tests.
        return {editor->presetField.presetName, editor->presetField.badge};
    }

    NMBLProcessor processor;
    std::unique_ptr<CorvelEditor> editor;
    juce::StringArray opened;
    Launches launches;
    // Files that must lie outside the preset folder are written here, for example a preset loaded
    // from elsewhere or a symlink target.
    const juce::File scratch =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("EditorPresetsTest-scratch");
};

//==============================================================================
TEST_F (EditorPresetsTest, PresetKeysWalkTheMenuOrderAndWrap)
{
    const auto& order = NMBLPresets::menuOrder();
    // The expected programs below assume fifteen factory programs walked in order 0 to 14, as the
    // cases with program 3 show.
    ASSERT_EQ (order.size(), 15u);

    struct Case
    {
        int program;
        const char* userPreset;
        const char* key;
        int expected;
    };

    // Stepping wraps at both ends: next from 14 gives 0 and previous from 0 gives 14.
    const Case cases[]{
        {14, "", "Next preset", 0},
        {0, "", "Previous preset", 14},
        {3, "", "Next preset", 4},
        {3, "", "Previous preset", 2},
        // From a user file the walk starts at either end, whatever the program.
        {7, "Mine", "Next preset", order.front()},
        {7, "Mine", "Previous preset", order.back()},
        {0, "Mine", "Previous preset", order.back()},
    };

    for (const auto& c : cases)
    {
        // The trace names the key, start program and user preset, so a failing case can be told
        // apart.
        SCOPED_TRACE (juce::String (c.key) + " from " + juce::String (c.program) + " " + c.userPreset);
        processor.setCurrentProgram (c.program);
        processor.setUserPresetName (c.userPreset);

        click (c.key);

        EXPECT_EQ (processor.getCurrentProgram(), c.expected);
        EXPECT_TRUE (processor.getUserPresetName().isEmpty());
        // Every step ends on a factory program with the user preset name cleared, and the field
        // shows that program's name with the FACTORY badge.
        EXPECT_EQ (field(), std::make_pair (processor.getProgramName (c.expected), juce::String ("FACTORY")));
    }

    // The editor's own step walks the same way, any distance.
    processor.setCurrentProgram (2);
    // From 2, a step of -4 wraps to 2 - 4 + 15 = 13; then 13 + 31 = 44, and 44 modulo 15 gives 14.
    editor->stepPreset (-4);
    EXPECT_EQ (processor.getCurrentProgram(), 13);
    editor->stepPreset (31);
    EXPECT_EQ (processor.getCurrentProgram(), 14);

    // A step of 0 from a user file counts as a step back.
    processor.setUserPresetName ("Mine");
    // With a user preset active the program number is ignored, so a zero step lands on the last
    // entry of the menu order like a backward step.
    editor->stepPreset (0);
    EXPECT_EQ (processor.getCurrentProgram(), order.back());
    EXPECT_TRUE (processor.getUserPresetName().isEmpty());
}

TEST_F (EditorPresetsTest, PresetStepIsOneUndoStep)
{
    processor.setCurrentProgram (0);
    // The whole undo state is captured, so one Undo must bring back exactly this state, program
    // included.
    const auto before = processor.undoHistory.capture();
    click ("Next preset");
    ASSERT_EQ (processor.getCurrentProgram(), 1);

    click ("Undo");
    EXPECT_TRUE (processor.undoHistory.capture() == before);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (EditorPresetsTest, CompareKeysSelectAndCopySlots)
{
    gesture ("shimmer", 0.8f);
    // This is slot A's state after the edit, used to check that returning to A restores it and
    // that A>B copies it.
    const auto a = processor.undoHistory.capture();

    click ("B");
    EXPECT_EQ (processor.activeSlot.load(), NMBLProcessor::Slot::B);
    EXPECT_TRUE (editor->bKey.lit);
    EXPECT_FALSE (editor->aKey.lit);

    // This edit is made while B is active, so it belongs to slot B and leaves A's captured state
    // alone.
    gesture ("mix", 0.9f);
    click ("A");
    EXPECT_EQ (processor.activeSlot.load(), NMBLProcessor::Slot::A);
    EXPECT_TRUE (editor->aKey.lit);
    EXPECT_FALSE (editor->bKey.lit);
    EXPECT_TRUE (processor.undoHistory.capture() == a);
    // The inactive slot is now B, which holds the mix edit and so must differ from A.
    EXPECT_FALSE (processor.getOtherSlot() == a);

    click ("A>B");
    // After the copy the inactive slot B equals A, and A stays the active slot.
    EXPECT_TRUE (processor.getOtherSlot() == a);
    EXPECT_EQ (processor.activeSlot.load(), NMBLProcessor::Slot::A);
}

TEST_F (EditorPresetsTest, UndoAndRedoKeys)
{
    const auto start = value ("shimmer");
    gesture ("shimmer", 0.9f);
    // The key states are refreshed here so the Undo key reflects the gesture before it is checked.
    editor->refreshKeys();
    EXPECT_TRUE (editor->undoKey.isEnabled());

    click ("Undo");
    EXPECT_FLOAT_EQ (value ("shimmer"), start);
    EXPECT_TRUE (editor->redoKey.isEnabled());

    click ("Redo");
    EXPECT_FLOAT_EQ (value ("shimmer"), 0.9f);
    // Redo is disabled again once the only undone step has been redone.
    EXPECT_FALSE (editor->redoKey.isEnabled());
}

TEST_F (EditorPresetsTest, HelpOpensTheManual)
{
    click ("Help");
    // The recorded list must hold exactly the manual's address, and no modal window may open.
    EXPECT_EQ (opened, juce::StringArray{NIMBREL_MANUAL_URL});
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (EditorPresetsTest, SaveKeyRecordsTheRequestWithoutInteraction)
{
    // With interaction off, choosers are not created: the request is only counted and recorded.
    editor->interactive = false;
    click ("Save");

    EXPECT_EQ (editor->chooserCount, 1);
    EXPECT_EQ (editor->lastChooserRequest.title, "Save preset");
    // 134 is the save flag set checked in ChooserRequests: save mode, file selection and overwrite
    // warning.
    EXPECT_EQ (editor->lastChooserRequest.flags, 134);
    EXPECT_EQ (editor->chooser, nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (EditorPresetsTest, UnknownKeyNamesOnlyRefreshTheKeys)
{
    processor.setCurrentProgram (5);
    const auto before = processor.undoHistory.capture();

    // Near misses of real key names, by case, trailing space or empty text, and names with no key,
    // must all fall through to a refresh alone.
    for (const auto* name : {"Menu ", "menu", "next preset", "", "Preset", "Freeze"})
    {
        SCOPED_TRACE (name);
        // Changed behind the editor's back: only a refresh shows it.
        processor.setUserPresetName (juce::String ("Outside ") + name);

        editor->headerKeyClicked (name);

        EXPECT_EQ (field(), std::make_pair (juce::String ("Outside ") + name, juce::String ("USER")));
        EXPECT_EQ (processor.getCurrentProgram(), 5);
        EXPECT_EQ (processor.activeSlot.load(), NMBLProcessor::Slot::A);
        // Only the parameter values are compared, since the user preset name was just changed on
        // purpose.
        EXPECT_TRUE (processor.undoHistory.capture().values == before.values);
        EXPECT_EQ (editor->chooserCount, 0);
        EXPECT_TRUE (opened.isEmpty());
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    }
}

TEST_F (EditorPresetsTest, MenuAndSettingsKeysOpenMenusAndRefreshAtOnce)
{
    showOnScreen();

    for (const auto* key : {"Menu", "Settings"})
    {
        SCOPED_TRACE (key);
        processor.setUserPresetName (juce::String ("Before ") + key);

        click (key);

        // The single modal component is the menu that the key opened.
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 1);
        // The field already shows the new name while the menu is still open, so the click
        // refreshes before any menu result comes back.
        EXPECT_EQ (field().first, juce::String ("Before ") + key); // refreshed while the menu is open
        closeEverything();
    }
}

//==============================================================================
TEST_F (EditorPresetsTest, MenuOptionsFollowTheMenuScale)
{
    // Each expected height is 28 times the scale: 1.25 gives 35, 0.75 gives 21, and the half-way
    // cases 24.5 and 31.5 are expected as 24 and 32.
    const std::pair<float, int> cases[]{{1.0f, 28}, {1.25f, 35}, {1.5f, 42}, {0.875f, 24}, {1.125f, 32}, {0.75f, 21}};

    // The editor is moved so that its screen bounds differ from its local bounds, making the
    // target-area check meaningful.
    editor->setTopLeftPosition (100, 80);

    for (const auto& [scale, height] : cases)
    {
        editor->lookAndFeel->menuScale = scale;
        const auto options = editor->menuOptions (editor->settingsKey);

        EXPECT_EQ (options.getStandardItemHeight(), height) << scale;
        EXPECT_EQ (options.getTargetComponent(), editor.get());
        // The menu opens against the key's screen rectangle, with the editor as its target
        // component.
        EXPECT_EQ (options.getTargetScreenArea(), editor->settingsKey.getScreenBounds());
    }
}

TEST_F (EditorPresetsTest, MainMenuLayout)
{
    processor.setCurrentProgram (3);

    // No preset folder yet.
    const auto expected = joined (
        factoryLines, {"---", "User >", "  -1 No saved presets yet (off)", "---", "20001 Reset to default",
                       ("20002 Save preset" + ellipsis).toStdString(), ("20003 Load preset" + ellipsis).toStdString(),
                       "20004 Open presets folder", "---", ("20005 Check for updates" + ellipsis).toStdString()});
    auto withTick = expected;
    withTick[5] += " *"; // Fifth Pad, program 3

    EXPECT_EQ (describe (editor->buildMainMenu (true)), withTick);
    // Building the menu only lists the folder: it does not create it.
    EXPECT_FALSE (folder().exists());
    EXPECT_TRUE (editor->userPresetFiles.isEmpty());

    // The preset field's menu ends with the User submenu.
    auto withoutActions = std::vector<std::string> (withTick.begin(), withTick.begin() + 25);
    EXPECT_EQ (describe (editor->buildMainMenu (false)), withoutActions);

    // An empty folder reads the same.
    folder().createDirectory();
    EXPECT_EQ (describe (editor->buildMainMenu (false)), withoutActions);

    // The ellipsis is one character.
    EXPECT_EQ (ellipsis.length(), 1);
    // The same ending written as raw UTF-8 bytes, so the menu text must match the encoded form.
    EXPECT_EQ (expected.back(), std::string ("20005 Check for updates\xe2\x80\xa6"));
}

TEST_F (EditorPresetsTest, UserPresetsAreSortedNaturallyAndTicked)
{
    writePreset (presetNamed ("Take 10"));
    writePreset (presetNamed ("take 2"));
    writePreset (presetNamed ("Alpha"));

    processor.setCurrentProgram (3);
    processor.setUserPresetName ("take 2");

    // Files get IDs from 10000 in list order; the order is natural and ignores case, so "take 2"
    // comes before "Take 10" and "Alpha" comes first.
    const auto expected =
        joined (factoryLines, {"---", "User >", "  10000 Alpha", "  10001 take 2 *", "  10002 Take 10"});

    EXPECT_EQ (describe (editor->buildMainMenu (false)), expected);
    ASSERT_EQ (editor->userPresetFiles.size(), 3);
    EXPECT_EQ (editor->userPresetFiles[0], presetNamed ("Alpha"));
    EXPECT_EQ (editor->userPresetFiles[1], presetNamed ("take 2"));
    EXPECT_EQ (editor->userPresetFiles[2], presetNamed ("Take 10"));

    // The tick needs the exact name.
    processor.setUserPresetName ("Take 2");
    const auto lines = describe (editor->buildMainMenu (false));
    EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [] (const auto& l) { return l.back() == '*'; }), 0);

    // Back on a factory program, only the program is ticked.
    processor.setUserPresetName ({});
    const auto factory = describe (editor->buildMainMenu (false));
    // Index 5 is Fifth Pad, the item for program 3, and it must be the only ticked line.
    EXPECT_EQ (factory[5], "  4 Fifth Pad *");
    EXPECT_EQ (std::count_if (factory.begin(), factory.end(), [] (const auto& l) { return l.back() == '*'; }), 1);
}

TEST_F (EditorPresetsTest, OnlyPresetFilesDirectlyInTheFolderAreListed)
{
    // Besides one plain preset, the folder gets a non-preset file, a directory with the preset
    // extension, a preset in a subfolder and one with an upper-case extension.
    writePreset (presetNamed ("Real"));
    folder().getChildFile ("Notes.txt").replaceWithText ("not a preset");
    folder().getChildFile ("Dir" + presetExtension).createDirectory();
    writePreset (folder().getChildFile ("Sub").getChildFile ("Inner" + presetExtension));
    writePreset (folder().getChildFile ("Upper.NIMBRELPRESET"));

    const auto outside = writePreset (scratch.getChildFile ("Elsewhere" + presetExtension));
    // A symlink in the folder that points to a regular preset file outside it.
    ASSERT_TRUE (outside.createSymbolicLink (presetNamed ("Linked"), true));

    // A FIFO would block whoever opens it until a writer comes.
    ASSERT_EQ (::mkfifo (presetNamed ("Pipe").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (presetNamed ("Pipe").createSymbolicLink (presetNamed ("Linked pipe"), true));

    // Only the list of files is wanted here, so the returned menu is ignored.
    editor->buildMainMenu (false);

    juce::StringArray names;
    for (const auto& file : editor->userPresetFiles)
        names.add (file.getFileName());

    // JUCE's native listing ignores letter case on every platform, and the
    // extension check that loading makes does too.
    const juce::StringArray expected{"Linked" + presetExtension, "Real" + presetExtension, "Upper.NIMBRELPRESET"};
    EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));
}

// A file name is bytes; what in it is not UTF-8 is listed, loaded and shown
// as replacement characters, and the listed name still ticks its file.
TEST_F (EditorPresetsTest, NamesThatAreNotUtf8AreListedAsWellFormedText)
{
    const char bytes[] = "Pad \xed\xa0\x80";
    // The string is made straight from these bytes, so the file name on disk carries them as they
    // are.
    const auto raw = juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + sizeof (bytes) - 1));
    writePreset (juce::File (folder().getFullPathName() + "/" + raw + presetExtension));
    // The text the menu, the loaded name and the field are expected to show for that file.
    const auto shown = juce::String (juce::CharPointer_UTF8 ("Pad \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));

    // Names that JUCE would not read back as they are (an overlong form, a
    // stray continuation byte, which it reads as '/') are left out: its own
    // listing wrote past a string's buffer for the first. They are removed
    // here, since removing the folder lists it with JUCE.
    struct Unreadable
    {
        // The destructor unlinks every path recorded here, so these files are removed even when an
        // ASSERT below leaves the test early.
        std::vector<std::string> paths;
        ~Unreadable()
        {
            for (const auto& path : paths)
                ::unlink (path.c_str());
        }
    } unreadable;

    for (const auto* name : {"Pad \xc1\x81\xc1\x81\xc1\x81\xc1\x81", "Pad \xaf"})
    {
        const auto& path = unreadable.paths.emplace_back (folder().getFullPathName().toStdString() + "/" + name +
                                                          NMBLPresetFile::extension);
        // These files are created with POSIX calls on raw byte paths, since their names would not
        // survive the round trip through juce::String.
        const auto fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    auto onInit = factoryLines;
    // No program was set, so Init, program 0, is ticked; of the three files only the readable one
    // is listed, with ID 10000.
    onInit.front() = "1 Init *";
    EXPECT_EQ (describe (editor->buildMainMenu (false)),
               joined (onInit, {"---", "User >", "  10000 " + shown.toStdString()}));

    editor->chooseMainItem (10000);
    // An empty message means the file loaded, although its name is not well formed text.
    EXPECT_EQ (editor->lastMessage, "");
    EXPECT_EQ (field(), std::make_pair (shown, juce::String ("USER")));
    // After loading, the listed name matches the stored user preset name, so that item is ticked.
    EXPECT_EQ (describe (editor->buildMainMenu (false)).back(), "  10000 " + shown.toStdString() + " *");
}

//==============================================================================
TEST_F (EditorPresetsTest, ChoosingMenuItems)
{
    editor->interactive = false;
    writePreset (presetNamed ("Bright"), 0.9f);
    // Building the menu fills the file list that IDs from 10000 index into; with no build,
    // choosing 10000 has no file to map to.
    editor->buildMainMenu (true);

    // Factory programs by ID.
    editor->chooseMainItem (16);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    editor->chooseMainItem (9);
    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_EQ (field(), std::make_pair (processor.getProgramName (8), juce::String ("FACTORY")));

    // A listed file; a position past the list does nothing but refresh.
    editor->chooseMainItem (10000);
    EXPECT_EQ (processor.getUserPresetName(), "Bright");
    EXPECT_NEAR (value ("shimmer"), 0.9f, 1e-6f);
    EXPECT_EQ (field(), std::make_pair (juce::String ("Bright"), juce::String ("USER")));
    processor.setUserPresetName ("Stale");
    // 10001 is past the single listed file and 20000 is below the action IDs; both only refresh,
    // so the field shows the name set behind the editor's back.
    editor->chooseMainItem (10001);
    editor->chooseMainItem (20000);
    EXPECT_EQ (field().first, "Stale");
    EXPECT_TRUE (editor->lastMessage.isEmpty());

    // Reset.
    editor->chooseMainItem (20001);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getUserPresetName().isEmpty());
    EXPECT_FLOAT_EQ (value ("shimmer"), param ("shimmer").getDefaultValue());

    // Save and load ask for a file.
    editor->chooseMainItem (20002);
    EXPECT_EQ (editor->lastChooserRequest.title, "Save preset");
    editor->chooseMainItem (20003);
    EXPECT_EQ (editor->lastChooserRequest.title, "Load preset");
    EXPECT_EQ (editor->chooserCount, 2);

    // The folder is created before it is opened.
    folder().deleteRecursively();
    // Open presets folder creates the missing folder, then hands its full path to the external
    // opener.
    editor->chooseMainItem (20004);
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_EQ (opened, juce::StringArray{folder().getFullPathName()});

    // Unknown action IDs refresh only.
    processor.setUserPresetName ("Later");
    // 20006 is past the last action, so only a refresh happens: no chooser and nothing opened.
    editor->chooseMainItem (20006);
    EXPECT_EQ (field().first, "Later");
    EXPECT_EQ (editor->chooserCount, 2);
    EXPECT_EQ (opened.size(), 1);
}

TEST_F (EditorPresetsTest, DismissedMenuChangesNothingAndDoesNotRefresh)
{
    processor.setCurrentProgram (5);
    editor->refreshKeys();
    const auto shown = field();
    processor.setUserPresetName ("Outside");

    // 0 is what a dismissed menu returns and -1 is the disabled placeholder; neither changes the
    // program or refreshes the field.
    for (const auto id : {0, -1})
    {
        editor->chooseMainItem (id);
        EXPECT_EQ (field(), shown);
        EXPECT_EQ (processor.getCurrentProgram(), 5);
    }
}

TEST_F (EditorPresetsTest, CheckForUpdatesStartsTheChecker)
{
    // The update checker starts hidden, and choosing Check for updates moves it out of that state.
    ASSERT_EQ (editor->updater.state, tollmere::update::UpdateChecker::hidden);
    editor->chooseMainItem (20005);
    EXPECT_NE (editor->updater.state, tollmere::update::UpdateChecker::hidden);
}

TEST_F (EditorPresetsTest, ListedFileThatVanishedReportsTheFailure)
{
    editor->interactive = false;
    const auto file = writePreset (presetNamed ("Gone"));
    editor->buildMainMenu (false);
    // The file was listed when the menu was built and is deleted before being chosen, so loading
    // fails with a message.
    ASSERT_TRUE (file.deleteFile());

    const auto before = processor.undoHistory.capture();
    editor->chooseMainItem (10000);

    EXPECT_EQ (editor->lastMessage, "\"Gone" + presetExtension + "\" could not be found.");
    // A failed load leaves the undo state as it was.
    EXPECT_TRUE (processor.undoHistory.capture() == before);
}

TEST_F (EditorPresetsTest, ChoosingThroughTheRealMenu)
{
    showOnScreen();
    writePreset (presetNamed ("Bright"), 0.9f);

    // Init is the first item.
    processor.setCurrentProgram (5);
    click ("Menu");
    auto* menu = topModal();
    ASSERT_NE (menu, nullptr);
    // The first Down key highlights the first item, Init, and Return chooses it; the result
    // arrives through the message loop, hence the pump.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([this] { return processor.getCurrentProgram() == 0; }));
    EXPECT_EQ (field().first, "Init");

    // From the bottom: Check for updates, Open presets folder, Load, Save, Reset.
    gesture ("shimmer", 0.7f);
    processor.setUserPresetName ("Mine");
    click ("Menu");
    menu = topModal();
    ASSERT_NE (menu, nullptr);
    // Five steps up from the bottom reach Reset, which clears the user preset name and restores
    // shimmer's default.
    for (int i = 0; i < 5; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([this] { return processor.getUserPresetName().isEmpty(); }));
    EXPECT_FLOAT_EQ (value ("shimmer"), param ("shimmer").getDefaultValue());

    // The preset field's menu: its last item is the User submenu, whose first file loads.
    editor->presetField.onClick();
    menu = topModal();
    ASSERT_NE (menu, nullptr);
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    // The submenu opens as a new desktop window, and the newest desktop component is taken to be
    // that submenu.
    ASSERT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }));
    auto* submenu = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    // Return picks the submenu's first item, the only file, "Bright".
    submenu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([this] { return processor.getUserPresetName() == "Bright"; }));
    EXPECT_NEAR (value ("shimmer"), 0.9f, 1e-6f);
    EXPECT_EQ (field(), std::make_pair (juce::String ("Bright"), juce::String ("USER")));

    // Escape dismisses: nothing changes and the keys are not refreshed.
    processor.setUserPresetName ("Outside");
    const auto values = processor.undoHistory.capture().values;
    // The click refreshes the field at once to "Outside"; the later name "Later" would only appear
    // if dismissing refreshed again.
    editor->menuKey.onClick(); // the click itself refreshes
    processor.setUserPresetName ("Later");
    menu = topModal();
    ASSERT_NE (menu, nullptr);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
    pump();
    EXPECT_EQ (field().first, "Outside");
    EXPECT_TRUE (processor.undoHistory.capture().values == values);
}

TEST_F (EditorPresetsTest, MenuResultAfterTheEditorIsGoneIsDropped)
{
    showOnScreen();
    processor.setCurrentProgram (5);
    click ("Menu");
    ASSERT_NE (topModal(), nullptr);

    // The editor is destroyed while its menu is open; closing the menu then delivers a result to a
    // gone editor, and the long pump lets any late callback run.
    editor.reset();
    closeEverything();
    pump (200);

    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

//==============================================================================
TEST_F (EditorPresetsTest, ChooserRequests)
{
    editor->interactive = false;
    // The raw flag sets for save and load choosers; the asserts pin them to 134 and 5, the numbers
    // the requests are compared with.
    const auto save = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting;
    const auto load = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    ASSERT_EQ (save, 134);
    ASSERT_EQ (load, 5);

    struct Case
    {
        int program;
        const char* userPreset;
        bool saving;
        const char* title;
        int flags;
        juce::String initialName; // empty: the folder itself
    };

    // Saving proposes the current name plus the extension in the preset folder; for a user name
    // containing a slash only the part after it is kept, "Lead". Loading starts at the folder
    // itself.
    const Case cases[]{
        {3, "", true, "Save preset", 134, "Fifth Pad" + presetExtension},
        {0, "", true, "Save preset", 134, "Init" + presetExtension},
        {3, "My Hall", true, "Save preset", 134, "My Hall" + presetExtension},
        {3, "Guitar / Lead", true, "Save preset", 134, "Lead" + presetExtension},
        {3, "", false, "Load preset", 5, {}},
        {3, "My Hall", false, "Load preset", 5, {}},
    };

    auto count = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " " + juce::String (c.program) + " " + c.userPreset);
        // The folder is removed before every case, so the check that it exists afterwards shows
        // each launch creates it.
        folder().deleteRecursively();
        processor.setCurrentProgram (c.program);
        processor.setUserPresetName (c.userPreset);

        if (c.saving)
            editor->launchSaveChooser();
        else
            editor->launchLoadChooser();

        const auto& request = editor->lastChooserRequest;
        EXPECT_EQ (editor->chooserCount, ++count);
        EXPECT_EQ (request.title, c.title);
        EXPECT_EQ (request.flags, c.flags);
        EXPECT_EQ (request.patterns, "*" + presetExtension);
        // An empty initial name means the request must point at the folder itself.
        EXPECT_EQ (request.initialFile, c.initialName.isEmpty() ? folder() : folder().getChildFile (c.initialName));
        EXPECT_TRUE (folder().isDirectory());
        // Non-interactive launches never hold a chooser object.
        EXPECT_EQ (editor->chooser, nullptr);
    }
}

TEST_F (EditorPresetsTest, CancelledChooserDoesNothing)
{
    auto& hook = hookChoosers();
    processor.setCurrentProgram (4);

    for (const auto saving : {true, false})
    {
        if (saving)
            click ("Save");
        else
            editor->chooseMainItem (20003);

        ASSERT_EQ (hook.flags.back(), saving ? 134 : 5);
        // With the hook installed, the editor holds the chooser it passed to the hook.
        EXPECT_EQ (editor->chooser.get(), hook.choosers.back());

        processor.setUserPresetName ("Outside"); // a refresh would show it
        // An empty file is the cancelled answer: nothing is written, no box opens and the keys are
        // not refreshed, so the field keeps program 4's name.
        hook.answer (juce::File());
        pump();

        EXPECT_EQ (field().first, processor.getProgramName (4));
        EXPECT_TRUE (editor->lastMessage.isEmpty());
        EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
        // The folder exists because launching created it, but it must hold no files at all,
        // searching subfolders too.
        EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, true).size(), 0);
        processor.setUserPresetName ({});
    }
}

TEST_F (EditorPresetsTest, SavingAChosenFile)
{
    auto& hook = hookChoosers();
    gesture ("shimmer", 0.65f);

    // Typed without an extension: the preset extension is added.
    click ("Save");
    // A name typed without an extension is saved with the preset extension, and no file is made
    // under the bare name.
    hook.answer (folder().getChildFile ("Typed"));
    const auto typed = presetNamed ("Typed");
    EXPECT_TRUE (typed.existsAsFile());
    EXPECT_FALSE (folder().getChildFile ("Typed").exists());
    EXPECT_EQ (processor.getUserPresetName(), "Typed");
    EXPECT_EQ (field(), std::make_pair (juce::String ("Typed"), juce::String ("USER")));
    EXPECT_TRUE (editor->lastMessage.isEmpty());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE (NMBLPresetFile::check (typed).ok);

    // Another extension is replaced, with no question when nothing lies there.
    click ("Save");
    // A different extension is replaced by the preset one; no file named Other with that extension
    // existed, so no question is asked.
    hook.answer (folder().getChildFile ("Other.txt"));
    EXPECT_TRUE (presetNamed ("Other").existsAsFile());
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);

    // The file the dialog already asked about is replaced at once.
    const auto old = typed.loadFileAsString();
    gesture ("shimmer", 0.2f);
    click ("Save");
    // Choosing the existing file itself overwrites it with no further question, because the
    // chooser's overwrite warning already covered that exact name.
    hook.answer (typed);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_NE (typed.loadFileAsString(), old);
}

TEST_F (EditorPresetsTest, ReplacingAnotherFileAsksFirst)
{
    auto& hook = hookChoosers();
    const auto existing = writePreset (presetNamed ("Big Hall"), 0.1f);
    const auto original = existing.loadFileAsString();
    gesture ("shimmer", 0.77f);

    const auto question = "\"Big Hall" + presetExtension + "\" already exists. Do you want to replace it?";

    struct Case
    {
        juce::KeyPress key;
        bool replaced;
    };

    for (const auto& c : {Case{juce::KeyPress (juce::KeyPress::escapeKey), false},
                          Case{juce::KeyPress (juce::KeyPress::returnKey), true}})
    {
        SCOPED_TRACE (c.key.getTextDescription());
        click ("Save");
        // The chosen ".txt" name maps to the existing preset file, which the chooser never asked
        // about, so the editor asks itself.
        hook.answer (folder().getChildFile ("Big Hall.txt"));

        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Replace preset?");
        EXPECT_EQ (alertBody (*box), question);
        EXPECT_EQ (editor->lastMessage, question);
        EXPECT_EQ (alertButtons (*box), (juce::StringArray{"Replace", "Cancel"}));
        EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::NoIcon);
        // The box uses no icon and the editor's own look and feel.
        EXPECT_EQ (&box->getLookAndFeel(), editor->lookAndFeel.get());
        EXPECT_EQ (existing.loadFileAsString(), original); // nothing written while asking

        juce::Component::SafePointer<juce::Component> safeBox (box);
        // keyPressed is protected in AlertWindow, so it is called through the Component base;
        // Escape acts as Cancel and Return as Replace.
        static_cast<juce::Component*> (box)->keyPressed (c.key); // protected in AlertWindow
        // The safe pointer turns null once the box is deleted, which shows the answer was handled.
        EXPECT_TRUE (pumpUntil ([&] { return safeBox == nullptr; }));

        EXPECT_EQ (existing.loadFileAsString() != original, c.replaced);
        EXPECT_EQ (processor.getUserPresetName(), c.replaced ? "Big Hall" : "");
        // Whatever the answer, nothing is ever written under the ".txt" name.
        EXPECT_FALSE (folder().getChildFile ("Big Hall.txt").exists());
    }
}

TEST_F (EditorPresetsTest, LoadingAChosenFile)
{
    auto& hook = hookChoosers();
    const auto file = writePreset (scratch.getChildFile ("Shared" + presetExtension), 0.9f);

    // Undo with an empty history changes nothing; the Undo after the load is the one under test.
    click ("Undo"); // nothing to undo yet
    editor->launchLoadChooser();
    // The load chooser starts in the preset folder even though the chosen file lies in scratch.
    EXPECT_EQ (editor->lastChooserRequest.initialFile, folder());
    hook.answer (file);

    EXPECT_NEAR (value ("shimmer"), 0.9f, 1e-6f);
    EXPECT_EQ (field(), std::make_pair (juce::String ("Shared"), juce::String ("USER")));
    EXPECT_TRUE (editor->lastMessage.isEmpty());

    click ("Undo");
    // One Undo takes the loaded values back to the defaults, so the whole load counts as one undo
    // step.
    EXPECT_FLOAT_EQ (value ("shimmer"), param ("shimmer").getDefaultValue());
}

TEST_F (EditorPresetsTest, FailuresShowTheirMessageInABox)
{
    auto& hook = hookChoosers();
    const auto blocker = scratch.getChildFile ("blocker");
    // A regular file stands where a folder is needed, so saving into it fails when the parent
    // folder is created.
    blocker.replaceWithText ("a file where a folder should be");

    struct Case
    {
        bool saving;
        juce::File file;
        juce::String title;
        juce::String message;
        juce::KeyPress closeWith;
    };

    // The missing-file case appears twice so that both Return and Escape are shown to close the
    // single OK box.
    const Case cases[]{
        {false, folder().getChildFile ("Missing" + presetExtension), "The preset was not loaded",
         "\"Missing" + presetExtension + "\" could not be found.", juce::KeyPress (juce::KeyPress::returnKey)},
        {false, folder().getChildFile ("Missing" + presetExtension), "The preset was not loaded",
         "\"Missing" + presetExtension + "\" could not be found.", juce::KeyPress (juce::KeyPress::escapeKey)},
        {true, blocker.getChildFile ("Inside" + presetExtension), "The preset was not saved",
         "The folder " + blocker.getFullPathName() + " could not be created.",
         juce::KeyPress (juce::KeyPress::escapeKey)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        const auto before = processor.undoHistory.capture();

        if (c.saving)
            click ("Save");
        else
            editor->launchLoadChooser();
        hook.answer (c.file);

        EXPECT_EQ (editor->lastMessage, c.message);
        auto* box = openAlert();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), c.title);
        EXPECT_EQ (alertBody (*box), c.message);
        EXPECT_EQ (alertButtons (*box), juce::StringArray{"OK"});
        EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::NoIcon);
        EXPECT_EQ (&box->getLookAndFeel(), editor->lookAndFeel.get());
        // A failed load or save leaves the undo state and the empty user preset name untouched.
        EXPECT_TRUE (processor.undoHistory.capture() == before);
        EXPECT_TRUE (processor.getUserPresetName().isEmpty());

        juce::Component::SafePointer<juce::Component> safeBox (box);
        static_cast<juce::Component*> (box)->keyPressed (c.closeWith);
        EXPECT_TRUE (pumpUntil ([&] { return safeBox == nullptr; }));
    }
}

TEST_F (EditorPresetsTest, MessageBoxesCloseWithTheEditor)
{
    writePreset (presetNamed ("Taken"));

    for (const auto asking : {false, true})
    {
        SCOPED_TRACE (asking ? "question" : "message");
        // The first pass destroys the editor, so a new one is made, and the hook is installed on
        // it again.
        if (editor == nullptr)
            editor = std::make_unique<CorvelEditor> (processor);
        auto& hook = hookChoosers();

        if (asking)
        {
            click ("Save");
            hook.answer (folder().getChildFile ("Taken.txt"));
        }
        else
        {
            // Loading a missing file with interaction on opens the failure message box.
            editor->loadPresetFile (folder().getChildFile ("Missing" + presetExtension));
        }

        juce::Component::SafePointer<juce::Component> box (openAlert());
        ASSERT_NE (box, nullptr);

        editor.reset();
        // The safe pointer is null straight after the reset, so the box is deleted together with
        // the editor rather than later.
        EXPECT_EQ (box, nullptr);
        EXPECT_TRUE (pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
        // In the question case, the pending replace answer is dropped, so no preset is saved or
        // named.
        EXPECT_TRUE (processor.getUserPresetName().isEmpty());
    }
}

TEST_F (EditorPresetsTest, MessagesAreOnlyRecordedWithoutInteraction)
{
    editor->interactive = false;
    EXPECT_FALSE (editor->loadPresetFile (folder().getChildFile ("Missing" + presetExtension)));
    EXPECT_EQ (editor->lastMessage, "\"Missing" + presetExtension + "\" could not be found.");
    EXPECT_FALSE (editor->loadPresetFile (scratch.getChildFile ("notes.txt")));
    // Only the start of the message is checked for a file that is not a preset.
    EXPECT_TRUE (editor->lastMessage.startsWith ("\"notes.txt\" is not a "));
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);

    // Saving directly also adds the preset extension to a bare name, and the saved file then loads
    // without error.
    EXPECT_TRUE (editor->savePresetFile (folder().getChildFile ("Quiet")));
    EXPECT_TRUE (presetNamed ("Quiet").existsAsFile());
    EXPECT_TRUE (editor->loadPresetFile (presetNamed ("Quiet"))) << editor->lastMessage;
}

TEST_F (EditorPresetsTest, OnlyTheLatestChooserIsHeld)
{
    auto& hook = hookChoosers();
    click ("Save");
    click ("Save");

    ASSERT_EQ (hook.choosers.size(), 2u);
    // Each Save click makes a new chooser, and the editor keeps only the newest one.
    EXPECT_NE (hook.choosers[0], hook.choosers[1]);
    EXPECT_EQ (editor->chooser.get(), hook.choosers[1]);
    EXPECT_EQ (editor->chooserCount, 2);
}

TEST_F (EditorPresetsTest, ChooserResultAfterTheEditorIsGoneIsDropped)
{
    auto& hook = hookChoosers();
    click ("Save");
    // The result callback is copied before the editor is destroyed, then called afterwards, as a
    // chooser finishing late would do.
    const auto answer = hook.answer;

    editor.reset();
    answer (folder().getChildFile ("Late"));

    // The late answer is ignored: no file is written and no preset name is set.
    EXPECT_FALSE (presetNamed ("Late").exists());
    EXPECT_TRUE (processor.getUserPresetName().isEmpty());
}
} // namespace
