/*
 * Tests how NMBLProcessor saves and restores its host chunk. The round trip must bring back
 * parameters, program, MIDI mappings and both compare slots, with empty undo histories, and any
 * chunk that is cut, oversized, malformed or foreign must be refused. For a refusal, furnish fills
 * a processor, Observed snapshots everything a restore may write, and the snapshot is compared
 * after the restore. Other tests edit a saved chunk's XML and rewrap it with wrap, then check
 * which names reach the APVTS tree, how duplicates decide, what listeners hear, and whether
 * host-thread state calls can run alongside message-thread mapping writes.
 */
#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/OutsideInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <set>
#include <thread>

namespace
{
using nmbl::test::repeat;
// id must be one of the processor's parameter ids, because the pointer getParameter returns is
// dereferenced straight into a reference.
juce::RangedAudioParameter& param (NMBLProcessor& p, const char* id)
{
    return *p.apvts.getParameter (id);
}

using nmbl::test::chunkOf;
using nmbl::test::gesture;
using nmbl::test::restore;
using nmbl::test::setMappings;
using nmbl::test::values;

// Overload for text. The XmlElement overload below uses JUCE's own writer instead.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    // JUCE's wrapper by hand, so that texts JUCE would never write can be tried.
    return nmbl::test::hostChunk (xmlText);
}

// The XML of a chunk on one line, as a text to change and wrap again.
juce::String textOf (const juce::MemoryBlock& chunk)
{
    // The result of getXmlFromBinary is used with no null check, so chunk must hold XML that JUCE
    // can read back.
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()))
        ->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A chunk whose "mix" differs from a new processor's.
juce::MemoryBlock goodChunk()
{
    // gesture sets mix to 0.99 the way a user edit would. Later tests check that value to tell a
    // chunk that was taken from one that was refused.
    NMBLProcessor source;
    nmbl::test::gesture (source, "mix", 0.99f);
    return chunkOf (source);
}

// Wraps with JUCE's writer, for chunks made by editing a parsed tree rather than text.
juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Everything a restore may touch, to show that a refused chunk touches none of it.
struct Observed
{
    std::vector<float> parameters;
    int program;
    juce::String userPresetName;
    std::vector<MidiLearnManager::Mapping> mappings;
    // The atomic slot is loaded here so that the snapshot holds a plain value.
    NMBLProcessor::Slot active;
    nmbl::Snapshot other;
    nmbl::UndoHistory::Stacks stacks;

    explicit Observed (NMBLProcessor& p)
        : parameters (values (p)),
          program (p.getCurrentProgram()),
          userPresetName (p.getUserPresetName()),
          mappings (p.midiLearn.getMappings()),
          active (p.activeSlot.load()),
          other (p.getOtherSlot()),
          stacks (p.undoHistory.getStacks())
    {
    }

    // Compared member by member, with the stacks compared through their undo, redo and baseline
    // parts.
    bool operator== (const Observed& o) const
    {
        return parameters == o.parameters && program == o.program && userPresetName == o.userPresetName
               && mappings == o.mappings && active == o.active && other == o.other && stacks.undo == o.stacks.undo
               && stacks.redo == o.stacks.redo && stacks.baseline == o.stacks.baseline;
    }
};

// A processor with something in every place a restore writes to.
void furnish (NMBLProcessor& p)
{
    // Slot A gets program 3 and two edits. Switching to B stores A as the other slot, B gets two
    // edits of its own, and the undo moves one of them onto the redo stack, so both stacks hold
    // something.
    p.setCurrentProgram (3);
    gesture (p, "shimmer", 0.81f);
    gesture (p, "interval", 1.0f);
    p.selectCompareSlot (NMBLProcessor::Slot::B);
    gesture (p, "mix", 0.12f);
    gesture (p, "input", 0.3f);
    p.undoHistory.undo();
    setMappings (p, { { 7, 10, "mix" }, { 1, 1, "shimmer" } });
    p.setUserPresetName ("Kept");
}

// Each chunk, restored into a furnished processor, leaves everything as it was.
void expectEachChangesNothing (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& chunks)
{
    // Each chunk gets a freshly furnished processor, so a partial write from one case cannot carry
    // into the next.
    for (const auto& [name, chunk] : chunks)
    {
        NMBLProcessor p;
        furnish (p);
        const Observed before (p);
        restore (p, chunk);
        EXPECT_TRUE (Observed (p) == before) << name;
        // A refused chunk must also leave no COMPARE child in JUCE's tree.
        EXPECT_FALSE (p.apvts.state.getChildWithName ("COMPARE").isValid()) << name;
    }
}

//==============================================================================
TEST (HostState, RoundTripBringsEverythingBackWithEmptyHistories)
{
    NMBLProcessor source;
    source.setCurrentProgram (5);
    // Every parameter is moved away from its default in slot A. The order matches the chunk's
    // PARAM order, so settings[i] lines up with other.values[i] below.
    const std::vector<std::pair<const char*, float>> settings {
        { "shimmer", 0.91f }, { "size", 0.13f }, { "bloom", 0.77f }, { "tone", 0.21f }, { "interval", 1.0f },
        { "freeze", 1.0f },   { "mix", 0.66f },  { "input", 0.25f }, { "output", 0.8f }, { "bypass", 1.0f },
    };
    for (const auto& [id, v] : settings)
        gesture (source, id, v);

    // Slot A keeps these; B is edited from here on with a program of its own.
    source.selectCompareSlot (NMBLProcessor::Slot::B);
    // B gets program 9 while A keeps 5, so the restore has to bring back a separate program for
    // each slot.
    source.setCurrentProgram (9);
    gesture (source, "size", 0.44f);
    gesture (source, "freeze", 0.0f);
    setMappings (source, { { 7, 10, "mix" }, { 21, 2, "shimmer" } });

    const auto chunk = chunkOf (source);

    NMBLProcessor target;
    furnish (target); // histories, mappings and a stored slot that the restore must replace
    // Switching back to A makes B target's stored slot, and the chunk must then make B active
    // again.
    target.selectCompareSlot (NMBLProcessor::Slot::A);
    // The empty-history checks below only mean something if target had steps before the restore.
    ASSERT_FALSE (target.undoHistory.getStacks().undo.empty());
    restore (target, chunk);

    // The active slot B's values, program 9 and mappings must all match source.
    EXPECT_EQ (values (target), values (source));
    EXPECT_EQ (target.getCurrentProgram(), 9);
    EXPECT_EQ (target.midiLearn.getMappings(), source.midiLearn.getMappings());
    EXPECT_EQ (target.activeSlot.load(), NMBLProcessor::Slot::B);

    const auto other = target.getOtherSlot();
    EXPECT_EQ (other, source.getOtherSlot());
    // The stored slot is A as source left it: tagged with A's program 5 and holding the values set
    // before the switch.
    EXPECT_EQ (other.tag, "program:5");
    ASSERT_EQ (other.values.size(), settings.size());
    // The tolerance allows for each value passing through text in the chunk.
    for (size_t i = 0; i < settings.size(); ++i)
        EXPECT_NEAR (other.values[i], settings[i].second, 1.0e-6f) << settings[i].first;

    // Neither slot has a step to undo or redo.
    const auto stacksB = target.undoHistory.getStacks();
    EXPECT_TRUE (stacksB.undo.empty());
    EXPECT_TRUE (stacksB.redo.empty());
    // After the restore, slot A's history must also start empty.
    target.selectCompareSlot (NMBLProcessor::Slot::A);
    const auto stacksA = target.undoHistory.getStacks();
    EXPECT_TRUE (stacksA.undo.empty());
    EXPECT_TRUE (stacksA.redo.empty());

    // ... and switching brought back A's values and program.
    for (size_t i = 0; i < settings.size(); ++i)
        EXPECT_NEAR (target.getParameters()[static_cast<int> (i)]->getValue(), settings[i].second, 1.0e-6f);
    // Program 5 belongs to A and comes back through the stored slot's tag.
    EXPECT_EQ (target.getCurrentProgram(), 5);
}

TEST (HostState, ChunkLayout)
{
    NMBLProcessor p;
    p.setCurrentProgram (2);
    setMappings (p, { { 7, 10, "mix" } });
    // Selecting B makes A the stored slot, tagged program:2, so the chunk carries an OTHER
    // element.
    p.selectCompareSlot (NMBLProcessor::Slot::B);

    const auto chunk = chunkOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Nimbrel");
    EXPECT_EQ (xml->getStringAttribute ("program"), "2");

    juce::StringArray paramIds;
    for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        paramIds.add (child->getStringAttribute ("id"));
    // PARAM children must appear in the layout's parameter order.
    EXPECT_EQ (paramIds.joinIntoString (","), "shimmer,size,bloom,tone,interval,freeze,mix,input,output,bypass");
    EXPECT_NE (xml->getChildByName ("MIDI_MAPPINGS"), nullptr);

    // COMPARE must be the root's last child.
    const auto* compare = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_TRUE (compare->hasTagName ("COMPARE"));
    EXPECT_EQ (compare->getStringAttribute ("active"), "B");
    const auto* other = compare->getChildByName ("OTHER");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getStringAttribute ("preset"), "program:2");
    ASSERT_EQ (other->getNumChildElements(), NMBLParams::numParameters);
    // Index 6 is mix in the order above. Nothing changed after the switch, so the stored value
    // must equal the live one.
    EXPECT_EQ (other->getChildElement (6)->getStringAttribute ("id"), "mix");
    EXPECT_NEAR (other->getChildElement (6)->getDoubleAttribute ("v"), param (p, "mix").getValue(), 1.0e-6);

    // "program" and "COMPARE" live only in the chunk.
    EXPECT_FALSE (p.apvts.state.hasProperty (NMBLProcessor::programProperty));
    EXPECT_FALSE (p.apvts.state.getChildWithName ("COMPARE").isValid());

    // A slot A that never stored B writes no "OTHER".
    NMBLProcessor fresh;
    const auto freshChunk = chunkOf (fresh);
    const auto freshXml = juce::AudioProcessor::getXmlFromBinary (freshChunk.getData(), static_cast<int> (freshChunk.getSize()));
    const auto* freshCompare = freshXml->getChildByName ("COMPARE");
    ASSERT_NE (freshCompare, nullptr);
    EXPECT_EQ (freshCompare->getStringAttribute ("active"), "A");
    // COMPARE with no children means there is no OTHER element.
    EXPECT_EQ (freshCompare->getNumChildElements(), 0);
}

// The restore changes the program, but the user preset name that target set beforehand stays, even
// though source never set one.
TEST (HostState, RestoreKeepsTheUserPresetName)
{
    NMBLProcessor source;
    source.setCurrentProgram (4);
    const auto chunk = chunkOf (source);

    NMBLProcessor target;
    target.setUserPresetName ("My Hall");
    restore (target, chunk);
    EXPECT_EQ (target.getUserPresetName(), "My Hall");
    EXPECT_EQ (target.getCurrentProgram(), 4);
}

TEST (HostState, RefusedChunksChangeNothing)
{
    const auto good = goodChunk();
    const auto goodText = textOf (good);

    // Copies the first bytes of good, so truncated (8) keeps only the header.
    const auto truncated = [&] (size_t bytes)
    {
        juce::MemoryBlock block (good.getData(), bytes);
        return block;
    };

    // Overwrites the four bytes after the first four with length in little-endian order, which
    // swapIfBigEndian produces on any host.
    const auto withDeclaredLength = [&] (juce::uint32 length)
    {
        auto block = good;
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (block.getData()) + 4, &le, 4);
        return block;
    };

    // 200000 nested opening tags with no closing tag.
    const auto deep = juce::String::repeatedString ("<Nimbrel>", 200000);

    // Each of the twelve entity levels refers ten times to the level below, so the last level
    // would expand to ten to the twelfth power copies of the text of a.
    juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE Nimbrel [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    juce::String previous = "a";
    for (auto level = 0; level < 12; ++level)
    {
        const auto name = "e" + juce::String (level);
        laughs << "<!ENTITY " << name << " \"";
        for (auto k = 0; k < 10; ++k)
            laughs << "&" << previous << ";";
        laughs << "\">";
        previous = name;
    }
    laughs << "]><Nimbrel><PARAM id=\"mix\" value=\"&" << previous << ";\"/></Nimbrel>";

    // A document type naming an outside resource, followed by a reference that no declaration
    // defines.
    const auto systemEntity = juce::String ("<!DOCTYPE Nimbrel SYSTEM \"/etc/passwd\"><Nimbrel><PARAM id=\"mix\" value=\"&x;\"/></Nimbrel>");

    const char invalidUtf8[] = "<Nimbrel><PARAM id=\"mix\" value=\"0.1\"/>\xf0";
    juce::MemoryBlock cutSequence;
    {
        juce::MemoryOutputStream out (cutSequence, false);
        // The header is written by hand, the marker and then the length, so the text can reach the
        // reader with no zero after it.
        out.writeInt (0x21324356);
        // sizeof - 1 leaves out the string literal's terminating zero.
        out.writeInt (static_cast<int> (sizeof (invalidUtf8) - 1));
        out.write (invalidUtf8, sizeof (invalidUtf8) - 1); // ends inside a four-byte sequence, no terminator
    }

    // 0x80000000 read as a signed 32-bit length is the most negative value. The other-case root
    // shows that the root name is compared case-sensitively.
    const std::vector<std::pair<juce::String, juce::MemoryBlock>> cases {
        { "nothing", juce::MemoryBlock() },
        { "garbage", juce::MemoryBlock ("not a chunk at all, just some bytes", 35) },
        { "header only", truncated (8) },
        { "truncated", truncated (good.getSize() / 2) },
        { "cut before the root closes", truncated (good.getSize() - 4) },
        { "rewrapped without the root's closing", wrap (goodText.dropLastCharacters (3)) },
        { "rewrapped after the last parameter", wrap (goodText.upToLastOccurrenceOf ("<COMPARE", false, false)) },
        { "declared length zero", withDeclaredLength (0) },
        { "declared length negative", withDeclaredLength (0x80000000u) },
        { "foreign root", wrap (goodText.replace ("Nimbrel", "Otherverb")) },
        { "root in other case", wrap (goodText.replace ("<Nimbrel", "<nimbrel").replace ("</Nimbrel>", "</nimbrel>")) },
        { "not XML", wrap (juce::String ("{\"json\": true}")) },
        { "entity expansion", wrap (laughs) },
        { "system entity", wrap (systemEntity) },
        { "deep nesting", wrap (deep) },
        { "cut UTF-8 sequence", cutSequence },
    };

    expectEachChangesNothing (cases);

    // The same processor still takes a good chunk afterwards.
    NMBLProcessor p;
    restore (p, good);
    // 0.99 is goodChunk's mix, so this shows the good chunk was taken.
    EXPECT_FLOAT_EQ (param (p, "mix").getValue(), 0.99f);
}

// Text that is not well-formed UTF-8, or references to no character, made
// JUCE copy past a string's buffer; binary attributes made a value tree
// allocate whatever they claimed. A project file is data from anywhere.
TEST (HostState, MalformedTextChangesNothing)
{
    const auto goodText = textOf (goodChunk());
    // opening ends inside the root's start tag with note=" left open, and closing supplies the
    // rest of that tag, so whatever is joined between them becomes a new attribute of the root.
    const auto opening = goodText.upToFirstOccurrenceOf ("<Nimbrel ", true, false) + "note=\"";
    const auto closing = "\" " + goodText.fromFirstOccurrenceOf ("<Nimbrel ", false, false);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;
    for (const auto& shape : nmbl::test::malformedUtf8())
        cases.emplace_back (shape.name, nmbl::test::hostChunk (
                                            nmbl::test::joined (opening, nmbl::test::withPlainText (shape), closing)));

    // References to no character or to a surrogate, each followed by 100 plain characters.
    for (const auto* value : {"&#x400000;", "&#xD800;", "&#x110000;"})
        cases.emplace_back (value, wrap (opening + value + repeat ("a", 100) + closing));

    // The number before the dot is the size each binary value claims, one very large and one
    // negative.
    for (const auto* value : {"2000000000.AAAA", "-1.AAAA"})
        cases.emplace_back (value, wrap (goodText.replaceFirstOccurrenceOf (
                                       "<Nimbrel ", "<Nimbrel base64:blob=\"" + juce::String (value) + "\" ")));

    expectEachChangesNothing (cases);

    // The same chunk with a well-formed note is read.
    NMBLProcessor p;
    // A well-formed note, with one character written as UTF-8 bytes and one as a numeric
    // reference, must not stop the chunk from being read.
    restore (p, wrap (opening + juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 &#233;")) + closing));
    EXPECT_FLOAT_EQ (param (p, "mix").getValue(), 0.99f);
}

TEST (HostState, ChunksBeyondTheCapChangeNothing)
{
    const auto goodText = textOf (goodChunk());

    // JUCE's wrapper: 8 bytes of header and a zero after the text.
    const auto padded = [&] (int chunkBytes)
    { return wrap (goodText + repeat (" ", chunkBytes - 9 - static_cast<int> (goodText.getNumBytesAsUTF8()))); };

    const auto atTheCap = padded (nmbl::kMaxStateChunkBytes);
    // The cap is inclusive: a chunk of exactly kMaxStateChunkBytes is read.
    ASSERT_EQ (atTheCap.getSize(), static_cast<size_t> (nmbl::kMaxStateChunkBytes));
    NMBLProcessor p;
    restore (p, atTheCap);
    EXPECT_FLOAT_EQ (param (p, "mix").getValue(), 0.99f);

    expectEachChangesNothing ({{"one byte over", padded (nmbl::kMaxStateChunkBytes + 1)},
                               {"four times the cap", padded (4 * nmbl::kMaxStateChunkBytes)}});
}

TEST (HostState, ProgramOutsideTheTableGivesProgramZero)
{
    NMBLProcessor source;
    source.setCurrentProgram (6);
    gesture (source, "tone", 0.15f);
    const auto chunk = chunkOf (source);

    // 40 and 15 lie outside the table, -1 is negative, abc is not a number, and the empty string
    // means the attribute is removed.
    for (const auto* program : { "40", "15", "-1", "abc", "" })
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
        if (juce::String (program).isEmpty())
            xml->removeAttribute ("program");
        else
            xml->setAttribute ("program", program);

        NMBLProcessor p;
        // Program 8 is set first, so a restore that left the program alone would fail the check
        // for 0.
        p.setCurrentProgram (8);
        restore (p, wrap (*xml));
        EXPECT_EQ (p.getCurrentProgram(), 0) << program;
        EXPECT_FLOAT_EQ (param (p, "tone").getValue(), 0.15f) << "the rest of the chunk still applies";
    }
}

TEST (HostState, NonFiniteValuesNeverReachAParameter)
{
    NMBLProcessor source;
    gesture (source, "size", 0.33f);
    const auto chunk = chunkOf (source);

    // Texts that can parse as NaN or infinity. 1e999 overflows a double.
    for (const auto* text : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999" })
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == "mix")
                child->setAttribute ("value", text);

        NMBLProcessor p;
        // mix starts at 0.7 so the check can show it kept its value.
        gesture (p, "mix", 0.7f);
        restore (p, wrap (*xml));
        const auto mix = param (p, "mix").getValue();
        EXPECT_TRUE (std::isfinite (mix)) << text;
        EXPECT_FLOAT_EQ (mix, 0.7f) << text << ": an unreadable value keeps the parameter where it was";
        EXPECT_FLOAT_EQ (param (p, "size").getValue(), 0.33f) << text;
        // The raw value the audio side reads must be finite too, not only the normalised one.
        EXPECT_TRUE (std::isfinite (*p.apvts.getRawParameterValue ("mix"))) << text;
    }
}

TEST (HostState, EveryCompareElementLeavesTheTree)
{
    NMBLProcessor source;
    source.selectCompareSlot (NMBLProcessor::Slot::B);
    const auto chunk = chunkOf (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));

    // Two more compare elements after the real one.
    auto* extra = xml->createNewChildElement ("COMPARE");
    extra->setAttribute ("active", "A");
    // An empty COMPARE with no attributes at all.
    xml->createNewChildElement ("COMPARE");

    NMBLProcessor p;
    restore (p, wrap (*xml));
    EXPECT_FALSE (p.apvts.state.getChildWithName ("COMPARE").isValid());
    EXPECT_EQ (p.activeSlot.load(), NMBLProcessor::Slot::B) << "the first compare element is the one read";
    EXPECT_FALSE (p.apvts.state.hasProperty (NMBLProcessor::programProperty));

    // Saved again, the chunk carries exactly one.
    const auto again = chunkOf (p);
    const auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), static_cast<int> (again.getSize()));
    auto count = 0;
    for (const auto* child : againXml->getChildWithTagNameIterator ("COMPARE"))
        count += child != nullptr ? 1 : 0;
    EXPECT_EQ (count, 1);
}

// What a reader makes of a saved chunk: the whole document, or nothing.
bool readerTakes (const juce::MemoryBlock& chunk)
{
    // The text is taken out of the wrapper and given the guarded parse, and the parsed root is
    // then checked against the text with endsWithRootClosing.
    const auto text = nmbl::textFromBinaryXml (chunk.getData(), static_cast<int> (chunk.getSize()));
    const auto xml = nmbl::parseUntrustedXml (text);
    return xml != nullptr && nmbl::endsWithRootClosing (text, *xml);
}

// Every element and attribute name in a tree, its own included.
std::set<juce::String> namesIn (const juce::ValueTree& tree)
{
    // Recurses into the children and merges their sets, so a name used at several depths appears
    // once.
    std::set<juce::String> names { tree.getType().toString() };
    for (auto i = 0; i < tree.getNumProperties(); ++i)
        names.insert (tree.getPropertyName (i).toString());
    for (const auto& child : tree)
        names.merge (namesIn (child));
    return names;
}

std::set<juce::String> namesIn (const juce::MemoryBlock& chunk)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    // A chunk JUCE cannot read gives an empty set.
    return xml != nullptr ? namesIn (juce::ValueTree::fromXml (*xml)) : std::set<juce::String>();
}

TEST (HostState, WhatIsAcceptedSavesAsWhatIsAccepted)
{
    // A root padded with names of its own up to exactly the most a chunk may hold.
    const auto atTheNameCap = [] (const juce::String& children, int namesInChildren)
    {
        juce::MemoryOutputStream xml;
        xml << "<Nimbrel";
        // The root's name, these attributes and namesInChildren add up to exactly kMaxXmlNames,
        // the most a chunk is accepted with.
        for (auto i = 0; i < nmbl::kMaxXmlNames - 1 - namesInChildren; ++i)
            xml << " a" << i << "=\"\"";
        xml << ">" << children << "</Nimbrel>";
        return wrap (xml.toString());
    };

    juce::MemoryOutputStream mappings;
    mappings << "<MIDI_MAPPINGS>";
    // cc runs from 0 to 127 and ch moves on every 128 maps through 1 to 16. The caller counts one
    // name for MIDI_MAPPINGS and four for each MAP: its tag and three attributes.
    for (auto i = 0; i < 4000; ++i)
        mappings << "<MAP cc=\"" << i % 128 << "\" ch=\"" << 1 + i / 128 % 16 << "\" param=\"mix\"/>";
    mappings << "</MIDI_MAPPINGS>";

    // Single quotes let a tag hold double quotes, which a save writes six bytes long each.
    const auto tag = "<COMPARE active='B'><OTHER preset='user:" + repeat ("\"", 200000)
                     + "'><P id='mix' v='0.3'/></OTHER></COMPARE>";

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "an older chunk without parameters, at the name cap", atTheNameCap ({}, 0) },
        { "thousands of mappings, at the name cap", atTheNameCap (mappings.toString(), 1 + 4000 * 4) },
        { "a stored slot's tag that saves past the size cap", wrap ("<Nimbrel>" + tag + "</Nimbrel>") },
    };

    for (const auto& [name, chunk] : cases)
    {
        // Each input must first pass the reader, so what is tested is the effect of saving it.
        ASSERT_TRUE (readerTakes (chunk)) << name;

        NMBLProcessor p;
        restore (p, chunk);
        const auto saved = chunkOf (p);
        // Saving an accepted chunk must give a chunk that is also accepted.
        EXPECT_TRUE (readerTakes (saved)) << name;

        // Restored elsewhere, it saves the same again.
        NMBLProcessor q;
        restore (q, saved);
        // A second round trip must be byte-identical, so the saved form is stable.
        EXPECT_TRUE (chunkOf (q) == saved) << name;
    }
}

TEST (HostState, NothingButTheParametersReachesJucesTree)
{
    // Junk at every level: unknown attributes, a PARAM with an unknown id or no id, a foreign
    // element carrying an id, loose text, a foreign sibling and an out-of-range cc among the
    // mappings, and extra attributes and children under COMPARE.
    const auto chunk = wrap (juce::String (R"(<Nimbrel program="2" junk="1">
          <PARAM id="mix" value="0.25" extra="x"/>
          <PARAM id="nope" value="1"/>
          <PARAM value="0.3"/>
          <X id="size" value="0.9"><Y deep="1"/></X>
          loose text
          <MIDI_MAPPINGS note="n">
            <MAP cc="1" ch="1" param="mix" z="q"/><OTHER cc="2" ch="1" param="size"/><MAP cc="999" ch="1" param="tone"/>
          </MIDI_MAPPINGS>
          <COMPARE active="B" more="m">
            <OTHER preset="program:1" odd="o"><P id="mix" v="0.5" w="1"/></OTHER><Z/>
          </COMPARE>
        </Nimbrel>)"));

    NMBLProcessor p;
    restore (p, chunk);

    // JUCE's tree holds its parameters alone; the mappings and the compare slots are ours.
    const std::set<juce::String> live { "Nimbrel", "PARAM", "id", "value" };
    EXPECT_EQ (namesIn (p.apvts.state), live);

    std::set<juce::String> saved = live;
    saved.insert ({ "program", "MIDI_MAPPINGS", "MAP", "cc", "ch", "param", "COMPARE", "active", "OTHER", "preset",
                    "P", "v" });
    // A save writes only the names it knows, so none of the junk survives the round trip.
    EXPECT_EQ (namesIn (chunkOf (p)), saved);

    EXPECT_EQ (p.apvts.state.getNumChildren(), NMBLParams::numParameters);
    EXPECT_FLOAT_EQ (param (p, "mix").getValue(), 0.25f);
    EXPECT_FLOAT_EQ (param (p, "size").getValue(), param (p, "size").getDefaultValue()) << "only a PARAM sets a value";
    // The OTHER sibling and the MAP with cc 999 are dropped, leaving one mapping.
    EXPECT_EQ (p.midiLearn.getMappings(), (std::vector<MidiLearnManager::Mapping> { { 1, 1, "mix" } }));
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.activeSlot.load(), NMBLProcessor::Slot::B);
    EXPECT_FLOAT_EQ (p.getOtherSlot().values[6], 0.5f);
}

// JUCE binds a parameter to the last child carrying its id, of any type; a
// preset is read from the first "PARAM". A restore reads as a preset does.
TEST (HostState, DuplicatesDecideAsInAPreset)
{
    const auto xml = juce::parseXML (R"(<Nimbrel>
          <PARAM id="mix" value="0.2"/><X id="mix" value="0.9"/><PARAM id="mix" value="0.8"/>
          <PARAM id="tone" value="0.1"/>
          <MIDI_MAPPINGS id="tone" value="0.7"><MAP cc="1" ch="1" param="mix"/></MIDI_MAPPINGS>
          <MIDI_MAPPINGS><MAP cc="2" ch="1" param="size"/></MIDI_MAPPINGS>
        </Nimbrel>)");
    ASSERT_NE (xml, nullptr);

    NMBLProcessor host, preset;
    restore (host, wrap (*xml));
    // The preset path reads the same XML, as the reference the host path must match.
    ASSERT_TRUE (preset.loadUserPresetState (*xml, "Doubles"));

    for (const auto* id : { "mix", "tone" })
        EXPECT_FLOAT_EQ (param (host, id).getValue(), param (preset, id).getValue()) << id;
    // The first PARAM for mix decides, not the X element or the later PARAM.
    EXPECT_FLOAT_EQ (param (host, "mix").getValue(), 0.2f);

    auto mixChildren = 0;
    for (const auto& child : host.apvts.state)
        mixChildren += child.getProperty ("id").toString() == "mix" ? 1 : 0;
    // The tree holds one child for mix despite three candidates.
    EXPECT_EQ (mixChildren, 1);

    // The first mapping element is the one read, and the only one an edit leaves to be read again.
    EXPECT_EQ (host.midiLearn.getMappings(), (std::vector<MidiLearnManager::Mapping> { { 1, 1, "mix" } }));
    // Removing the only mapping that was read and then saving must leave no second MIDI_MAPPINGS
    // that would bring back the mapping for size.
    host.midiLearn.removeMapping ("mix");
    NMBLProcessor reloaded;
    restore (reloaded, chunkOf (host));
    EXPECT_TRUE (reloaded.midiLearn.getMappings().empty());
}

TEST (HostState, ChunkWithoutCompareMakesSlotAActive)
{
    NMBLProcessor plain;
    const auto chunk = chunkOf (plain);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    // A chunk with no COMPARE element at all.
    xml->deleteAllChildElementsWithTagName ("COMPARE");

    NMBLProcessor p;
    p.selectCompareSlot (NMBLProcessor::Slot::B);
    // p holds a stored slot before the restore, so the check below shows that the restore clears
    // it.
    ASSERT_TRUE (p.getOtherSlot().holdsValues());
    restore (p, wrap (*xml));
    EXPECT_EQ (p.activeSlot.load(), NMBLProcessor::Slot::A);
    EXPECT_TRUE (p.getOtherSlot().isEmpty());
    EXPECT_TRUE (p.midiLearn.getMappings().empty()) << "no MIDI_MAPPINGS, no mappings";
}

TEST (HostState, RestoreTellsTheHostAboutChangedValuesWithoutGestures)
{
    // Records which parameter indexes are reported as changed and counts gesture starts.
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        std::set<int> changed;
        int gestures = 0;
    };

    NMBLProcessor source;
    gesture (source, "bloom", 0.5f);
    gesture (source, "output", 0.9f);
    const auto chunk = chunkOf (source);

    NMBLProcessor p;
    Counter counter;
    p.addListener (&counter);
    restore (p, chunk);
    p.removeListener (&counter);

    // Only bloom and output, indexes 2 and 8 in the layout order, differ from their defaults, so
    // only they are reported.
    EXPECT_EQ (counter.changed, (std::set<int> { 2, 8 }));
    EXPECT_EQ (counter.gestures, 0);
    // A restore adds no undo step.
    EXPECT_TRUE (p.undoHistory.getStacks().undo.empty());
}
} // namespace

namespace
{
// A host saves and loads its project on its own thread while the message
// thread writes learned mappings into the same tree.
TEST (HostState, HostThreadStateCallsDoNotMeetMappingWrites)
{
    NMBLProcessor source;
    setMappings (source, { { 7, 1, "mix" }, { 8, 2, "size" } });
    const auto chunk = chunkOf (source);

    NMBLProcessor p;
    setMappings (p, { { 9, 3, "tone" } });

    std::atomic<bool> done { false };
    std::thread host ([&]
                      {
                          // The host thread runs 300 save-and-restore pairs while this thread
                          // keeps writing mappings into the tree.
                          for (auto i = 0; i < 300; ++i)
                          {
                              juce::MemoryBlock saved;
                              p.getStateInformation (saved);
                              p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                          }
                          done = true;
                      });

    // saveToState runs until the host loop finishes, so the two threads overlap for its whole
    // length.
    while (! done)
        p.midiLearn.saveToState();
    host.join();

    // A final restore after both threads stop must leave the chunk's two mappings rather than p's
    // single earlier one.
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    EXPECT_EQ (p.midiLearn.getMappings().size(), 2u);
}
} // namespace
