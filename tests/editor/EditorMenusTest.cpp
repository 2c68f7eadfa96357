// The editor's settings menu, About box and MIDI-learn menu: what the menus
// list at each moment, what each choice does, and that a choice arriving
// after the editor has closed does nothing. Menus are shown for real (under
// xvfb) and their items pressed the way assistive technology presses them.
#include "editor/CorvelEditor.h"
#include "editor/WindowSize.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace
{
using nmbl::test::closeMenus;
using nmbl::test::menuItemHandler;
using nmbl::test::menuWindows;
using nmbl::test::pressMenuItem;
using nmbl::test::pumpUntil;
using State = MidiLearnManager::State;

// Added to the texts of the notices and About items so that the expected rows match the menu text
// exactly.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

// Runs the message loop for the given time so that asynchronous work, such as menu results and
// windows appearing, can take place.
void pump (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

//==============================================================================
/** One line of a menu as the user sees it; submenu items carry their submenu's name. */
struct Row
{
    juce::String kind; // "item", "header", "separator" or "submenu"
    juce::String text;
    int id = 0;
    bool enabled = false;
    bool ticked = false;

    // Compares every field, so a difference in enabled or ticked state alone makes two rows
    // unequal.
    bool operator== (const Row& other) const
    {
        return kind == other.kind && text == other.text && id == other.id && enabled == other.enabled &&
               ticked == other.ticked;
    }
};

// Lets gtest print rows readably when two row vectors differ.
std::ostream& operator<< (std::ostream& out, const Row& row)
{
    return out << "{" << row.kind << " \"" << row.text << "\" " << row.id << (row.enabled ? " enabled" : " disabled")
               << (row.ticked ? " ticked" : "") << "}";
}

// An item is enabled unless stated otherwise.
Row item (const juce::String& text, int id, bool enabled = true, bool ticked = false)
{
    return {"item", text, id, enabled, ticked};
}

// Headers are built with id 0, disabled and not ticked.
Row header (const juce::String& text)
{
    return {"header", text, 0, false, false};
}
// describe makes its separator rows with this same helper, so a separator in the expectations
// always matches one from a menu.
Row separator()
{
    return {"separator", {}, 0, true, false};
}

// Walks the menu depth-first. Each submenu gives its own row followed by its items, whose texts
// carry the path: "Window size" is followed by "Window size > 75 %".
void describe (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<Row>& rows)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        if (i.isSeparator)
            rows.push_back (separator());
        else if (i.isSectionHeader)
            rows.push_back (header (i.text));
        else if (i.subMenu != nullptr)
        {
            rows.push_back ({"submenu", prefix + i.text, i.itemID, i.isEnabled, i.isTicked});
            describe (*i.subMenu, prefix + i.text + " > ", rows);
        }
        else
            rows.push_back (item (prefix + i.text, i.itemID, i.isEnabled, i.isTicked));
    }
}

// Flattens a whole menu into rows, starting with no prefix.
std::vector<Row> describe (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    describe (menu, {}, rows);
    return rows;
}

//==============================================================================
std::vector<juce::AlertWindow*> alertWindows()
{
    // Collects the alert windows among the desktop's top-level components; the About box is found
    // this way.
    std::vector<juce::AlertWindow*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (auto i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            windows.push_back (alert);
    return windows;
}

/** A right-click in the middle of a component, through its window as the system sends it. */
void rightClick (juce::Component& target)
{
    // An ASSERT here only returns from rightClick, so the calling test keeps running after a
    // failure.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    auto& window = peer->getComponent();
    // The centre of the target, in the coordinates of the window that receives the events.
    const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    const juce::ModifierKeys right{juce::ModifierKeys::rightButtonModifier};

    // Three events in order: a move with no buttons, the right button pressed, then released. The
    // global pointer position and the current modifiers are set first each time, so code that
    // reads them sees the same click.
    for (const auto mods : {juce::ModifierKeys(), right, juce::ModifierKeys()})
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (at).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
}

//==============================================================================
/** Replaces the desktop's displays for the life of the object. */
class FakeDisplays
{
public:
    struct Screen
    {
        juce::Rectangle<int> userArea;
        bool isMain = false;
    };

    // Replaces the display list in place through a const_cast, keeping the original list so it can
    // be put back. Each fake screen uses the same rectangle for its total and usable area, with a
    // scale of 1 and 96 dpi, so sizes are plain pixels.
    explicit FakeDisplays (std::initializer_list<Screen> screens)
        : displays (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()))
        , saved (displays.displays)
    {
        displays.displays.clear();
        for (const auto& screen : screens)
        {
            juce::Displays::Display d;
            d.isMain = screen.isMain;
            d.totalArea = screen.userArea;
            d.userArea = screen.userArea;
            d.topLeftPhysical = screen.userArea.getTopLeft();
            d.scale = 1.0;
            d.dpi = 96.0;
            displays.displays.add (d);
        }
    }

    // Puts the real displays back when the object goes out of scope.
    ~FakeDisplays() { displays.displays = saved; }

private:
    juce::Displays& displays;
    juce::Array<juce::Displays::Display> saved;
};

//==============================================================================
class EditorMenus : public ::testing::Test
{
protected:
    // Switched off once, before any test in the suite builds an editor; the tests below rely on a
    // new editor being 960 wide.
    static void SetUpTestSuite() { windowsize::remembering() = false; }

    // Closes menus and alert windows that a test left open and waits until they are gone, so the
    // next test starts with no alert windows.
    void TearDown() override
    {
        closeMenus();
        for (auto* alert : alertWindows())
            alert->exitModalState (0);
        pumpUntil ([] { return alertWindows().empty(); });
    }

    // Height is width / 1.6, rounded: 960 gives 600, 1440 gives 900 and 1000 gives 625.
    void setWidth (int width) { editor->setSize (width, juce::roundToInt (width / 1.6)); }

    // Gives the editor a window on the desktop, so menus and alerts have a peer to open from.
    void putOnScreen()
    {
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump();
    }

    // Stores a mapping the way a restored host state brings it in.
    void map (int cc, int channel, const juce::String& paramID)
    {
        auto mappings = midiLearn.getMappings();
        mappings.push_back ({cc, channel, paramID});
        midiLearn.restoreFromState (MidiLearnManager::mappingsElement (mappings));
    }

    bool mappingOf (const juce::String& paramID, int& cc, int& channel) const
    {
        return midiLearn.getMappingFor (paramID, cc, channel);
    }

    // For callers that only need to know whether a mapping exists.
    bool hasMapping (const juce::String& paramID) const
    {
        auto cc = -1, channel = -1;
        return midiLearn.getMappingFor (paramID, cc, channel);
    }

    // Sends a controller message with value 64 on the given channel; tests then wait with
    // pumpUntil for the state change that results.
    void sendController (int channel, int number)
    {
        juce::MidiBuffer buffer;
        buffer.addEvent (juce::MidiMessage::controllerEvent (channel, number, 64), 0);
        midiLearn.processMidi (buffer);
    }

    NMBLProcessor processor;
    MidiLearnManager& midiLearn = processor.midiLearn;
    // Members are initialized in declaration order, and the reference and the editor both need the
    // processor; the editor, declared last, is destroyed first.
    std::unique_ptr<CorvelEditor> editor = std::make_unique<CorvelEditor> (processor);
};

// A row of the size submenu. Its id is 100 plus the percentage, so 75 % is 175.
Row size (const char* text, int id, bool enabled, bool ticked = false)
{
    return item (juce::String ("Window size > ") + text, id, enabled, ticked);
}

//==============================================================================
TEST_F (EditorMenus, SettingsMenuListsSizesMidiNoticesAboutAndVersion)
{
    // A screen large enough for every size to fit, so every size item is enabled.
    const FakeDisplays screen ({{{0, 0, 2560, 1600}, true}});

    // Items with id -1 carry no action id. "Clear all MIDI mappings" is disabled because nothing
    // is mapped yet, and 100 % is ticked for the 960 × 600 window.
    const std::vector<Row> expected{
        {"submenu", "Window size", 0, true, false},
        size ("75 %", 175, true),
        size ("100 %", 200, true, true),
        size ("125 %", 225, true),
        size ("150 %", 250, true),
        size ("200 %", 300, true),
        separator(),
        header ("MIDI"),
        item ("Right-click a control to learn it", -1, false),
        item ("Clear all MIDI mappings", 2, false),
        separator(),
        item ("Third-party notices" + ellipsis, -1),
        separator(),
        item ("About Nimbrel Shimmer Reverb Effect" + ellipsis, 1),
        item ("Version 1.0.0", -1, false),
    };
    EXPECT_EQ (describe (editor->buildSettingsMenu()), expected);
}

TEST_F (EditorMenus, SettingsMenuTicksTheSizeWithinOnePercentOfTheWindow)
{
    const FakeDisplays screen ({{{0, 0, 2560, 1600}, true}});

    struct Case
    {
        int width;
        int tickedID; // 0: none
    };
    // 100 % is 960 wide. 965 is about 0.5 % away and still ticks it; 970 is about 1.04 % away and
    // ticks nothing. 1000 lies between sizes and ticks nothing.
    for (const auto c : {Case{720, 175}, Case{960, 200}, Case{965, 200}, Case{970, 0}, Case{1200, 225}, Case{1440, 250},
                         Case{1920, 300}, Case{1000, 0}})
    {
        setWidth (c.width);
        auto ticked = 0, tickCount = 0;
        for (const auto& row : describe (editor->buildSettingsMenu()))
            if (row.ticked)
            {
                ticked = row.id;
                ++tickCount;
            }
        EXPECT_EQ (ticked, c.tickedID) << "width " << c.width;
        // There must never be more than one tick, even where a width lies near two sizes.
        EXPECT_LE (tickCount, 1) << "width " << c.width;
    }
}

TEST_F (EditorMenus, SizesThatDoNotFitTheDisplayAreDisabledUnlessCurrent)
{
    const FakeDisplays screen ({{{0, 0, 1440, 900}, true}});

    // Keeps only the rows of the size submenu.
    const auto sizes = [this]
    {
        std::vector<Row> rows;
        for (const auto& row : describe (editor->buildSettingsMenu()))
            if (row.text.startsWith ("Window size > "))
                rows.push_back (row);
        return rows;
    };

    // 150 % needs 1440 × 932: 32 pixels to spare below the window.
    const std::vector<Row> atHundred{size ("75 %", 175, true), size ("100 %", 200, true, true),
                                     size ("125 %", 225, true), size ("150 %", 250, false), size ("200 %", 300, false)};
    EXPECT_EQ (sizes(), atHundred);

    // At 150 % the window does not fit this display, but the current size stays enabled; 200 %
    // remains disabled.
    setWidth (1440);
    const std::vector<Row> atOneFifty{size ("75 %", 175, true), size ("100 %", 200, true), size ("125 %", 225, true),
                                      size ("150 %", 250, true, true), size ("200 %", 300, false)};
    EXPECT_EQ (sizes(), atOneFifty);
}

// A hidden editor measures against the display that holds (0, 0), not against the main display,
// which is larger and listed first.
TEST_F (EditorMenus, HiddenEditorMeasuresSizesAgainstTheDisplayAtTheOrigin)
{
    // The large primary display is listed first; the small one holds (0, 0).
    const FakeDisplays screens ({{{-2560, 0, 2560, 1600}, true}, {{0, 0, 1440, 900}, false}});
    ASSERT_FALSE (editor->isShowing());

    auto fitting = 0;
    for (const auto& row : describe (editor->buildSettingsMenu()))
        if (row.text.startsWith ("Window size > ") && row.enabled)
            ++fitting;
    // Only the sizes that fit 1440 × 900 are enabled.
    EXPECT_EQ (fitting, 3); // 75, 100 and 125 %
}

TEST_F (EditorMenus, ClearAllMappingsIsEnabledOnlyWhileAMappingExists)
{
    // Finds the row with id 2; a default Row means it was not found.
    const auto clearItem = [this]
    {
        for (const auto& row : describe (editor->buildSettingsMenu()))
            if (row.id == 2)
                return row;
        return Row{};
    };

    EXPECT_EQ (clearItem(), item ("Clear all MIDI mappings", 2, false));

    map (7, 1, "tone");
    EXPECT_EQ (clearItem(), item ("Clear all MIDI mappings", 2, true));

    // A mapping of a parameter the plug-in does not have does not count.
    midiLearn.clearAllMappings();
    // The mapping exists, but its parameter id is not one of the plug-in's.
    map (7, 1, "volume");
    EXPECT_EQ (clearItem(), item ("Clear all MIDI mappings", 2, false));
}

// Each id gives width 960 × (id − 100) / 100 and height width / 1.6: 250 gives 1440 × 900.
TEST_F (EditorMenus, ChoosingAWindowSizeResizesTheWindow)
{
    struct Case
    {
        int id, width, height;
    };
    for (const auto c :
         {Case{175, 720, 450}, Case{300, 1920, 1200}, Case{225, 1200, 750}, Case{250, 1440, 900}, Case{200, 960, 600}})
    {
        editor->chooseSettingsItem (c.id);
        EXPECT_EQ (editor->getWidth(), c.width) << "item " << c.id;
        EXPECT_EQ (editor->getHeight(), c.height) << "item " << c.id;
    }
}

// Clearing all mappings must not cancel a learn that is in progress or forget its target.
TEST_F (EditorMenus, ClearingAllMappingsKeepsTheLearnState)
{
    map (7, 1, "mix");
    map (20, 3, "shimmer");
    editor->learnChosen ("size", 1);
    ASSERT_EQ (midiLearn.getState(), State::listening);

    editor->chooseSettingsItem (2);

    EXPECT_TRUE (midiLearn.getMappings().empty());
    EXPECT_EQ (midiLearn.getState(), State::listening);
    EXPECT_EQ (editor->learnTarget, "size");
}

TEST_F (EditorMenus, SettingsItemsWithoutAnActionDoNothing)
{
    map (7, 1, "mix");
    setWidth (1200);

    // None of these ids belongs to an item with an action; 100 would mean 0 %.
    for (const auto id : {0, -1, 3, 4, 50, 100})
        editor->chooseSettingsItem (id);

    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_TRUE (hasMapping ("mix"));
    EXPECT_TRUE (alertWindows().empty());
    EXPECT_FALSE (editor->notices.isVisible());
}

//==============================================================================
TEST_F (EditorMenus, SettingsKeyMenuCarriesOutWhatIsPressed)
{
    // Opens the real menu and presses its items one at a time. Each choice takes effect only after
    // the message loop runs, so every step waits with pumpUntil.
    const FakeDisplays screen ({{{0, 0, 2560, 1600}, true}});
    putOnScreen();
    map (7, 1, "mix");

    editor->showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    // The menu window uses the editor's look-and-feel.
    EXPECT_EQ (&menuWindows().front()->getLookAndFeel(), editor->lookAndFeel.get());
    ASSERT_TRUE (pressMenuItem ("Clear all MIDI mappings"));
    ASSERT_TRUE (pumpUntil ([this] { return !hasMapping ("mix"); }));

    // The size submenu opens from its item; its items resize the window.
    editor->showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    // Pressing a submenu item opens the submenu; its items can be pressed only once their handlers
    // exist.
    ASSERT_TRUE (pressMenuItem ("Window size"));
    ASSERT_TRUE (pumpUntil ([] { return menuItemHandler ("75 %") != nullptr; }));
    ASSERT_TRUE (pressMenuItem ("75 %"));
    ASSERT_TRUE (pumpUntil ([this] { return editor->getWidth() == 720; }));
    EXPECT_EQ (editor->getHeight(), 450);

    editor->showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    ASSERT_TRUE (pressMenuItem ("Third-party notices" + ellipsis));
    ASSERT_TRUE (pumpUntil ([this] { return editor->notices.isVisible(); }));
    // The notices are dismissed before the next menu is opened.
    editor->notices.dismiss();

    editor->showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    ASSERT_TRUE (pressMenuItem ("About Nimbrel Shimmer Reverb Effect" + ellipsis));
    // The About choice opens exactly one alert window.
    ASSERT_TRUE (pumpUntil ([] { return alertWindows().size() == 1; }));
}

TEST_F (EditorMenus, DismissedSettingsMenuChangesNothing)
{
    putOnScreen();
    map (7, 1, "mix");

    editor->showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    closeMenus();
    pump();

    // 960 is the starting width, so the size is unchanged.
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_TRUE (hasMapping ("mix"));
    EXPECT_TRUE (alertWindows().empty());
}

TEST_F (EditorMenus, SettingsChoiceAfterTheEditorClosedDoesNothing)
{
    putOnScreen();

    editor->showSettingsMenu();
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    ASSERT_TRUE (pressMenuItem ("About Nimbrel Shimmer Reverb Effect" + ellipsis));
    // The choice is pressed, but the editor is destroyed before the message loop runs; when the
    // choice is delivered it must find no editor and open no alert.
    editor.reset(); // before the menu's answer is delivered
    pump (100);

    EXPECT_TRUE (alertWindows().empty());
}

//==============================================================================
TEST_F (EditorMenus, AboutBoxShowsNameVersionMakerAndAddress)
{
    // The About box needs the editor on screen so it can be centred over it.
    putOnScreen();
    editor->showAbout();

    const auto alerts = alertWindows();
    ASSERT_EQ (alerts.size(), 1u);
    auto* about = alerts.front();

    EXPECT_EQ (about->getName(), "Nimbrel Shimmer Reverb Effect");
    // JUCE keeps the body only in the accessible description, after the title.
    EXPECT_EQ (about->getDescription(),
               "Nimbrel Shimmer Reverb Effect. Version 1.0.0\nTollmere\n" + juce::String (NIMBREL_WEBSITE_URL));
    // No icon, a single button, modal, and drawn with the editor's look-and-feel.
    EXPECT_EQ (about->getAlertType(), juce::MessageBoxIconType::NoIcon);
    ASSERT_EQ (about->getNumButtons(), 1);
    EXPECT_TRUE (about->isCurrentlyModal());
    EXPECT_EQ (&about->getLookAndFeel(), editor->lookAndFeel.get());

    // Placed over the editor it belongs to.
    const auto centre = editor->getScreenBounds().getCentre();
    // Centred within 2 pixels of the editor's centre on screen.
    EXPECT_NEAR (about->getBounds().getCentreX(), centre.x, 2);
    EXPECT_NEAR (about->getBounds().getCentreY(), centre.y, 2);
}

// Return and Escape both press the single OK button, and either one dismisses the box.
TEST_F (EditorMenus, AboutBoxHasOneOkButtonThatReturnAndEscapePress)
{
    putOnScreen();

    for (const auto& key : {juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey)})
    {
        editor->showAbout();
        ASSERT_EQ (alertWindows().size(), 1u);
        // Becomes null when the box deletes itself, which is what the wait below checks.
        juce::Component::SafePointer<juce::AlertWindow> about (alertWindows().front());

        std::vector<juce::TextButton*> buttons;
        for (auto* child : about->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (button);
        ASSERT_EQ (buttons.size(), 1u);
        EXPECT_EQ (buttons.front()->getButtonText(), "OK");
        EXPECT_TRUE (buttons.front()->isRegisteredForShortcut (key)) << key.getTextDescription();

        // The box deletes itself once dismissed.
        EXPECT_TRUE (static_cast<juce::Component*> (about.getComponent())->keyPressed (key));
        // Deletion happens only after the message loop runs, hence the wait.
        EXPECT_TRUE (pumpUntil ([&about] { return about == nullptr; })) << key.getTextDescription();
    }
}

TEST_F (EditorMenus, AboutBoxIsShownEvenWhenDialogsAreSwitchedOff)
{
    // Switching dialogs off does not stop the About box from opening.
    editor->interactive = false;
    editor->showAbout();
    EXPECT_EQ (alertWindows().size(), 1u);
}

TEST_F (EditorMenus, AboutBoxClosesWithTheEditor)
{
    putOnScreen();
    editor->showAbout();
    ASSERT_EQ (alertWindows().size(), 1u);

    // Destroying the editor must take its About box with it.
    editor.reset();
    pump();

    EXPECT_TRUE (alertWindows().empty());
}

// Every menu the editor can open, with or without an open submenu, must leave the screen and stop
// being modal once the editor is destroyed.
TEST_F (EditorMenus, EveryMenuClosesWithTheEditor)
{
    struct Case
    {
        const char* name;
        std::function<void (CorvelEditor&)> show;
        const char* submenu; // opened too when set
    };

    const Case cases[] = {
        {"preset menu", [] (CorvelEditor& e) { e.showPresetMenu (true, e.menuKey); }, nullptr},
        {"preset field's menu", [] (CorvelEditor& e) { e.showPresetMenu (false, e.presetField); }, "Pad"},
        {"settings menu", [] (CorvelEditor& e) { e.showSettingsMenu(); }, nullptr},
        {"settings menu", [] (CorvelEditor& e) { e.showSettingsMenu(); }, "Window size"},
        {"learn menu", [] (CorvelEditor& e) { e.showLearnMenu ("mix"); }, nullptr},
        // JUCE's own menu of the notices' text view: Copy, Select All and the rest.
        {"notices text menu",
         [] (CorvelEditor& e)
         {
             e.notices.open();
             rightClick (*e.notices.textView);
         },
         nullptr},
    };

    // The modal count before any menu is opened, which each case must return to.
    const auto modalsBefore = juce::Component::getNumCurrentlyModalComponents();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.submenu != nullptr ? juce::String (" > ") + c.submenu : ""));
        // A new editor for each case, because the previous case destroyed its own.
        editor = std::make_unique<CorvelEditor> (processor);
        putOnScreen();

        c.show (*editor);
        // Exactly one menu window must be open before a submenu is opened from it.
        ASSERT_TRUE (pumpUntil ([] { return menuWindows().size() == 1; }));

        if (c.submenu != nullptr)
        {
            ASSERT_TRUE (pressMenuItem (c.submenu));
            ASSERT_TRUE (pumpUntil ([] { return menuWindows().size() == 2; }));
        }

        // Gone from the screen as the editor goes, and no longer modal.
        editor.reset();
        // Checked straight after destruction, before the message loop runs: the menu windows must
        // already be gone.
        EXPECT_TRUE (menuWindows().empty());
        // Leaving modal state may take some turns of the message loop, so this one waits.
        EXPECT_TRUE (pumpUntil ([&] { return juce::Component::getNumCurrentlyModalComponents() == modalsBefore; }));

        closeMenus(); // what a failure left behind
    }
}

//==============================================================================
TEST_F (EditorMenus, LearnMenuShowsLearnOrCancelAndTheMapping)
{
    // Mappings at the edges of the ranges: CC 0, CC 64 and channel 16.
    map (7, 1, "mix");
    map (64, 16, "bypass");
    map (0, 5, "interval");

    // Rows of the learn menu: a header with the control's name, Learn (id 1), Forget (id 2,
    // disabled when nothing is mapped), a separator, and Clear all (id 3).
    const auto menuOf = [this] (const char* id) { return describe (editor->learnMenuFor (id)); };
    const auto clearAll = item ("Clear all MIDI mappings", 3);

    EXPECT_EQ (menuOf ("mix"), (std::vector<Row>{header ("Mix"), item ("MIDI Learn", 1),
                                                 item ("Forget CC 7 (channel 1)", 2), separator(), clearAll}));
    EXPECT_EQ (menuOf ("bypass"), (std::vector<Row>{header ("Bypass"), item ("MIDI Learn", 1),
                                                    item ("Forget CC 64 (channel 16)", 2), separator(), clearAll}));
    EXPECT_EQ (menuOf ("interval"), (std::vector<Row>{header ("Interval"), item ("MIDI Learn", 1),
                                                      item ("Forget CC 0 (channel 5)", 2), separator(), clearAll}));
    EXPECT_EQ (menuOf ("shimmer"),
               (std::vector<Row>{header ("Shimmer"), item ("MIDI Learn", 1),
                                 item ("No MIDI controller mapped", 2, false), separator(), clearAll}));

    // Only the editor's own target turns the item into a cancel.
    editor->learnTarget = "size";
    EXPECT_EQ (menuOf ("size"),
               (std::vector<Row>{header ("Size"), item ("Cancel MIDI Learn", 4),
                                 item ("No MIDI controller mapped", 2, false), separator(), clearAll}));
    // The cancel item appears only for the control that is the target; other controls still offer
    // Learn.
    EXPECT_EQ (menuOf ("shimmer")[1], item ("MIDI Learn", 1));
    editor->learnTarget.clear();
    // A learn that the editor did not start does not turn Learn into Cancel.
    midiLearn.startLearn();
    EXPECT_EQ (menuOf ("size")[1], item ("MIDI Learn", 1));
    midiLearn.cancel();

    // Clearing is offered even when nothing is mapped.
    midiLearn.clearAllMappings();
    // Clear all stays enabled even with nothing mapped.
    EXPECT_EQ (menuOf ("freeze").back(), clearAll);

    // A parameter id that is unknown, empty or in the wrong case gives an empty menu.
    EXPECT_TRUE (menuOf ("volume").empty());
    EXPECT_TRUE (menuOf ("").empty());
    EXPECT_TRUE (menuOf ("Mix").empty()); // IDs are matched exactly
}

// A second Learn moves the target from size to shimmer. The controller that arrives next maps
// shimmer only, and the target is cleared.
TEST_F (EditorMenus, LearnRetargetsAndCompletesForTheLastChosenControl)
{
    editor->learnChosen ("size", 1);
    EXPECT_EQ (editor->learnTarget, "size");
    EXPECT_EQ (midiLearn.getState(), State::listening);

    // "MIDI Learn" on another control while the first one still listens.
    EXPECT_EQ (describe (editor->learnMenuFor ("size"))[1], item ("Cancel MIDI Learn", 4));
    EXPECT_EQ (describe (editor->learnMenuFor ("shimmer"))[1], item ("MIDI Learn", 1));
    editor->learnChosen ("shimmer", 1);
    EXPECT_EQ (editor->learnTarget, "shimmer");
    EXPECT_EQ (midiLearn.getState(), State::listening);

    // Controller 20 on channel 3 must become shimmer's mapping.
    sendController (3, 20);
    ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::assigned; }));

    auto cc = -1, channel = -1;
    ASSERT_TRUE (mappingOf ("shimmer", cc, channel));
    EXPECT_EQ (cc, 20);
    EXPECT_EQ (channel, 3);
    EXPECT_FALSE (hasMapping ("size"));
    EXPECT_TRUE (editor->learnTarget.isEmpty());
}

// A learn with no editor target captures the controller, stores nothing and returns to idle.
TEST_F (EditorMenus, CapturedControllerWithoutATargetIsDropped)
{
    midiLearn.startLearn(); // not started by the editor's menu
    sendController (1, 7);
    ASSERT_TRUE (pumpUntil ([this] { return midiLearn.getState() == State::idle; }));

    EXPECT_TRUE (midiLearn.getMappings().empty());
    EXPECT_TRUE (editor->learnTarget.isEmpty());
}

TEST_F (EditorMenus, CancelEndsTheLearnAndClearsTheTarget)
{
    // Learn followed by Cancel (id 4) on the same control.
    editor->learnChosen ("size", 1);
    editor->learnChosen ("size", 4);
    EXPECT_TRUE (editor->learnTarget.isEmpty());
    EXPECT_EQ (midiLearn.getState(), State::idle);

    // A controller arriving afterwards learns nothing.
    sendController (1, 7);
    pump (100);
    EXPECT_TRUE (midiLearn.getMappings().empty());

    editor->learnChosen ("bloom", 1);
    // cancelLearn has the same effect as the menu's cancel item.
    editor->cancelLearn();
    EXPECT_TRUE (editor->learnTarget.isEmpty());
    EXPECT_EQ (midiLearn.getState(), State::idle);
}

TEST_F (EditorMenus, CancelAfterTheLearnEndedOnlyForgetsTheTarget)
{
    auto stateChanges = 0;
    // Wraps the editor's callback so state changes can be counted while the editor still receives
    // them.
    const auto editorsCallback = midiLearn.onStateChange;
    midiLearn.onStateChange = [&]
    {
        ++stateChanges;
        editorsCallback();
    };

    editor->learnTarget = "size"; // the manager is idle already
    // The manager is already idle, so cancelling only forgets the target and must not set off any
    // state change.
    editor->learnChosen ("size", 4);

    EXPECT_TRUE (editor->learnTarget.isEmpty());
    EXPECT_EQ (stateChanges, 0);
    // Puts the editor's callback back, since the wrapper captures a local counter by reference.
    midiLearn.onStateChange = editorsCallback;
}

TEST_F (EditorMenus, ForgetAndClearAllRemoveMappingsWithoutTouchingTheLearn)
{
    map (7, 1, "mix");
    map (1, 1, "shimmer");
    editor->learnChosen ("size", 1);

    // Forget with an empty control id removes nothing.
    editor->learnChosen ("", 2);
    EXPECT_EQ (midiLearn.getMappings().size(), 2u);

    editor->learnChosen ("mix", 2);
    EXPECT_FALSE (hasMapping ("mix"));
    EXPECT_TRUE (hasMapping ("shimmer"));
    EXPECT_EQ (describe (editor->learnMenuFor ("mix"))[2], item ("No MIDI controller mapped", 2, false));

    // Clear all (id 3) removes every mapping, whichever control's menu it is chosen from.
    editor->learnChosen ("tone", 3);
    EXPECT_TRUE (midiLearn.getMappings().empty());

    // Neither removal touched the learn on size.
    EXPECT_EQ (midiLearn.getState(), State::listening);
    EXPECT_EQ (editor->learnTarget, "size");
}

TEST_F (EditorMenus, LearnItemsWithoutAnActionDoNothing)
{
    map (7, 1, "mix");

    // None of these ids belongs to a learn menu item with an action.
    for (const auto id : {0, -1, 5, 100})
        editor->learnChosen ("mix", id);
    // Learn with no control id starts nothing.
    editor->learnChosen ("", 1); // no control to learn

    EXPECT_TRUE (hasMapping ("mix"));
    EXPECT_EQ (midiLearn.getState(), State::idle);
    EXPECT_TRUE (editor->learnTarget.isEmpty());
}

//==============================================================================
TEST_F (EditorMenus, LearnMenuOpensAtThePointerAndStartsTheLearn)
{
    putOnScreen();
    const juce::Point<int> pointer{300, 200};

    // Other tests on the same display move the pointer too: open the menu
    // only while the pointer is where this test put it.
    for (auto attempt = 0; attempt < 20; ++attempt)
    {
        // Tries up to 20 times; the menu opens even if the pointer never stays at this position.
        juce::Desktop::setMousePosition (pointer);
        pump();
        if (juce::Desktop::getMousePosition() == pointer)
            break;
    }
    editor->showLearnMenu ("mix");
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    auto* window = menuWindows().front();
    EXPECT_EQ (&window->getLookAndFeel(), editor->lookAndFeel.get());
    EXPECT_LE (window->getScreenBounds().getTopLeft().getDistanceFrom (pointer), 12);

    ASSERT_TRUE (pressMenuItem ("MIDI Learn"));
    ASSERT_TRUE (pumpUntil ([this] { return editor->learnTarget == "mix"; }));
    EXPECT_EQ (midiLearn.getState(), State::listening);
}

TEST_F (EditorMenus, LearnMenuForAnUnknownParameterShowsNothing)
{
    putOnScreen();
    // "volume" is not a parameter, so no menu window may appear.
    editor->showLearnMenu ("volume");
    pump (100);
    EXPECT_TRUE (menuWindows().empty());
}

TEST_F (EditorMenus, DismissedLearnMenuChangesNothing)
{
    putOnScreen();
    map (7, 1, "mix");

    // Closing the menu without a choice must leave the mapping, the idle state and the empty
    // target as they were.
    editor->showLearnMenu ("mix");
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    closeMenus();
    pump();

    EXPECT_TRUE (hasMapping ("mix"));
    EXPECT_EQ (midiLearn.getState(), State::idle);
    EXPECT_TRUE (editor->learnTarget.isEmpty());
}

TEST_F (EditorMenus, LearnChoiceAfterTheEditorClosedDoesNothing)
{
    putOnScreen();

    editor->showLearnMenu ("mix");
    ASSERT_TRUE (pumpUntil ([] { return !menuWindows().empty(); }));
    ASSERT_TRUE (pressMenuItem ("MIDI Learn"));
    // Learn is pressed, but the editor is destroyed before the choice is delivered, so no learn
    // may start.
    editor.reset(); // before the menu's answer is delivered
    pump (100);

    EXPECT_EQ (midiLearn.getState(), State::idle);
}
} // namespace
