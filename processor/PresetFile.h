#pragma once

#include <juce_core/juce_core.h>

class NMBLProcessor;

/** User preset files: naming, writing, checking and reading them, with every
    failure told as a sentence for the user. Message thread. */
namespace NMBLPresetFile
{
inline constexpr const char* extension = ".nimbrelpreset";
inline constexpr juce::int64 kMaxFileBytes = 1024 * 1024;

/** What a preset-file operation did. */
struct Result
{
    bool ok = false;
    juce::String message; // the sentence for the user; empty on success
    juce::File file;      // the file as written by save, the file given to check and load
};

/** Where save would write, so that the editor can ask before a save replaces a
    file other than the one the user named. */
struct SaveTarget
{
    juce::File file;              // withExtension of the chosen file
    bool exists = false;          // something already lies there
    bool differsFromChosen = false; // the extension was forced, so the chooser never asked about this file
};

/** Documents / Tollmere / Nimbrel Shimmer Reverb Effect / Presets; nothing is created. */
juce::File defaultFolder();

/** The default folder, created with its parents when it can be. */
juce::File ensureDefaultFolder();

/** The name the save chooser proposes for a preset name such as "Guitar / Endless Guitar". */
juce::String suggestedFileName (const juce::String& presetName);

/** The file with the preset extension forced, in the same folder. */
juce::File withExtension (const juce::File& file);

/** The file's name, extension included, as text for the user: on Linux a name
    is any bytes, and whatever in it is not UTF-8 reads as U+FFFD. Every name
    that comes from the file system goes through here or presetName. */
juce::String fileName (const juce::File& file);

/** The file's name without its extension, as fileName reads it: the user
    preset name that loading or saving the file gives. */
juce::String presetName (const juce::File& file);

/** True when the extension is ".nimbrelpreset" in any letter case. */
bool hasPresetExtension (const juce::File& file);

/** The file save would write for a chosen file, and whether that replaces another. */
SaveTarget saveTarget (const juce::File& chosen);

/** Writes the current settings; on success they take the file's name. */
Result save (NMBLProcessor& processor, const juce::File& file);

/** Validates a file without changing anything; hands the parsed document to
    the receiver when one is given and the file passes. */
Result check (const juce::File& file, std::unique_ptr<juce::XmlElement>* receiver = nullptr);

/** Checks the file, then applies it as one undo step. */
Result load (NMBLProcessor& processor, const juce::File& file);
} // namespace NMBLPresetFile
