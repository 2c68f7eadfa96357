#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A message box placed over the editor and drawn with its look-and-feel,
    without an icon. It owns itself once made modal (the modal state deletes it
    when dismissed); the editor's destructor closes any still open. */
juce::AlertWindow* makeEditorMessageBox (const juce::String& title, const juce::String& message,
                                         juce::Component& editor, juce::LookAndFeel* editorLookAndFeel);
