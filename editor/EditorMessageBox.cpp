/*
 * Builds an icon-less AlertWindow over the given editor, drawn with its look-and-feel; callers add
 * buttons, then make it modal.
 */
#include "editor/EditorMessageBox.h"

juce::AlertWindow* makeEditorMessageBox (const juce::String& title, const juce::String& message,
                                         juce::Component& editor, juce::LookAndFeel* editorLookAndFeel)
{
    auto* box = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &editor);
    box->setLookAndFeel (editorLookAndFeel);
    return box;
}
