// libFuzzer target for the host chunk and the preset file: the same bounded
// reading and parsing that setStateInformation and NMBLPresetFile::check do,
// then the value tree both build from an accepted document. The first byte
// chooses: bit 0 clear, a chunk (bit 1 set: the rest is wrapped in JUCE's
// binary header here, so that mutations reach the XML); bit 0 set, the bytes
// of a preset file.

#include "processor/PresetFile.h"
#include "processor/SafeXml.h"
#include "processor/StateNames.h"
#include "tests/support/OutsideInput.h"
#include "update/Utf8.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
bool wellFormed (const juce::String& text)
{
    return tollmere::text::isStrictUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// JUCE builds text from references too: none of it may be broken.
bool allTextWellFormed (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return wellFormed (element.getText());

    if (! wellFormed (element.getTagName()))
        return false;

    // Looking an attribute up by index walks a list: the first ones will do.
    for (auto i = 0; i < std::min (element.getNumAttributes(), 256); ++i)
        if (! wellFormed (element.getAttributeName (i)) || ! wellFormed (element.getAttributeValue (i)))
            return false;

    for (const auto* child : element.getChildIterator())
        if (! allTextWellFormed (*child))
            return false;

    return true;
}

// A chunk is read keeping the state's names only: no other may reach JUCE's pool.
bool onlyStateNamesBelow (const juce::XmlElement& element)
{
    const auto isStateName = [] (const juce::String& name)
    {
        const auto& names = nmbl::kStateNames;
        return std::find (names.begin(), names.end(), std::string_view (name.toRawUTF8())) != names.end();
    };

    for (auto i = 0; i < std::min (element.getNumAttributes(), 256); ++i)
        if (! isStateName (element.getAttributeName (i)))
            return false;

    for (const auto* child : element.getChildIterator())
        if (! isStateName (child->getTagName()) || ! onlyStateNamesBelow (*child))
            return false;

    return true;
}

// In the working folder, which the test run makes fresh.
const juce::File& presetFile()
{
    static const auto file =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String ("fuzzed") + NMBLPresetFile::extension);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto mode = data[0];
    const juce::MemoryBlock rest (data + 1, size - 1);
    std::unique_ptr<juce::XmlElement> document;

    if ((mode & 1) == 0)
    {
        // What setStateInformation does before it touches the processor.
        const auto chunk = (mode & 2) != 0 ? nmbl::test::hostChunk (rest) : rest;
        const auto text = nmbl::textFromBinaryXml (chunk.getData(), static_cast<int> (chunk.getSize()));
        document = nmbl::parseUntrustedXml (text, nmbl::kStateNames);

        if (document != nullptr && ! nmbl::endsWithRootClosing (text, *document))
            document.reset();
        if (document != nullptr && ! onlyStateNamesBelow (*document))
            __builtin_trap();
    }
    else
    {
        if (! presetFile().replaceWithData (rest.getData(), rest.getSize()))
            __builtin_trap();

        nmbl::readXmlFile (presetFile(), NMBLPresetFile::kMaxFileBytes, document);
    }

    if (document == nullptr)
        return 0;

    // What an accepted document promises.
    if (nmbl::test::depthOf (*document) > nmbl::kMaxXmlDepth || ! allTextWellFormed (*document))
        __builtin_trap();

    // What both callers do with it next.
    auto tree = juce::ValueTree::fromXml (*document);
    if (tree.isValid())
    {
        // Any int may come; only a program's number is kept.
        const int program = tree.getProperty ("program", 0);
        tree.setProperty ("program", juce::isPositiveAndBelow (program, 15) ? program : 0, nullptr);
        tree.getChildWithName ("COMPARE").createCopy();

        for (const auto& child : tree)
            child.getProperty ("id").toString();
    }

    return 0;
}
