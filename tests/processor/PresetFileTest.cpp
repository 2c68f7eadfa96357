/*
 * Tests NMBLPresetFile: where the default preset folder lies, how file names and the preset
 * extension are formed, saving a processor's state as an XML preset and loading it back, and the
 * check every load runs first. The PresetFileTest fixture points HOME at a fresh temporary folder
 * for each test, so the default folder and every written file land there and are removed in
 * TearDown. Refusals are checked twice: check must give the exact sentence, and load on a
 * furnished processor must leave values, program, user preset name and undo stacks as an Observed
 * snapshot recorded them. Several tests use POSIX calls (mkfifo, stat, setenv, /proc, /dev/zero).
 */
#include "processor/PresetFile.h"
#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/OutsideInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The long product name a saved preset carries in its productName attribute and that refusal
// sentences name.
const juce::String productName { "Nimbrel Shimmer Reverb Effect" };

// Builds a document shaped like a saved preset: the XML declaration, CRLF line ends and a Nimbrel
// root holding the given attributes and children.
juce::String presetText (const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Nimbrel " + rootAttributes + ">\r\n" + children
           + "</Nimbrel>\r\n";
}

// The value is written exactly as given, so tests can put text that is no number into a PARAM.
juce::String paramLine (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n";
}

// Program 2 and a single setting, mix 0.8; a load of it sets mix to 0.8 normalised, which the
// accepting tests check for.
const juce::String validPreset = presetText ("program=\"2\" product=\"Nimbrel\"", paramLine ("mix", "0.8"));

// Everything a load may touch, to show that a refusal touches none of it.
struct Observed
{
    // Normalised values in getParameters order.
    std::vector<float> values;
    int program;
    juce::String userPresetName;
    // Compared member by member in operator==, since all three stacks must be untouched.
    nmbl::UndoHistory::Stacks stacks;

    explicit Observed (NMBLProcessor& p)
        : program (p.getCurrentProgram()), userPresetName (p.getUserPresetName()), stacks (p.undoHistory.getStacks())
    {
        for (const auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
    }

    bool operator== (const Observed& o) const
    {
        return values == o.values && program == o.program && userPresetName == o.userPresetName
               && stacks.undo == o.stacks.undo && stacks.redo == o.stacks.redo && stacks.baseline == o.stacks.baseline;
    }
};

class PresetFileTest : public ::testing::Test
{
protected:
    // getNonexistentChildFile gives each run its own folder; HOME is set before any call reaches
    // defaultFolder, so the default folder is made under it.
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nmbl-preset-home", {}, false);
        ASSERT_TRUE (home.createDirectory());
        // The old HOME is saved only when one was set.
        if (const auto* old = std::getenv ("HOME"))
            oldHome = old;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        folder = home.getChildFile ("work");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        // Removes everything the test wrote, the default preset folder included.
        home.deleteRecursively();
    }

    juce::RangedAudioParameter& param (NMBLProcessor& p, const char* id) { return *p.apvts.getParameter (id); }

    void gesture (NMBLProcessor& p, const char* id, float normalised) { nmbl::test::gesture (p, id, normalised); }

    // The current value in the parameter's own units, for rules stated in plain numbers.
    float plain (NMBLProcessor& p, const char* id)
    {
        auto& parameter = param (p, id);
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        // No UTF-16, no header bytes, and a null line-ending argument so the text's own CRLFs and
        // LFs reach the file unchanged.
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    // For content that must reach the file byte for byte, such as leading header bytes, Latin-1
    // text or malformed UTF-8.
    juce::File writeBytes (const juce::String& name, const void* data, size_t size)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (data, size));
        return file;
    }

    // A processor with undo steps, a program and a user preset name to lose.
    void furnish (NMBLProcessor& p)
    {
        // A program, an undo step from the gesture and a user preset name: a refused load that
        // reset any of them would show in Observed.
        p.setCurrentProgram (6);
        gesture (p, "shimmer", 0.12f);
        p.setUserPresetName ("Before");
    }

    juce::File home, folder;
    juce::String oldHome;
};

//==============================================================================
TEST_F (PresetFileTest, DefaultFolderLiesInTheDocuments)
{
    // The folder is Documents/<vendor>/<product name>/Presets under HOME, which SetUp pointed at
    // the temporary folder.
    const auto expected = home.getChildFile ("Documents/Tollmere/Nimbrel Shimmer Reverb Effect/Presets");
    EXPECT_EQ (NMBLPresetFile::defaultFolder(), expected);
    // defaultFolder only computes the path; ensureDefaultFolder creates it and returns the same
    // path.
    EXPECT_FALSE (expected.exists()) << "asking for it creates nothing";

    EXPECT_EQ (NMBLPresetFile::ensureDefaultFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());
}

TEST_F (PresetFileTest, SuggestedFileNames)
{
    // Only the part after the last " / " counts; it is trimmed, then illegal characters go, so
    // "Pad / Hall ?" ends as "Hall " with its space. An empty result reads "My preset".
    const std::pair<const char*, const char*> cases[] = {
        { "Guitar / Endless Guitar", "Endless Guitar" },
        { "Init", "Init" },
        { "  Pad /  Slow Swell  ", "Slow Swell" },
        { "A / B / Last Part", "Last Part" },
        { "Bad:Name?", "BadName" },
        { "Pad / Hall ?", "Hall " }, // trimmed before the illegal characters go, not after
        { "\"*?<>|:", "My preset" },
        { "Pad / ", "My preset" },
        { "", "My preset" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (NMBLPresetFile::suggestedFileName (name), expected) << name;
}

TEST_F (PresetFileTest, ForcedExtension)
{
    // A preset extension in any case stays; another extension is replaced when it is short and
    // plain ("Version.2"), but one holding a space or underscore, or 17 characters with the dot,
    // is kept and the preset extension appended.
    const std::pair<const char*, const char*> cases[] = {
        { "My Hall.txt", "My Hall.nimbrelpreset" },
        { "Pad.PRESET", "Pad.nimbrelpreset" },
        { "Room 1.5 wide", "Room 1.5 wide.nimbrelpreset" },
        { "Big.NIMBRELPRESET", "Big.NIMBRELPRESET" },
        { "Plain", "Plain.nimbrelpreset" },
        { "Long.abcdefghijklmno", "Long.nimbrelpreset" },                 // 16 with the dot: replaced
        { "Longer.abcdefghijklmnop", "Longer.abcdefghijklmnop.nimbrelpreset" }, // 17: appended
        { "Odd.a_b", "Odd.a_b.nimbrelpreset" },
        { "Version.2", "Version.nimbrelpreset" },
    };
    for (const auto& [name, expected] : cases)
    {
        const auto result = NMBLPresetFile::withExtension (folder.getChildFile (name));
        EXPECT_EQ (result, folder.getChildFile (expected)) << name;
        EXPECT_TRUE (NMBLPresetFile::hasPresetExtension (result)) << name;
    }

    // An empty File stays empty rather than becoming a bare extension.
    EXPECT_EQ (NMBLPresetFile::withExtension (juce::File()), juce::File());
    // The match ignores case and looks only at the last extension.
    EXPECT_TRUE (NMBLPresetFile::hasPresetExtension (juce::File ("/x/a.NimbrelPreset")));
    EXPECT_FALSE (NMBLPresetFile::hasPresetExtension (juce::File ("/x/a.nimbrelpreset.txt")));
}

TEST_F (PresetFileTest, SaveTargetTellsWhenTheForcedNameIsTaken)
{
    write ("Hall.nimbrelpreset", validPreset);

    // Hall.txt is forced to Hall.nimbrelpreset, which exists; differsFromChosen tells the caller
    // the overwrite question must be asked about that file, not the one the chooser showed.
    const auto renamed = NMBLPresetFile::saveTarget (folder.getChildFile ("Hall.txt"));
    EXPECT_EQ (renamed.file, folder.getChildFile ("Hall.nimbrelpreset"));
    EXPECT_TRUE (renamed.exists);
    EXPECT_TRUE (renamed.differsFromChosen) << "the chooser asked about Hall.txt, not this file";

    const auto same = NMBLPresetFile::saveTarget (folder.getChildFile ("Hall.nimbrelpreset"));
    EXPECT_TRUE (same.exists);
    EXPECT_FALSE (same.differsFromChosen);

    const auto fresh = NMBLPresetFile::saveTarget (folder.getChildFile ("New"));
    EXPECT_EQ (fresh.file, folder.getChildFile ("New.nimbrelpreset"));
    EXPECT_FALSE (fresh.exists);
}

TEST_F (PresetFileTest, SaveThenLoadRoundTrips)
{
    NMBLProcessor source;
    source.setCurrentProgram (4);
    // Normalised values; each gesture records an undo step, so stacksBefore counts them.
    const std::vector<std::pair<const char*, float>> settings {
        { "shimmer", 0.91f }, { "size", 0.13f }, { "bloom", 0.77f }, { "tone", 0.21f }, { "interval", 1.0f },
        { "freeze", 1.0f },   { "mix", 0.66f },  { "input", 0.25f }, { "output", 0.8f }, { "bypass", 1.0f },
    };
    for (const auto& [id, v] : settings)
        gesture (source, id, v);
    // A MIDI mapping, there to show that saving keeps it on the processor while the preset does
    // not carry it.
    nmbl::test::setMappings (source, { { 7, 1, "mix" } });
    const auto stacksBefore = source.undoHistory.getStacks();

    // Given a .txt name, save writes under the forced extension and takes the user preset name
    // from the file name.
    const auto saved = NMBLPresetFile::save (source, folder.getChildFile ("My Hall.txt"));
    ASSERT_TRUE (saved.ok) << saved.message;
    EXPECT_TRUE (saved.message.isEmpty());
    EXPECT_EQ (saved.file, folder.getChildFile ("My Hall.nimbrelpreset"));
    EXPECT_EQ (source.getUserPresetName(), "My Hall");
    EXPECT_EQ (source.getCurrentProgram(), 4);
    EXPECT_EQ (source.undoHistory.getStacks().undo.size(), stacksBefore.undo.size()) << "saving is no undo step";
    EXPECT_EQ (source.midiLearn.getMappings().size(), 1u) << "the mappings stay";

    // The document itself.
    const auto text = saved.file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Nimbrel");
    // The attribute order is fixed; the count is ASSERTed first so the index loop below stays in
    // range.
    const juce::StringArray expectedAttributes { "program", "product", "productName", "presetFormat", "presetName" };
    ASSERT_EQ (xml->getNumAttributes(), expectedAttributes.size());
    for (auto i = 0; i < expectedAttributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), expectedAttributes[i]);
    EXPECT_EQ (xml->getStringAttribute ("program"), "4");
    EXPECT_EQ (xml->getStringAttribute ("product"), "Nimbrel");
    EXPECT_EQ (xml->getStringAttribute ("productName"), productName);
    EXPECT_EQ (xml->getStringAttribute ("presetFormat"), "1");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Hall");
    EXPECT_EQ (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);
    EXPECT_EQ (xml->getChildByName ("COMPARE"), nullptr);
    juce::StringArray ids;
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        ids.add (child->getStringAttribute ("id"));
    // All ten parameters are written in layout order, freeze and bypass too, though a load skips
    // those two.
    EXPECT_EQ (ids.joinIntoString (","), "shimmer,size,bloom,tone,interval,freeze,mix,input,output,bypass");

    // Loaded into a fresh processor: everything but freeze and bypass, as one undo step.
    NMBLProcessor target;
    // Captured before the load so a single undo can be shown to restore exactly this state.
    const auto before = target.undoHistory.capture();
    const auto loaded = NMBLPresetFile::load (target, saved.file);
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (loaded.file, saved.file);
    for (const auto& [id, v] : settings)
    {
        // A fresh processor starts with freeze and bypass at 0, and the load leaves them there.
        const auto expected = juce::String (id) == "freeze" || juce::String (id) == "bypass" ? 0.0f : v;
        EXPECT_NEAR (param (target, id).getValue(), expected, 1.0e-6f) << id;
    }
    EXPECT_EQ (target.getCurrentProgram(), 4);
    EXPECT_EQ (target.getUserPresetName(), "My Hall");
    EXPECT_TRUE (target.midiLearn.getMappings().empty()) << "mappings are not part of a preset";
    // One undo step for the whole load, so undoing it restores every value, program 0 and an empty
    // name together.
    ASSERT_EQ (target.undoHistory.getStacks().undo.size(), 1u);

    target.undoHistory.undo();
    EXPECT_TRUE (target.undoHistory.capture() == before);
    EXPECT_EQ (target.getUserPresetName(), "");
    EXPECT_EQ (target.getCurrentProgram(), 0);
}

TEST_F (PresetFileTest, LoadRules)
{
    // Each entry tests one rule: trailing letters after a number, no number, an overflowing
    // number, the text "nan", an out-of-range value, NOTE elements carrying ids, and a PARAM with
    // no value.
    const auto file = write ("Rules.nimbrelpreset",
                             presetText ("program=\"99\" product=\"\"",
                                         paramLine ("freeze", "1") + paramLine ("bypass", "1") + paramLine ("tone", "0.25abc")
                                             + paramLine ("size", "abc") + paramLine ("shimmer", "1e999")
                                             + paramLine ("bloom", "nan") + paramLine ("interval", "2")
                                             + paramLine ("input", "-30") + "  <NOTE id=\"output\" value=\"-12\"/>\r\n"
                                             + paramLine ("output", "3.5") + "  <NOTE id=\"mix\" value=\"0.9\"/>\r\n"
                                             + "  <PARAM id=\"mix\"/>\r\n"));

    NMBLProcessor p;
    // Values a skipped entry would keep: mix 0.9 must fall to its default 0.4, bloom 0.6 to its
    // default 0, freeze 1 to 0, and program 5 becomes 0 because 99 is no valid program.
    p.setCurrentProgram (5);
    gesture (p, "freeze", 1.0f);
    gesture (p, "mix", 0.9f);
    gesture (p, "bloom", 0.6f);
    const auto loaded = NMBLPresetFile::load (p, file);
    ASSERT_TRUE (loaded.ok) << loaded.message;

    EXPECT_FLOAT_EQ (plain (p, "freeze"), 0.0f) << "a preset never freezes";
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 0.0f) << "bypass stays as it was";
    EXPECT_NEAR (plain (p, "tone"), 0.25f, 1.0e-6f) << "the number the text starts with";
    EXPECT_FLOAT_EQ (plain (p, "size"), 0.0f) << "no number at all reads as 0";
    EXPECT_NEAR (plain (p, "shimmer"), 0.4f, 1.0e-6f) << "no finite number: the default";
    EXPECT_FLOAT_EQ (plain (p, "bloom"), 0.0f) << "no finite number: the default";
    EXPECT_FLOAT_EQ (plain (p, "interval"), 2.0f);
    // -30 lies below the -24 dB bottom of the range.
    EXPECT_FLOAT_EQ (plain (p, "input"), -24.0f) << "clamped to the range";
    // The NOTE before it is ignored; 1e-5 allows for 3.5 dB passing through a normalised value
    // across a 48 dB range.
    EXPECT_NEAR (plain (p, "output"), 3.5f, 1.0e-5f) << "only PARAM children are settings";
    EXPECT_NEAR (plain (p, "mix"), 0.4f, 1.0e-6f) << "no value in its PARAM: the default";
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getUserPresetName(), "Rules");

    for (const auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));

    // Bypass on stays on.
    gesture (p, "bypass", 1.0f);
    ASSERT_TRUE (NMBLPresetFile::load (p, file).ok);
    EXPECT_FLOAT_EQ (plain (p, "bypass"), 1.0f);
}

TEST_F (PresetFileTest, AcceptedEdges)
{
    // Padded to exactly kMaxFileBytes, the largest size accepted; huge below is one byte more.
    juce::String exact = validPreset;
    // The padding counts UTF-8 bytes because the limit is in bytes, not characters.
    exact << juce::String::repeatedString (" ", static_cast<int> (NMBLPresetFile::kMaxFileBytes) - exact.getNumBytesAsUTF8());
    ASSERT_EQ (static_cast<juce::int64> (exact.getNumBytesAsUTF8()), NMBLPresetFile::kMaxFileBytes);

    const juce::String bom = juce::String::fromUTF8 ("\xef\xbb\xbf") + validPreset;
    // Accepted shapes: trailing whitespace, an upper-case extension, the size limit, no product
    // attribute, a comment before the root with spaces around the value, and a non-ASCII
    // presetName.
    const std::pair<const char*, juce::String> cases[] = {
        { "Trailing.nimbrelpreset", validPreset + "   \n\n\t\r\n" },
        { "Upper.NIMBRELPRESET", validPreset },
        { "Exactly one MiB.nimbrelpreset", exact },
        { "No product.nimbrelpreset", presetText ("", paramLine ("mix", "0.8")) },
        { "Bom.nimbrelpreset", bom },
        { "Comment.nimbrelpreset", "<!-- a note --><Nimbrel>" + paramLine ("mix", " 0.8 ") + "</Nimbrel>" },
        { "Unicode.nimbrelpreset",
          presetText ("presetName=\"" + juce::String (juce::CharPointer_UTF8 ("\xc3\x9c" "n" "\xc3\xaf" "c" "\xc3\xb8" "d" "\xc3\xa9" " \xe2\x9c\x93")) + "\"",
                      paramLine ("mix", "0.8")) },
    };

    for (const auto& [name, text] : cases)
    {
        // Only the bom case goes through writeBytes so its leading bytes reach the file as they
        // are.
        const auto file = juce::String (name) == "Bom.nimbrelpreset" ? writeBytes (name, text.toRawUTF8(), text.getNumBytesAsUTF8())
                                                                     : write (name, text);
        NMBLProcessor p;
        std::unique_ptr<juce::XmlElement> document;
        // Passing an out pointer makes check hand back the parsed document along with its verdict.
        const auto checked = NMBLPresetFile::check (file, &document);
        EXPECT_TRUE (checked.ok) << name << ": " << checked.message;
        EXPECT_NE (document, nullptr) << name;
        EXPECT_EQ (checked.file, file);

        const auto loaded = NMBLPresetFile::load (p, file);
        EXPECT_TRUE (loaded.ok) << name << ": " << loaded.message;
        EXPECT_NEAR (p.apvts.getParameter ("mix")->getValue(), 0.8f, 1.0e-6f) << name;
        // The user preset name comes from the file name even when the document holds its own
        // presetName, as the Unicode case does.
        EXPECT_EQ (p.getUserPresetName(), file.getFileNameWithoutExtension()) << name;
    }
}

TEST_F (PresetFileTest, EveryRefusalHasItsSentenceAndChangesNothing)
{
    // A file beside the work folder whose text must never find its way into a loaded preset.
    const auto secret = home.getChildFile ("secret.txt");
    secret.replaceWithText ("TOP-SECRET");

    // A base entity of 40 letters and 12 levels, each naming the level before 10 times, so the
    // last would expand to 40 × 10^12 characters; it must be refused as damaged, not expanded.
    juce::String laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Nimbrel [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    juce::String previous = "a";
    for (auto level = 0; level < 12; ++level)
    {
        const auto entity = "e" + juce::String (level);
        laughs << "<!ENTITY " << entity << " \"" << juce::String::repeatedString ("&" + previous + ";", 10) << "\">\n";
        previous = entity;
    }
    laughs << "]>\n<Nimbrel>" << paramLine ("mix", "&" + previous + ";") << "</Nimbrel>\n";

    // An external entity naming the other file's path, used inside a NOTE; the document is refused
    // as damaged, so that file is never read into it.
    const auto systemEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE Nimbrel [<!ENTITY s SYSTEM \"" + secret.getFullPathName()
                              + "\">]>\n<Nimbrel>" + paramLine ("mix", "0.5") + "<NOTE text=\"&s;\"/></Nimbrel>\n";

    // 100000 nested X elements inside an otherwise valid preset.
    const auto deep = "<Nimbrel>" + paramLine ("mix", "0.5") + juce::String::repeatedString ("<X>", 100000)
                      + juce::String::repeatedString ("</X>", 100000) + "</Nimbrel>";

    juce::String huge = validPreset;
    // One byte over kMaxFileBytes.
    huge << juce::String::repeatedString (" ", static_cast<int> (NMBLPresetFile::kMaxFileBytes) + 1 - huge.getNumBytesAsUTF8());

    const auto cutTail = validPreset.trimEnd().dropLastCharacters (3); // "...</Nimbr": JUCE still reads it
    // Drops the closing root tag and everything after it.
    const auto cutBody = validPreset.upToLastOccurrenceOf ("</Nimbrel>", false, false);

    struct Case
    {
        // Both the file name and the quoted start of the expected sentence.
        juce::String name;
        std::optional<juce::String> text; // none: nothing is written
        juce::String rest;
    };

    // Rows fix the order of the checks: the extension is judged before content (Hall.txt holds a
    // valid preset); product matches only in exact case; a refusal names productName when present,
    // else product; and a document with no PARAM holding an id and a finite number has no
    // settings.
    const std::vector<Case> cases {
        { "Hall.txt", validPreset,
          " is not a Nimbrel Shimmer Reverb Effect preset. Nimbrel Shimmer Reverb Effect presets end in .nimbrelpreset." },
        { "Missing.nimbrelpreset", std::nullopt, " could not be found." },
        { "Empty.nimbrelpreset", juce::String(), " is empty, so it was not loaded." },
        { "Huge.nimbrelpreset", huge, " is too large to be a preset, so it was not loaded." },
        { "Garbage.nimbrelpreset", juce::String ("this is not XML"), " is damaged or incomplete, so it was not loaded." },
        { "Cut tail.nimbrelpreset", cutTail, " is damaged or incomplete, so it was not loaded." },
        { "Cut body.nimbrelpreset", cutBody, " is damaged or incomplete, so it was not loaded." },
        { "Entities.nimbrelpreset", laughs, " is damaged or incomplete, so it was not loaded." },
        { "System.nimbrelpreset", systemEntity, " is damaged or incomplete, so it was not loaded." },
        { "Deep.nimbrelpreset", deep, " is damaged or incomplete, so it was not loaded." },
        { "Other.nimbrelpreset", presetText ("product=\"Other\" productName=\"Other Reverb\"", paramLine ("mix", "0.5")),
          " is a preset for Other Reverb, so it was not loaded." },
        { "Other key.nimbrelpreset", presetText ("product=\"Other\"", paramLine ("mix", "0.5")),
          " is a preset for Other, so it was not loaded." },
        { "Lower case.nimbrelpreset", presetText ("product=\"nimbrel\"", paramLine ("mix", "0.5")),
          " is a preset for nimbrel, so it was not loaded." },
        { "Foreign.nimbrelpreset", "<Verb>" + paramLine ("mix", "0.5") + "</Verb>",
          " is not a Nimbrel Shimmer Reverb Effect preset, so it was not loaded." },
        { "Letters.nimbrelpreset", presetText ("", paramLine ("mix", "abc")),
          " has no Nimbrel Shimmer Reverb Effect settings in it, so it was not loaded." },
        { "Non-finite words.nimbrelpreset", presetText ("", paramLine ("mix", "nan") + paramLine ("size", "inf")),
          " has no Nimbrel Shimmer Reverb Effect settings in it, so it was not loaded." },
        { "Blank.nimbrelpreset", presetText ("", paramLine ("mix", "  ")),
          " has no Nimbrel Shimmer Reverb Effect settings in it, so it was not loaded." },
        { "No id.nimbrelpreset", presetText ("", "  <PARAM value=\"0.5\"/>\r\n"),
          " has no Nimbrel Shimmer Reverb Effect settings in it, so it was not loaded." },
        { "Nothing.nimbrelpreset", juce::String ("<Nimbrel program=\"1\"/>"),
          " has no Nimbrel Shimmer Reverb Effect settings in it, so it was not loaded." },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        // The Missing row writes nothing, so its file does not exist.
        if (c.text.has_value())
        {
            ASSERT_TRUE (file.replaceWithText (*c.text, false, false, nullptr)) << c.name;
        }

        const auto expected = "\"" + c.name + "\"" + c.rest;

        // check alone first, then load on a furnished processor, which must give the same sentence
        // and change nothing.
        const auto checked = NMBLPresetFile::check (file);
        EXPECT_FALSE (checked.ok) << c.name;
        EXPECT_EQ (checked.message, expected);
        EXPECT_EQ (checked.file, file);

        NMBLProcessor p;
        furnish (p);
        const Observed before (p);
        const auto loaded = NMBLPresetFile::load (p, file);
        EXPECT_FALSE (loaded.ok) << c.name;
        EXPECT_EQ (loaded.message, expected);
        EXPECT_TRUE (Observed (p) == before) << c.name;
    }

    // A folder with the preset extension is no file.
    const auto folderFile = folder.getChildFile ("Folder.nimbrelpreset");
    // A directory named like a preset reads as not found rather than unreadable.
    ASSERT_TRUE (folderFile.createDirectory());
    EXPECT_EQ (NMBLPresetFile::check (folderFile).message, "\"Folder.nimbrelpreset\" could not be found.");

    // Text that is not UTF-8 is damaged.
    const char latin1[] = "<Nimbrel presetName=\"Caf\xe9\"><PARAM id=\"mix\" value=\"0.5\"/></Nimbrel>";
    // sizeof less one leaves the terminating NUL out of the file.
    const auto latinFile = writeBytes ("Latin.nimbrelpreset", latin1, sizeof (latin1) - 1);
    EXPECT_EQ (NMBLPresetFile::check (latinFile).message, "\"Latin.nimbrelpreset\" is damaged or incomplete, so it was not loaded.");
}

TEST_F (PresetFileTest, ProcessorRefusesAForeignDocument)
{
    NMBLProcessor p;
    furnish (p);
    const Observed before (p);
    juce::XmlElement foreign ("Verb");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", "mix");
    // Called directly with a root other than Nimbrel, loadUserPresetState must return false and
    // leave the processor as it was.
    EXPECT_FALSE (p.loadUserPresetState (foreign, "Foreign"));
    EXPECT_TRUE (Observed (p) == before);
}

// Opening a FIFO waits for a writer; named like a preset, it must not hang
// the message thread. Only regular files (or links to them) are read.
TEST_F (PresetFileTest, OnlyRegularFilesAreRead)
{
    const auto pipe = folder.getChildFile ("Pipe.nimbrelpreset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToPipe = folder.getChildFile ("Link to pipe.nimbrelpreset");
    ASSERT_TRUE (pipe.createSymbolicLink (linkToPipe, true));
    const auto linkToDevice = folder.getChildFile ("Device.nimbrelpreset");
    // A link to a device, which is no regular file even though the link itself resolves.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (linkToDevice, true));
    const auto linkToPreset = folder.getChildFile ("Link.nimbrelpreset");
    ASSERT_TRUE (write ("Real.nimbrelpreset", validPreset).createSymbolicLink (linkToPreset, true));

    // Each check runs on its own thread so a blocked open cannot hang the test thread; 20 seconds
    // bounds the wait.
    for (const auto& file : {pipe, linkToPipe, linkToDevice})
    {
        auto checking = std::async (std::launch::async, [file] { return NMBLPresetFile::check (file); });

        if (checking.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            // A writer that comes and goes lets the blocked reader, and the test, end.
            const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
            ADD_FAILURE() << file.getFileName() << ": reading it waited for a writer";
            // Waits for the released check to return before moving to the next file.
            checking.wait();
            continue;
        }

        // It is there, so "could not be found" would send the user looking for it.
        const auto expected = "\"" + file.getFileName() + "\" could not be read, so it was not loaded.";
        EXPECT_EQ (checking.get().message, expected);

        NMBLProcessor p;
        furnish (p);
        const Observed before (p);
        EXPECT_EQ (NMBLPresetFile::load (p, file).message, expected);
        EXPECT_TRUE (Observed (p) == before);
    }

    NMBLProcessor p;
    // A link to a regular file is followed and loads like the file itself.
    EXPECT_TRUE (NMBLPresetFile::load (p, linkToPreset).ok);
    EXPECT_NEAR (param (p, "mix").getValue(), 0.8f, 1.0e-6f);
}

// On Linux a file name is any bytes. JUCE reads them laxly, into surrogates
// or code points past U+10FFFF; written into a preset or a project, those made
// the reader refuse the whole document.
TEST_F (PresetFileTest, NamesThatAreNotUtf8AreReadWithReplacementCharacters)
{
    // Builds a String from the bytes as they are, through JUCE's lax UTF-8 reading; r is the
    // character each rejected byte must become in the name the user sees.
    const auto raw = [] (const char* bytes)
    { return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes))); };
    const auto r = raw ("\xef\xbf\xbd");

    struct Case
    {
        const char* bytes;
        juce::String name; // as the user sees it
    };

    const std::vector<Case> cases{
        {"Pad \xed\xa0\x80", "Pad " + r + r + r},                // a surrogate
        {"Pad \xf5\x80\x80\x80", "Pad " + r + r + r + r},        // past U+10FFFF
        {"Pad \xed\xbf\xbf wide", "Pad " + r + r + r + " wide"}, // a low surrogate
        {"Caf\xc3\xa9", raw ("Caf\xc3\xa9")},                    // UTF-8 as it is
    };

    for (const auto& c : cases)
    {
        // The File is built from the raw string, so its name carries exactly what JUCE read from
        // those bytes.
        const auto file = juce::File (folder.getFullPathName() + "/" + raw (c.bytes) + NMBLPresetFile::extension);
        EXPECT_EQ (NMBLPresetFile::presetName (file), c.name);
        EXPECT_EQ (NMBLPresetFile::fileName (file), c.name + NMBLPresetFile::extension);

        NMBLProcessor source;
        gesture (source, "mix", 0.25f);
        const auto saved = NMBLPresetFile::save (source, file);
        ASSERT_TRUE (saved.ok) << saved.message;
        EXPECT_EQ (source.getUserPresetName(), c.name);

        // The file keeps the name the user gave it, byte for byte.
        const auto path = folder.getFullPathName().toStdString() + "/" + c.bytes + NMBLPresetFile::extension;
        struct stat info;
        EXPECT_EQ (::stat (path.c_str(), &info), 0) << c.name;

        std::unique_ptr<juce::XmlElement> document;
        const auto checked = NMBLPresetFile::check (file, &document);
        ASSERT_TRUE (checked.ok) << checked.message;
        EXPECT_EQ (document->getStringAttribute ("presetName"), c.name);

        NMBLProcessor loaded;
        ASSERT_TRUE (NMBLPresetFile::load (loaded, file).ok);
        EXPECT_EQ (loaded.getUserPresetName(), c.name);
        EXPECT_NEAR (param (loaded, "mix").getValue(), 0.25f, 1.0e-6f);

        // Compared against B, the name is slot A's tag in the project.
        loaded.selectCompareSlot (NMBLProcessor::Slot::B);
        NMBLProcessor reopened;
        nmbl::test::restore (reopened, nmbl::test::chunkOf (loaded));
        EXPECT_EQ (reopened.activeSlot.load(), NMBLProcessor::Slot::B) << c.name << ": the project was refused";
        reopened.selectCompareSlot (NMBLProcessor::Slot::A);
        EXPECT_EQ (reopened.getUserPresetName(), c.name);
    }

    // A name that reached the processor some other way must not cost the project either.
    NMBLProcessor p;
    // Set directly, not through a file, so the name never passed presetName's conversion.
    p.setUserPresetName (raw ("Pad \xed\xa0\x80"));
    p.selectCompareSlot (NMBLProcessor::Slot::B);
    NMBLProcessor reopened;
    nmbl::test::restore (reopened, nmbl::test::chunkOf (p));
    EXPECT_EQ (reopened.activeSlot.load(), NMBLProcessor::Slot::B) << "the project was refused";
    // The other slot's tag is "user:" followed by the name, its bad bytes read as r.
    EXPECT_EQ (reopened.getOtherSlot().tag, "user:Pad " + r + r + r);
}

// Text that is not well-formed UTF-8 made JUCE copy past a string's buffer.
TEST_F (PresetFileTest, MalformedTextIsDamaged)
{
    // opening ends in presetName=" and closing restores program= and the rest of validPreset, so
    // the inserted bytes become the presetName value.
    const auto opening = validPreset.upToFirstOccurrenceOf ("program=", false, false) + "presetName=\"";
    const auto closing = "\" " + validPreset.fromFirstOccurrenceOf ("<Nimbrel ", false, false);

    // Each character of the ASCII text becomes one 16-bit little-endian unit after the byte-order
    // mark.
    const auto utf16 = [] (const juce::String& text, std::initializer_list<juce::uint16> inserted)
    {
        // Little-endian with its byte-order mark; the units go where "@" stands.
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeShort (static_cast<short> (0xfeff));
        for (const auto c : text)
        {
            if (c == '@')
                for (const auto unit : inserted)
                    out.writeShort (static_cast<short> (unit));
            else
                out.writeShort (static_cast<short> (c));
        }
        out.flush();
        return block;
    };
    const auto utf16Preset = presetText ("presetName=\"@\" product=\"Nimbrel\"", paramLine ("mix", "0.8"));

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;
    // Every shape from nmbl::test::malformedUtf8 is placed as the presetName value between opening
    // and closing.
    for (const auto& shape : nmbl::test::malformedUtf8())
        cases.emplace_back (shape.name, nmbl::test::joined (opening, nmbl::test::withPlainText (shape), closing));
    // Character references to a code point past U+10FFFF and to a low surrogate, written as plain
    // ASCII.
    for (const auto* reference : {"&#x400000;", "&#xDFFF;"})
        cases.emplace_back (
            reference, nmbl::test::joined (opening, juce::MemoryBlock (reference, std::strlen (reference)), closing));
    // A high surrogate followed by a letter rather than by a low surrogate.
    cases.emplace_back ("UTF-16 with a lone high surrogate", utf16 (utf16Preset, {0xd83c, 'a'}));
    cases.emplace_back ("UTF-16 with a lone low surrogate", utf16 (utf16Preset, {0xdfb5}));

    for (const auto& [name, bytes] : cases)
    {
        const auto file = writeBytes ("Broken.nimbrelpreset", bytes.getData(), bytes.getSize());
        EXPECT_EQ (NMBLPresetFile::check (file).message,
                   "\"Broken.nimbrelpreset\" is damaged or incomplete, so it was not loaded.")
            << name;

        NMBLProcessor p;
        furnish (p);
        const Observed before (p);
        EXPECT_FALSE (NMBLPresetFile::load (p, file).ok) << name;
        EXPECT_TRUE (Observed (p) == before) << name;
    }

    // Well-formed, in either encoding, a character beyond the first plane included.
    const auto pair = utf16 (utf16Preset, {0xd83c, 0xdfb5});
    const auto fine = nmbl::test::joined (opening, juce::MemoryBlock ("\xf0\x9f\x8e\xb5", 4), closing);
    for (const auto* bytes : {&pair, &fine})
    {
        std::unique_ptr<juce::XmlElement> document;
        const auto file = writeBytes ("Fine.nimbrelpreset", bytes->getData(), bytes->getSize());
        ASSERT_TRUE (NMBLPresetFile::check (file, &document).ok);
        EXPECT_EQ (document->getStringAttribute ("presetName"),
                   juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5")));
    }
}

TEST_F (PresetFileTest, SaveFailuresAreToldAndKeepTheName)
{
    NMBLProcessor p;
    p.setUserPresetName ("Kept");

    // A folder that cannot be made, even by root: its parent is a plain file.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    const auto underFile = blocker.getChildFile ("sub/Hall.nimbrelpreset");
    const auto noFolder = NMBLPresetFile::save (p, underFile);
    EXPECT_FALSE (noFolder.ok);
    // The sentence names the parent folder's full path, not the file's.
    EXPECT_EQ (noFolder.message, "The folder " + underFile.getParentDirectory().getFullPathName() + " could not be created.");
    // The result keeps the path that was asked for.
    EXPECT_EQ (noFolder.file, underFile);
    EXPECT_EQ (p.getUserPresetName(), "Kept");

    // A file that cannot be written, even by root: a folder with files in it lies at its path.
    const auto occupied = folder.getChildFile ("Occupied.nimbrelpreset");
    ASSERT_TRUE (occupied.getChildFile ("inside.txt").create().wasOk());
    const auto noWrite = NMBLPresetFile::save (p, occupied);
    EXPECT_FALSE (noWrite.ok);
    EXPECT_EQ (noWrite.message, "The preset could not be written to " + occupied.getFullPathName()
                                    + ". Check that the folder is not read-only.");
    EXPECT_EQ (p.getUserPresetName(), "Kept");

    // A folder that is read-only for everyone: the kernel's process folder.
    const juce::File proc ("/proc");
    // Only on systems that have /proc.
    if (proc.isDirectory())
    {
        const auto target = proc.getChildFile ("Nimbrel test.nimbrelpreset");
        const auto readOnly = NMBLPresetFile::save (p, target);
        EXPECT_FALSE (readOnly.ok);
        EXPECT_EQ (readOnly.message, "The preset could not be written to " + target.getFullPathName()
                                         + ". Check that the folder is not read-only.");
        EXPECT_EQ (p.getUserPresetName(), "Kept");
    }

    // An empty File is refused before any folder or file is touched.
    const auto none = NMBLPresetFile::save (p, juce::File());
    EXPECT_FALSE (none.ok);
    EXPECT_EQ (none.message, "No file was chosen.");
}

TEST_F (PresetFileTest, SaveCreatesTheFolderAndReplacesAnOldFile)
{
    NMBLProcessor p;
    // HOME is fresh, so the default folder does not exist yet and save must create it.
    const auto target = NMBLPresetFile::defaultFolder().getChildFile ("Fresh.nimbrelpreset");
    ASSERT_FALSE (target.getParentDirectory().exists());

    gesture (p, "mix", 0.2f);
    ASSERT_TRUE (NMBLPresetFile::save (p, target).ok);
    gesture (p, "mix", 0.6f);
    // The second save replaces the first file, so the document must then hold mix 0.6.
    ASSERT_TRUE (NMBLPresetFile::save (p, target).ok);

    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (child->getStringAttribute ("id") == "mix")
        {
            EXPECT_NEAR (child->getDoubleAttribute ("value"), 0.6, 1.0e-6);
        }
    }
    // Exactly one file in the folder means no other file was left beside the target.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left behind";
}
} // namespace
