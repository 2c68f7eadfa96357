// The editor's header actions, preset menu, preset file choosers and messages.
#include "editor/CorvelEditor.h"

void CorvelEditor::headerKeyClicked (const juce::String&) {}

void CorvelEditor::showPresetMenu (bool, juce::Component&) {}

juce::PopupMenu::Options CorvelEditor::menuOptions (juce::Component&) { return {}; }

juce::PopupMenu CorvelEditor::buildMainMenu (bool) { return {}; }

void CorvelEditor::chooseMainItem (int) {}

void CorvelEditor::stepPreset (int) {}

void CorvelEditor::launchSaveChooser() {}

void CorvelEditor::launchLoadChooser() {}

void CorvelEditor::launchChooser (const ChooserRequest&, std::function<void (const juce::File&)>) {}

bool CorvelEditor::savePresetFile (juce::File) { return false; }

bool CorvelEditor::loadPresetFile (juce::File) { return false; }

void CorvelEditor::showMessage (const juce::String&, const juce::String&) {}
