#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A message box placed over the editor and drawn with its look-and-feel.
    It owns itself (the modal state deletes it when dismissed) and closes with
    the editor, since it keeps a plain pointer to the editor it is placed over. */
class EditorMessageBox final : public juce::AlertWindow, private juce::ComponentListener
{
public:
    EditorMessageBox (const juce::String& title, const juce::String& message, juce::Component& editorToFollow,
                      juce::LookAndFeel* editorLookAndFeel);
    ~EditorMessageBox() override;

private:
    void componentBeingDeleted (juce::Component&) override;

    juce::Component* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorMessageBox)
};
