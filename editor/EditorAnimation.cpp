// The editor's clock: level feed, animation, refresh, keyboard and layout inspection.
#include "editor/CorvelEditor.h"

void CorvelEditor::updateTimer() {}

void CorvelEditor::timerCallback() {}

void CorvelEditor::refreshAll() {}

void CorvelEditor::refreshKeys() {}

void CorvelEditor::parameterValueChanged (int, float) { parametersChanged.store (true); }

void CorvelEditor::parameterGestureChanged (int, bool) {}

void CorvelEditor::visibilityChanged() { updateTimer(); }

void CorvelEditor::parentHierarchyChanged() { updateTimer(); }

bool CorvelEditor::keyPressed (const juce::KeyPress&) { return false; }

std::vector<nmblkit::ShimmerKnob*> CorvelEditor::knobs() const { return {}; }

nmblkit::ShimmerKnob* CorvelEditor::knobFor (const juce::String&) const { return nullptr; }

std::vector<juce::Component*> CorvelEditor::controls() const { return {}; }

corvel::DarkKey* CorvelEditor::keyNamed (const juce::String&) const { return nullptr; }

juce::String CorvelEditor::presetName() const { return {}; }

void CorvelEditor::toggleEngage() {}

void CorvelEditor::setRate (int) {}

void CorvelEditor::pinMotion (float, float, int, float) {}

void CorvelEditor::textLayout (std::vector<PlacedText>&, std::vector<PlacedShape>&) const {}
