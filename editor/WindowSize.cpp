#include "editor/WindowSize.h"

#include "processor/SafeXml.h"

#include <cmath>
#include <limits>
#include <optional>

namespace windowsize
{
namespace
{
constexpr auto kScaleKey = "windowScale";
constexpr auto kFileTag = "PROPERTIES";
constexpr auto kValueTag = "VALUE";

// The file holds one short value; anything much larger was not written here.
constexpr juce::int64 kMaxFileBytes = 64 * 1024;

/** The scale's text as JUCE's properties file reads it (the last entry of the
    name wins; a value held as XML is that XML's text); nothing when the file
    is missing, not a regular file, too large or damaged, or has no scale. */
std::optional<juce::String> storedText (const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> document;

    if (nmbl::readXmlFile (file, kMaxFileBytes, document) != nmbl::XmlFileOutcome::read ||
        !document->hasTagName (kFileTag))
        return std::nullopt;

    std::optional<juce::String> text;

    for (const auto* value : document->getChildWithTagNameIterator (kValueTag))
    {
        if (value->getStringAttribute ("name") != kScaleKey)
            continue;

        if (const auto* asXml = value->getFirstChildElement())
            text = asXml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        else
            text = value->getStringAttribute ("val");
    }

    return text;
}
} // namespace

juce::PropertiesFile::Options options (const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
#if JUCE_MAC || JUCE_WINDOWS
    o.folderName = "Tollmere";
#else
    // A plain folder name would land as a visible folder in HOME.
    o.folderName = ".config/Tollmere";
#endif
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 0;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

float load (const juce::String& applicationName)
{
    if (!remembering())
        return 1.0f;

    // JUCE's properties file would wait for a writer on a FIFO, and read and
    // keep every key of the file, however many: the file is read as a preset is.
    const auto text = storedText (options (applicationName).getDefaultFile());
    const auto stored = text.has_value() ? text->getDoubleValue() : 1.0;

    // Converting a double beyond the float range is undefined, so it counts as not finite.
    if (!std::isfinite (stored) || std::abs (stored) > (double) std::numeric_limits<float>::max())
        return 1.0f;

    return juce::jlimit (kMinScale, kMaxScale, (float) stored);
}

void save (const juce::String& applicationName, float scale)
{
    if (!remembering())
        return;

    const auto file = options (applicationName).getDefaultFile();
    const auto text = juce::String (juce::jlimit (kMinScale, kMaxScale, scale), 4);

    // A FIFO, a device or a folder in the file's place is not ours to replace.
    if (file.exists() && !nmbl::isRegularFile (file))
        return;

    if (storedText (file) == text)
        return;

    // Only the scale is kept. The new file is written beside the old one and
    // moved over it, so an old file of any size is never read or copied.
    juce::XmlElement document (kFileTag);
    auto* value = document.createNewChildElement (kValueTag);
    value->setAttribute ("name", kScaleKey);
    value->setAttribute ("val", text);

    file.getParentDirectory().createDirectory();
    document.writeTo (file);
}

bool& remembering()
{
    static bool on = true;
    return on;
}
} // namespace windowsize
