// The editor's settings menu, About box and MIDI-learn menu.
#include "editor/CorvelEditor.h"

#include "editor/EditorMessageBox.h"
#include "editor/WindowSize.h"

namespace
{
// Item IDs of the settings menu.
constexpr int kAboutItem = 1;
constexpr int kClearMappingsItem = 2;
// Size item IDs are 100 plus the percentage, so scale 1.25 gives item 225; any ID from here up is
// read back as a size.
constexpr int kFirstSizeItem = 101; // 100 + the window size in per cent

// Item IDs of the learn menu.
constexpr int kLearnItem = 1;
constexpr int kForgetItem = 2;
constexpr int kClearAllItem = 3;
constexpr int kCancelLearnItem = 4;

// Longest parameter name asked for in the learn menu's header.
constexpr int kParameterNameLength = 32;

const juce::String ellipsis = juce::String::charToString (static_cast<juce::juce_wchar> (0x2026));

const juce::String productName{JucePlugin_Name};
const juce::String versionText{JucePlugin_VersionString};
const juce::String makerName{JucePlugin_Manufacturer};
const juce::String makerAddress{NIMBREL_WEBSITE_URL};

// Rounds to a whole percentage, e.g. 0.75 gives 75 and 1.25 gives 125.
int sizePercent (float scale)
{
    return juce::roundToInt (scale * 100.0f);
}

} // namespace

//==============================================================================
void CorvelEditor::showSettingsMenu()
{
    // The menu opens over the settings key, and any choice goes to chooseSettingsItem.
    showMenu (buildSettingsMenu(), menuOptions (settingsKey), [this] (int result) { chooseSettingsItem (result); });
}

juce::PopupMenu CorvelEditor::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());

    // The current scale is the width over 960 pixels, e.g. a width of 1200 gives 1.25.
    const auto current = static_cast<float> (getWidth()) / 960.0f;

    juce::PopupMenu sizes;
    for (const auto scale : windowsize::scales)
    {
        const auto percent = sizePercent (scale);
        // The width is a whole number of pixels, so the ratio is only compared within 0.01: a
        // width of 1199 (about 1.249) still ticks 125 %.
        const auto ticked = std::abs (current - scale) < 0.01f;
        // The current size stays enabled even on a display it no longer fits.
        sizes.addItem (100 + percent, juce::String (percent) + " %", sizeFits (scale) || ticked, ticked);
    }
    menu.addSubMenu ("Window size", sizes, true);

    menu.addSeparator();
    menu.addSectionHeader ("MIDI");
    // ID -1 with the item disabled: a hint line that can never be returned as a choice.
    menu.addItem (-1, "Right-click a control to learn it", false, false);

    auto anyMapping = false;
    // Only parameters with an ID can carry a mapping. The scan stops at the first mapped one,
    // since one is enough to enable clearing.
    for (auto* parameter : processor.getParameters())
    {
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            auto cc = -1, channel = -1;
            if (processor.midiLearn.getMappingFor (withID->paramID, cc, channel))
            {
                anyMapping = true;
                break;
            }
        }
    }
    menu.addItem (kClearMappingsItem, "Clear all MIDI mappings", anyMapping, false);

    menu.addSeparator();
    tolmnotices::addMenuItem (menu, notices);

    menu.addSeparator();
    menu.addItem (kAboutItem, "About " + productName + ellipsis, true, false);
    // Disabled like the hint above, so it only shows the version.
    menu.addItem (-1, "Version " + versionText, false, false);
    return menu;
}

void CorvelEditor::chooseSettingsItem (int itemID)
{
    // Result 0, a dismissed menu, matches no branch and does nothing.
    if (itemID == kClearMappingsItem)
        processor.midiLearn.clearAllMappings();
    else if (itemID == kAboutItem)
        showAbout();
    else if (itemID >= kFirstSizeItem)
        setScale (static_cast<float> (itemID - 100) / 100.0f);
}

void CorvelEditor::showAbout()
{
    // Owns itself: the modal state deletes it when it is dismissed.
    auto* about = makeEditorMessageBox (productName, "Version " + versionText + "\n" + makerName + "\n" + makerAddress,
                                        *this, lookAndFeel.get());
    // Return and Escape both press OK, so either key closes the box.
    about->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    about->enterModalState (true, nullptr, true);
}

//==============================================================================
void CorvelEditor::showLearnMenu (const juce::String& paramID)
{
    auto menu = learnMenuFor (paramID);
    // An unknown parameter ID yields an empty menu, so nothing opens.
    if (menu.getNumItems() == 0)
        return;

    menu.setLookAndFeel (lookAndFeel.get());

    // A 1 by 1 area at the mouse makes the menu open where the right-click happened, not over the
    // whole editor as menuOptions (*this) would place it.
    const auto options = menuOptions (*this).withTargetScreenArea (
        juce::Rectangle<int> (1, 1).withPosition (juce::Desktop::getMousePosition()));

    showMenu (menu, options,
              [this, paramID] (int result)
              {
                  // Zero means the menu was dismissed without a choice.
                  if (result > 0)
                      learnChosen (paramID, result);
              });
}

juce::PopupMenu CorvelEditor::learnMenuFor (const juce::String& paramID) const
{
    juce::PopupMenu menu;

    auto* parameter = processor.apvts.getParameter (paramID);
    if (parameter == nullptr)
        return menu;

    menu.addSectionHeader (parameter->getName (kParameterNameLength));

    // Only the editor's own target decides: a learn started elsewhere is not ours to cancel here.
    if (learnTarget == paramID)
        menu.addItem (kCancelLearnItem, "Cancel MIDI Learn");
    else
        menu.addItem (kLearnItem, "MIDI Learn");

    auto cc = -1, channel = -1;
    // cc and channel keep -1 unless a mapping is found, and they are only shown when one is.
    if (processor.midiLearn.getMappingFor (paramID, cc, channel))
        menu.addItem (kForgetItem, "Forget CC " + juce::String (cc) + " (channel " + juce::String (channel) + ")");
    else
        menu.addItem (kForgetItem, "No MIDI controller mapped", false, false);

    menu.addSeparator();
    menu.addItem (kClearAllItem, "Clear all MIDI mappings");
    return menu;
}

void CorvelEditor::learnChosen (const juce::String& paramID, int itemID)
{
    auto& midiLearn = processor.midiLearn;

    switch (itemID)
    {
        case kLearnItem:
            if (paramID.isNotEmpty())
            {
                // A learn running for another control is simply retargeted.
                learnTarget = paramID;
                // The manager now listens; learnStateChanged binds the captured controller to
                // learnTarget.
                midiLearn.startLearn();
            }
            break;

        case kForgetItem:
            if (paramID.isNotEmpty())
                midiLearn.removeMapping (paramID);
            break;

        case kClearAllItem:
            midiLearn.clearAllMappings();
            break;

        case kCancelLearnItem:
            cancelLearn();
            break;

        default:
            break;
    }
}

// Driven by the manager's state: idle and assigned end this editor's learn, so its menu offers
// "MIDI Learn" again.
void CorvelEditor::learnStateChanged()
{
    auto& midiLearn = processor.midiLearn;

    switch (midiLearn.getState())
    {
        case MidiLearnManager::State::idle:
        case MidiLearnManager::State::assigned:
            learnTarget.clear();
            break;

        case MidiLearnManager::State::listening:
            break;

        case MidiLearnManager::State::captured:
            // A controller is only ever bound to a control the user asked to learn.
            if (learnTarget.isNotEmpty())
                midiLearn.completeLearn (learnTarget);
            else
                midiLearn.cancel();
            break;
    }
}

// The target is cleared even when no learn is running; cancel is only sent to a manager that is
// not idle.
void CorvelEditor::cancelLearn()
{
    learnTarget.clear();

    if (processor.midiLearn.getState() != MidiLearnManager::State::idle)
        processor.midiLearn.cancel();
}
