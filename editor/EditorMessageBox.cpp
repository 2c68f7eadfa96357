#include "editor/EditorMessageBox.h"

EditorMessageBox::EditorMessageBox (const juce::String& title, const juce::String& message,
                                    juce::Component& editorToFollow, juce::LookAndFeel* editorLookAndFeel)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &editorToFollow)
    , editor (&editorToFollow)
{
    setLookAndFeel (editorLookAndFeel);
    editor->addComponentListener (this);
}

EditorMessageBox::~EditorMessageBox()
{
    if (editor != nullptr)
        editor->removeComponentListener (this);
}

void EditorMessageBox::componentBeingDeleted (juce::Component&)
{
    editor->removeComponentListener (this);
    editor = nullptr;
    setLookAndFeel (nullptr);
    delete this; // the modal manager notices and forgets it
}
