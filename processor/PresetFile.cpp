/*
 * Names, writes and validates user preset files. save forces the extension and stamps the
 * processor's preset XML with product, format and name attributes. It then writes the file,
 * creating the folder if needed, and only after a successful write adopts the file name as the
 * user preset name. load runs check, which turns each failure into a sentence for the user, and
 * hands the parsed document to the processor only when the file passes. Names shown to the user
 * are read from the raw path bytes.
 */
#include "processor/PresetFile.h"

#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"
#include "update/Utf8.h"

#include <cstring>

namespace NMBLPresetFile
{
namespace
{
    const juce::String productKey { NIMBREL_PRODUCT_KEY };
    const juce::String productName { JucePlugin_Name };
    constexpr int kPresetFormat = 1;
    // The limit includes the dot, so at most 15 letters or digits can be replaced.
    constexpr int kMaxForcedExtensionLength = 16; // dot included

    juce::String quoted (const juce::File& file)
    {
        return "\"" + fileName (file) + "\"";
    }

    Result failure (const juce::File& file, const juce::String& message)
    {
        return { false, message, file };
    }

    bool holdsSettings (const juce::XmlElement& root)
    {
        // A document counts as holding settings when at least one PARAM has a non-empty id and a
        // value made only of numeric characters.
        for (const auto* param : root.getChildWithTagNameIterator ("PARAM"))
        {
            const auto value = param->getStringAttribute ("value").trim();
            if (param->getStringAttribute ("id").isNotEmpty() && value.isNotEmpty()
                && value.containsOnly ("0123456789.-+eE"))
                return true;
        }
        return false;
    }
} // namespace

juce::File defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Tollmere")
        .getChildFile (productName)
        .getChildFile ("Presets");
}

juce::File ensureDefaultFolder()
{
    const auto folder = defaultFolder();
    folder.createDirectory();
    return folder;
}

juce::String suggestedFileName (const juce::String& presetName)
{
    // "Guitar / Endless Guitar" gives "Endless Guitar"; a name with no " / " is used whole. An
    // empty or fully illegal result falls back to "My preset".
    const auto lastPart = presetName.fromLastOccurrenceOf (" / ", false, false).trim();
    const auto legal = juce::File::createLegalFileName (lastPart);
    return legal.isEmpty() ? juce::String ("My preset") : legal;
}

juce::String fileName (const juce::File& file)
{
    // From the path's bytes: JUCE's own string steps would read them laxly.
    const auto path = file.getFullPathName();
    const auto* const raw = path.toRawUTF8();
    const auto* const separator = std::strrchr (raw, static_cast<char> (juce::File::getSeparatorChar()));
    // With no separator, the whole path is taken as the name.
    const auto* const name = separator != nullptr ? separator + 1 : raw;
    return tollmere::text::replacingMalformed (name, std::strlen (name));
}

juce::String presetName (const juce::File& file)
{
    const auto name = fileName (file);
    const auto dot = name.lastIndexOfChar ('.');
    // dot > 0 keeps a leading-dot name whole; "Hall.v2.nimbrelpreset" gives "Hall.v2".
    return dot > 0 ? name.substring (0, dot) : name;
}

bool hasPresetExtension (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (extension);
}

juce::File withExtension (const juce::File& file)
{
    // An empty File stays empty, so save can report that no file was chosen.
    if (file == juce::File())
        return {};
    if (hasPresetExtension (file))
        return file;

    const auto current = file.getFileExtension();
    // "Hall.txt" becomes "Hall.nimbrelpreset". "Hall. v2" (extension ". v2") and a bare trailing
    // dot are not replaceable, so the preset extension is appended instead.
    const auto replaceable = current.length() >= 2 && current.length() <= kMaxForcedExtensionLength
                             && current.substring (1).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    if (replaceable)
        return file.withFileExtension (extension);
    return file.getSiblingFile (file.getFileName() + extension);
}

SaveTarget saveTarget (const juce::File& chosen)
{
    SaveTarget target;
    target.file = withExtension (chosen);
    target.exists = target.file != juce::File() && target.file.exists();
    // True when the extension was forced; the chooser's overwrite prompt covered only the chosen
    // path.
    target.differsFromChosen = target.file != chosen;
    return target;
}

Result save (NMBLProcessor& processor, const juce::File& file)
{
    const auto target = withExtension (file);
    // withExtension returns an empty file only when the input was empty.
    if (target == juce::File())
        return failure (target, "No file was chosen.");

    auto xml = processor.userPresetXml();
    if (xml == nullptr)
        return failure (target, "The settings could not be read.");

    const auto name = presetName (target);
    xml->setAttribute ("product", productKey);
    xml->setAttribute ("productName", productName);
    xml->setAttribute ("presetFormat", kPresetFormat);
    xml->setAttribute ("presetName", name);

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
        return failure (target, "The folder " + folder.getFullPathName() + " could not be created.");

    if (! xml->writeTo (target))
        return failure (target, "The preset could not be written to " + target.getFullPathName()
                                    + ". Check that the folder is not read-only.");

    processor.setUserPresetName (name);
    return { true, {}, target };
}

Result check (const juce::File& file, std::unique_ptr<juce::XmlElement>* receiver)
{
    const auto q = quoted (file);

    // The extension is checked before existence, so a missing file with the wrong extension gets
    // the extension message.
    if (! hasPresetExtension (file))
        return failure (file, q + " is not a " + productName + " preset. " + productName + " presets end in "
                                  + extension + ".");

    if (! file.existsAsFile())
        return failure (file, q + " could not be found.");

    std::unique_ptr<juce::XmlElement> root;
    // Reading is capped at kMaxFileBytes (1 MiB).
    switch (nmbl::readXmlFile (file, kMaxFileBytes, root))
    {
        case nmbl::XmlFileOutcome::unreadable:
            // It is there (a FIFO, a device, or no permission to read it).
            return failure (file, q + " could not be read, so it was not loaded.");
        case nmbl::XmlFileOutcome::empty:
            return failure (file, q + " is empty, so it was not loaded.");
        case nmbl::XmlFileOutcome::tooLarge:
            return failure (file, q + " is too large to be a preset, so it was not loaded.");
        case nmbl::XmlFileOutcome::damaged:
            return failure (file, q + " is damaged or incomplete, so it was not loaded.");
        case nmbl::XmlFileOutcome::read:
            break;
    }

    const auto product = root->getStringAttribute ("product");
    // The root tag must equal the product key; the product attribute is optional, but when present
    // it must match too. The message names the other product when the file states one.
    if (root->getTagName() != productKey || (product.isNotEmpty() && product != productKey))
    {
        const auto other = root->hasAttribute ("productName") ? root->getStringAttribute ("productName") : product;
        const auto what = other.isNotEmpty() ? "a preset for " + other : "not a " + productName + " preset";
        return failure (file, q + " is " + what + ", so it was not loaded.");
    }

    if (! holdsSettings (*root))
        return failure (file, q + " has no " + productName + " settings in it, so it was not loaded.");

    // The receiver is filled only on success and left untouched otherwise.
    if (receiver != nullptr)
        *receiver = std::move (root);
    return { true, {}, file };
}

Result load (NMBLProcessor& processor, const juce::File& file)
{
    std::unique_ptr<juce::XmlElement> document;
    auto result = check (file, &document);
    if (! result.ok)
        return result;

    // The processor may still refuse the document, in which case nothing changes.
    if (!processor.loadUserPresetState (*document, presetName (file)))
        return failure (file, quoted (file) + " is not a " + productName + " preset, so it was not loaded.");

    return result;
}
} // namespace NMBLPresetFile
