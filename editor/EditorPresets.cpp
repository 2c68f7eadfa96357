// The editor's header actions, preset menu, preset file choosers and messages.
#include "editor/CorvelEditor.h"

#include "editor/EditorMessageBox.h"
#include "processor/PresetFile.h"
#include "processor/Presets.h"
#include "processor/SafeXml.h"

#include <algorithm>
#include <map>
#include <string>

#if !JUCE_WINDOWS
#include <dirent.h>
#include <fnmatch.h>
#endif

#ifndef NIMBREL_MANUAL_URL
#error "NIMBREL_MANUAL_URL (the product manual's web address) is a build setting"
#endif

namespace
{
constexpr int kFirstUserPresetID = 10000;
constexpr int kLastUserPresetID = 20000;
constexpr int kResetID = 20001;
constexpr int kSaveID = 20002;
constexpr int kLoadID = 20003;
constexpr int kOpenFolderID = 20004;
constexpr int kCheckUpdatesID = 20005;
constexpr int kNoUserPresetsID = -1;

// Beyond this many files a user preset's ID would run into the actions' IDs.
constexpr int kMaxListedUserPresets = kLastUserPresetID - kFirstUserPresetID + 1;

constexpr float kMenuItemHeight = 28.0f;

juce::String ellipsis()
{
    return juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));
}

juce::String presetPattern()
{
    return "*" + juce::String (NMBLPresetFile::extension);
}

#if !JUCE_WINDOWS
// JUCE reads a name's bytes laxly: one it does not write back byte for byte
// (an overlong form, a stray or missing continuation byte) may read as other
// characters, a separator included, or as a string it measures shorter than
// the bytes it then copies into it.
bool juceReadsBack (const char* name)
{
    juce::CharPointer_UTF8 reading (name);
    std::string written;

    while (const auto c = reading.getAndAdvance())
    {
        char bytes[8]{};
        juce::CharPointer_UTF8 writing (bytes);
        writing.write (c);
        written.append (bytes, static_cast<size_t> (writing.getAddress() - bytes));
    }

    return written == name;
}
#endif

// The preset files directly in a folder, following links. On Linux the names
// are read here rather than by JUCE's listing, which writes past a string's
// buffer for names it does not read back (see above); such files are left out.
juce::Array<juce::File> presetFilesIn (const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.findChildFiles (juce::File::findFiles, false, presetPattern(), juce::File::FollowSymlinks::yes);
#else
    juce::Array<juce::File> files;

    auto* const dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return files;

    const auto pattern = presetPattern();
    const auto path = folder.getFullPathName() + juce::File::getSeparatorString();

    while (const auto* entry = ::readdir (dir))
    {
        // As JUCE's listing names them: a name such as "~x" is no path to parse.
        if (::fnmatch (pattern.toRawUTF8(), entry->d_name, FNM_CASEFOLD) == 0 && juceReadsBack (entry->d_name))
            files.add (juce::File::createFileWithoutCheckingPath (
                path + juce::String (juce::CharPointer_UTF8 (entry->d_name))));
    }

    ::closedir (dir);
    return files;
#endif
}

// The user's preset files, in the order the menu lists them.
juce::Array<juce::File> listUserPresets()
{
    auto files = presetFilesIn (NMBLPresetFile::defaultFolder());

    // A FIFO or a device named like a preset is no preset: reading it could
    // block. Folders are left out here too.
    files.removeIf ([] (const juce::File& file) { return ! nmbl::isRegularFile (file); });

    std::stable_sort (files.begin(), files.end(),
                      [] (const juce::File& a, const juce::File& b) {
                          return NMBLPresetFile::fileName (a).compareNatural (NMBLPresetFile::fileName (b), false) < 0;
                      });

    if (files.size() > kMaxListedUserPresets)
        files.removeRange (kMaxListedUserPresets, files.size() - kMaxListedUserPresets);

    return files;
}

} // namespace

//==============================================================================
void CorvelEditor::headerKeyClicked (const juce::String& keyName)
{
    if (keyName == "Menu")
        showPresetMenu (true, menuKey);
    else if (keyName == "Save")
        launchSaveChooser();
    else if (keyName == "Previous preset")
        stepPreset (-1);
    else if (keyName == "Next preset")
        stepPreset (1);
    else if (keyName == "A")
        processor.selectCompareSlot (NMBLProcessor::Slot::A);
    else if (keyName == "B")
        processor.selectCompareSlot (NMBLProcessor::Slot::B);
    else if (keyName == "A>B")
        processor.copyAToB();
    else if (keyName == "Undo")
        processor.undoHistory.undo();
    else if (keyName == "Redo")
        processor.undoHistory.redo();
    else if (keyName == "Settings")
        showSettingsMenu();
    else if (keyName == "Help" && openExternal != nullptr)
        openExternal (NIMBREL_MANUAL_URL);

    refreshKeys();
}

void CorvelEditor::stepPreset (int delta)
{
    const auto& order = NMBLPresets::menuOrder();
    const auto n = static_cast<int> (order.size());

    if (n > 0)
    {
        auto target = 0;

        if (processor.getUserPresetName().isNotEmpty())
        {
            // Coming from a user file there is no place in the list to step from.
            target = delta > 0 ? order.front() : order.back();
        }
        else
        {
            const auto found = std::find (order.begin(), order.end(), processor.getCurrentProgram());
            const auto position = found == order.end() ? 0 : static_cast<int> (found - order.begin());
            target = order[static_cast<size_t> (((position + delta % n) % n + n) % n)];
        }

        processor.setCurrentProgram (target);
    }

    refreshKeys();
}

//==============================================================================
juce::PopupMenu::Options CorvelEditor::menuOptions (juce::Component& anchor)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withStandardItemHeight (juce::roundToInt (lookAndFeel->menuScale * kMenuItemHeight))
        .withTargetScreenArea (anchor.getScreenBounds());
}

void CorvelEditor::showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult)
{
    menu.showMenuAsync (options,
                        [safeThis = juce::Component::SafePointer<CorvelEditor> (this), onResult] (int result)
                        {
                            if (safeThis != nullptr)
                                onResult (result);
                        });
}

void CorvelEditor::dismissMenus()
{
    // JUCE hands out no handle to a menu's window, neither for the editor's
    // menus nor for those its components open themselves (the notices view's
    // Copy and Select All). Every one of them borrows this editor's
    // look-and-feel, which no other window has; JUCE names its menu windows "menu".
    const auto ours = [this] (const juce::Component* window)
    { return window != nullptr && window->getName() == "menu" && &window->getLookAndFeel() == lookAndFeel.get(); };

    // A menu compares its target with the editor to notice it has gone, but
    // both references are empty by then, and the notices view's menu has no
    // target at all: each would stay open for good. Escape closes a menu and
    // its submenus, as it does for the user; oldest first, so that each
    // submenu goes with its menu.
    auto& modals = *juce::ModalComponentManager::getInstance();
    std::vector<juce::Component::SafePointer<juce::Component>> open;

    for (auto i = modals.getNumModalComponents(); --i >= 0;)
        if (auto* window = modals.getModalComponent (i); ours (window))
            open.emplace_back (window);

    for (auto& window : open)
        if (window != nullptr)
            window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

    // Hidden now, a window is deleted later: it must not keep the look-and-feel.
    auto& desktop = juce::Desktop::getInstance();

    for (auto i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); ours (window))
            window->setLookAndFeel (nullptr);
}

void CorvelEditor::showPresetMenu (bool withActions, juce::Component& anchor)
{
    showMenu (buildMainMenu (withActions), menuOptions (anchor), [this] (int result) { chooseMainItem (result); });
}

juce::PopupMenu CorvelEditor::buildMainMenu (bool withActions)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());

    const auto userName = processor.getUserPresetName();
    const auto currentProgram = processor.getCurrentProgram();
    const auto& presets = NMBLPresets::all();

    juce::StringArray categories;
    std::map<juce::String, juce::PopupMenu> categoryMenus;

    for (size_t j = 0; j < presets.size(); ++j)
    {
        const auto index = static_cast<int> (j);
        const auto name = juce::String (juce::CharPointer_UTF8 (presets[j].name));
        const auto ticked = userName.isEmpty() && index == currentProgram;
        const auto category = NMBLPresets::categoryOf (presets[j]);

        if (category.isEmpty())
        {
            menu.addItem (index + 1, name, true, ticked);
        }
        else
        {
            categories.addIfNotAlreadyThere (category, false);
            categoryMenus[category].addItem (index + 1, name.fromFirstOccurrenceOf (" / ", false, false), true, ticked);
        }
    }

    menu.addSeparator();

    for (const auto& category : categories)
        menu.addSubMenu (category, categoryMenus[category], true);

    userPresetFiles = listUserPresets();

    juce::PopupMenu userMenu;

    for (int i = 0; i < userPresetFiles.size(); ++i)
    {
        const auto name = NMBLPresetFile::presetName (userPresetFiles.getReference (i));
        // A file with no name before its extension must not look loaded while no user preset is.
        userMenu.addItem (kFirstUserPresetID + i, name, true, userName.isNotEmpty() && name == userName);
    }

    if (userPresetFiles.isEmpty())
        userMenu.addItem (kNoUserPresetsID, "No saved presets yet", false, false);

    menu.addSeparator();
    menu.addSubMenu ("User", userMenu, true);

    if (withActions)
    {
        menu.addSeparator();
        menu.addItem (kResetID, "Reset to default");
        menu.addItem (kSaveID, "Save preset" + ellipsis());
        menu.addItem (kLoadID, "Load preset" + ellipsis());
        menu.addItem (kOpenFolderID, "Open presets folder");
        menu.addSeparator();
        menu.addItem (kCheckUpdatesID, "Check for updates" + ellipsis());
    }

    return menu;
}

void CorvelEditor::chooseMainItem (int itemID)
{
    if (itemID < 1)
        return;

    if (itemID < kFirstUserPresetID)
    {
        processor.setCurrentProgram (itemID - 1);
    }
    else if (itemID <= kLastUserPresetID)
    {
        const auto position = itemID - kFirstUserPresetID;
        if (juce::isPositiveAndBelow (position, userPresetFiles.size()))
            loadPresetFile (userPresetFiles[position]);
    }
    else if (itemID == kResetID)
    {
        processor.resetToDefaults();
    }
    else if (itemID == kSaveID)
    {
        launchSaveChooser();
    }
    else if (itemID == kLoadID)
    {
        launchLoadChooser();
    }
    else if (itemID == kOpenFolderID)
    {
        const auto folder = NMBLPresetFile::ensureDefaultFolder();
        if (openExternal != nullptr)
            openExternal (folder.getFullPathName());
    }
    else if (itemID == kCheckUpdatesID)
    {
        updater.checkNow();
    }

    refreshKeys();
}

//==============================================================================
void CorvelEditor::launchSaveChooser()
{
    const auto userName = processor.getUserPresetName();
    const auto name = userName.isNotEmpty() ? userName : processor.getProgramName (processor.getCurrentProgram());
    const auto folder = NMBLPresetFile::ensureDefaultFolder();

    ChooserRequest request;
    request.title = "Save preset";
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;
    request.patterns = presetPattern();
    request.initialFile = folder.getChildFile (NMBLPresetFile::suggestedFileName (name) + NMBLPresetFile::extension);

    launchChooser (request, [this] (const juce::File& chosen) { saveChosenFile (chosen); });
}

void CorvelEditor::launchLoadChooser()
{
    ChooserRequest request;
    request.title = "Load preset";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    request.patterns = presetPattern();
    request.initialFile = NMBLPresetFile::ensureDefaultFolder();

    launchChooser (request, [this] (const juce::File& chosen) { loadPresetFile (chosen); });
}

void CorvelEditor::launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> onChosen)
{
    lastChooserRequest = request;
    ++chooserCount;

    if (!interactive)
        return;

    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true, false,
                                                   nullptr);

    auto onResult = [safeThis = juce::Component::SafePointer<CorvelEditor> (this),
                     onChosen = std::move (onChosen)] (const juce::File& result)
    {
        // An empty result is a cancelled dialog.
        if (safeThis != nullptr && result != juce::File() && onChosen != nullptr)
            onChosen (result);
    };

    if (chooserLauncher != nullptr)
    {
        chooserLauncher (*chooser, request.flags, std::move (onResult));
        return;
    }

    chooser->launchAsync (request.flags, [onResult = std::move (onResult)] (const juce::FileChooser& finished)
                          { onResult (finished.getResult()); });
}

void CorvelEditor::saveChosenFile (const juce::File& chosen)
{
    const auto target = NMBLPresetFile::saveTarget (chosen);

    // The dialog warned about the name the user typed; the preset extension may
    // point the save at another file that it never asked about.
    if (!(target.exists && target.differsFromChosen))
    {
        savePresetFile (chosen);
        return;
    }

    const auto question =
        "\"" + NMBLPresetFile::fileName (target.file) + "\" already exists. Do you want to replace it?";
    lastMessage = question;

    if (!interactive)
        return;

    auto* box = makeEditorMessageBox ("Replace preset?", question, *this, lookAndFeel.get());
    box->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [safeThis = juce::Component::SafePointer<CorvelEditor> (this), chosen] (int answer)
                              {
                                  if (answer == 1 && safeThis != nullptr)
                                      safeThis->savePresetFile (chosen);
                              }),
                          true);
}

bool CorvelEditor::savePresetFile (juce::File file)
{
    const auto result = NMBLPresetFile::save (processor, file);

    if (!result.ok)
        showMessage ("The preset was not saved", result.message);

    refreshKeys();
    return result.ok;
}

bool CorvelEditor::loadPresetFile (juce::File file)
{
    const auto result = NMBLPresetFile::load (processor, file);

    if (!result.ok)
        showMessage ("The preset was not loaded", result.message);

    refreshKeys();
    return result.ok;
}

void CorvelEditor::showMessage (const juce::String& title, const juce::String& message)
{
    lastMessage = message;

    if (!interactive)
        return;

    auto* box = makeEditorMessageBox (title, message, *this, lookAndFeel.get());
    box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    box->enterModalState (true, nullptr, true);
}
