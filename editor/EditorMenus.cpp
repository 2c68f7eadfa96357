// The editor's settings menu, About box and MIDI-learn menu.
#include "editor/CorvelEditor.h"

void CorvelEditor::showSettingsMenu() {}

juce::PopupMenu CorvelEditor::buildSettingsMenu() { return {}; }

void CorvelEditor::chooseSettingsItem (int) {}

void CorvelEditor::showAbout() {}

void CorvelEditor::showLearnMenu (const juce::String&) {}

juce::PopupMenu CorvelEditor::learnMenuFor (const juce::String&) const { return {}; }

void CorvelEditor::learnChosen (const juce::String&, int) {}

void CorvelEditor::learnStateChanged() {}

void CorvelEditor::cancelLearn() {}
