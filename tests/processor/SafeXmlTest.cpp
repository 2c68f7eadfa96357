/*
 * Tests parseUntrustedXml against texts that nest past kMaxXmlDepth or carry more than
 * kMaxXmlNames names, and against markup that a simple scan could misread, checking that any tree
 * it accepts is never deeper than the limit. A second form of the call takes a list of names to
 * keep, and the result must equal the tree JUCE's own parser builds for the kept parts.
 * textFromFileBytes is tested on UTF-8 and UTF-16 bytes, with and without byte-order marks, and
 * must give no text when the encoding is broken. The helpers repeat, depthOf and the malformed
 * UTF-8 shapes come from the shared OutsideInput support.
 */
#include "processor/SafeXml.h"
#include "tests/support/OutsideInput.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace
{
using nmbl::test::repeat;
using nmbl::test::depthOf;

// Opens levels R tags and then closes them all, so nested (2) is <R><R></R></R>, which parses to a
// depth of 2.
juce::String nested (int levels)
{
    return repeat ("<R>", levels) + repeat ("</R>", levels);
}

// Each case pairs a text with whether the guard must accept it. Any tree that is accepted is also
// measured, so a text JUCE reads deeper than the guard expected fails even when acceptance
// matches.
TEST (SafeXml, WhatTheGuardLetsThroughNeverNestsDeeperThanItsLimit)
{
    // Every case is built from the guard's own constant, so the cases move with it: nested (limit)
    // is the deepest text accepted and nested (limit + 1) the first refused.
    const auto limit = nmbl::kMaxXmlDepth;

    // Each text is short enough for JUCE to parse whatever the guard says; the
    // walk-arounds are texts that JUCE parses deeper than a guard that reads
    // them otherwise would think.
    const std::vector<nmbl::test::GuardCase> cases{
        {"nesting at the limit", nested (limit), true},
        {"nesting past the limit", nested (limit + 1), false},
        {"an empty element past the limit", repeat ("<R>", limit) + "<E/>" + repeat ("</R>", limit), false},
        {"a comment with a quote between attributes", "<R a=\"1\" <!-- \" -->>" + nested (200) + "</R>", false},
        {"a processing instruction with a quote", "<R <? ' ?>>" + nested (200) + "</R>", false},
        {"an unquoted value and a quote", "<R><A x=1 '>" + nested (200) + "</R>", false},
        {"an unknown entity holding markup", "<R>&" + nested (200) + ";</R>", false},
        {"a comment between attributes", "<R a=\"1\" <!-- x --> b='2'/>", true},
        {"a processing instruction between attributes", "<R <?x y?> a=\"1\"/>", true},
        {"a processing instruction before markup", "<R>text<?x?> <!-- c --><?y?>\n<E/><?z?></R>", true},
        // JUCE's parser never ends on these.
        {"a processing instruction before text", "<R><?x?>text</R>", false},
        {"a processing instruction before a reference", "<R>a<?x?> &amp;</R>", false},
        {"markup inside comments, CDATA and values", "<R a='<R>'><!-- <R> --><![CDATA[<R><R>]]>" + nested (3) + "</R>",
         true},
        {"references of every accepted form",
         "<R a=\"&amp;&LT;&quot;&apos;&gt;&#60;&#x3C;&#128512;\">&lt;R&gt;&#10;</R>", true},
        {"an end tag's name is not compared", "<R>" + nested (limit - 1) + "</anything else>", true},
        {"text after the root", "<R/>" + repeat ("<R>", 1000), true},
        {"a declaration, comments and white space first", "<?xml version=\"1.0\"?>\n<!-- c -->\r\n\t<R/>", true},
        {"a document type", "<!DOCTYPE R><R/>", false},
        {"a reference with no ';'", "<R>&#x", false},
        {"a reference to no character", "<R a=\"&#x400000;\"/>", false},
        {"a reference to a surrogate", "<R a=\"&#xD800;\"/>", false},
        {"a reference to zero", "<R>&#0;</R>", false},
        {"a reference with too many digits", "<R>&#0000000000001;</R>", false},
        {"an unknown named reference", "<R a=\"&nbsp;\"/>", false},
        {"a binary attribute", "<R base64:data=\"-1.AAAA\"/>", false},
        {"a name with a letter beyond ASCII", juce::String (juce::CharPointer_UTF8 ("<R\xc3\xa9/>")), false},
        {"white space beyond ASCII",
         juce::String (juce::CharPointer_UTF8 ("<R\xe3\x80\x80"
                                               "a='1'/>")),
         false},
        {"a gap after '<'", "<R>< R/></R>", false},
        {"a root cut off", "<R>" + nested (3), false},
        {"no element", "text", false},
    };

    for (const auto& c : cases)
    {
        const auto parsed = nmbl::parseUntrustedXml (c.text);
        // The case name goes into the failure message so that a failing row can be identified.
        EXPECT_EQ (parsed != nullptr, c.accepted) << c.name;

        // Only an accepted tree can be measured. A refused text has no depth to check.
        if (parsed != nullptr)
        {
            EXPECT_LE (depthOf (*parsed), limit) << c.name;
        }
    }

    // Nesting right at the limit must come back whole. EXPECT_LE in the loop would also pass for a
    // tree cut short, so the depth here must equal limit exactly.
    const auto deepest = nmbl::parseUntrustedXml (nested (limit));
    ASSERT_NE (deepest, nullptr);
    EXPECT_EQ (depthOf (*deepest), limit);

    // References decode as JUCE decodes them: &amp; gives an ampersand, &LT; and &#60; both give
    // '<', and the hexadecimal reference gives the UTF-8 bytes at the end of the expected string.
    const auto references = nmbl::parseUntrustedXml ("<R a=\"&amp;&LT;&#60;&#x1F600;\"/>");
    ASSERT_NE (references, nullptr);
    EXPECT_EQ (references->getStringAttribute ("a"), juce::String (juce::CharPointer_UTF8 ("&<<\xf0\x9f\x98\x80")));
}

TEST (SafeXml, NamesAreCountedAgainstTheirLimit)
{
    // Builds a self-closing root with count empty attributes, so withAttributes (2) is <R a0=""
    // a1=""/>.
    const auto withAttributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<R";
        for (auto i = 0; i < count; ++i)
            text << " a" << i << "=\"\"";
        text << "/>";
        return text.toString();
    };

    // The root's own name is one of them.
    EXPECT_NE (nmbl::parseUntrustedXml (withAttributes (nmbl::kMaxXmlNames - 1)), nullptr);
    // kMaxXmlNames attributes plus the root's tag come to one name past the limit, so this text is
    // refused.
    EXPECT_EQ (nmbl::parseUntrustedXml (withAttributes (nmbl::kMaxXmlNames)), nullptr);
}

// JUCE pools every name it reads for the life of the process: a reading that
// keeps some names hands it no others, and reads what it keeps as before.
TEST (SafeXml, AReadingThatKeepsSomeNamesHandsJuceNoOthers)
{
    // The root is kept whatever its name, as one case below shows, so R does not need to be in
    // this list.
    const std::array<std::string_view, 3> kept { "P", "id", "a" };

    // A root with kMaxXmlNames attributes b0, b1, and so on. None of them is in the kept list, so
    // this shows that left-out names still count toward the limit.
    juce::MemoryOutputStream tooManyNames;
    tooManyNames << "<R";
    for (auto i = 0; i < nmbl::kMaxXmlNames; ++i)
        tooManyNames << " b" << i << "=''";
    tooManyNames << "/>";

    // Pairs an input with the text whose JUCE parse the kept-only reading must equal.
    struct Case
    {
        const char* name;
        juce::String text;
        const char* read; // nullptr: refused
    };

    // A left-out element takes its children with it: the P inside X is gone, and the kept P loses
    // its child Y. A refusal inside a left-out part, such as deep nesting, a bad reference or a
    // binary attribute, still refuses the whole reading.
    const std::vector<Case> cases {
        { "other attributes left out", "<R b=\"2\" a=\"1\" c='' id='3'/>", "<R a=\"1\" id=\"3\"/>" },
        { "other elements left out with all they hold", "<R><X a='1'><P id='1'/></X><P id='2'><Y/></P></R>",
          "<R><P id=\"2\"/></R>" },
        { "the root kept whatever its name", "<Other b='1'><P/></Other>", "<Other><P/></Other>" },
        { "values read as JUCE reads them", "<R a='&amp;&LT;&#x1F600;\"<' id=\"'&#10;\"/>",
          "<R a=\"&amp;&lt;&#128512;&quot;&lt;\" id=\"&apos;&#10;\"/>" },
        { "text, comments, CDATA and instructions left out",
          "<?xml version=\"1.0\"?>\n<R>text<!-- <P/> --><![CDATA[<P/>]]><?pi?><P/> more </R> after", "<R><P/></R>" },
        { "an instruction before a left-out element and text", "<R><?x?><X/>text</R>", "<R/>" },
        { "end tags of any name", "<R><P><X></Q></P a></anything>", "<R><P/></R>" },
        { "nesting past the limit inside a left-out element",
          "<R>" + repeat ("<X>", nmbl::kMaxXmlDepth) + repeat ("</X>", nmbl::kMaxXmlDepth) + "</R>", nullptr },
        { "a reference to no character in a left-out attribute", "<R b='&#xD800;'/>", nullptr },
        { "a binary attribute", "<R base64:b='1'/>", nullptr },
        { "names left out still count", tooManyNames.toString(), nullptr },
    };

    for (const auto& c : cases)
    {
        const auto parsed = nmbl::parseUntrustedXml (c.text, kept);
        // ASSERT stops the test as soon as a case's acceptance is wrong, before any tree is
        // compared.
        ASSERT_EQ (parsed != nullptr, c.read != nullptr) << c.name;
        if (parsed == nullptr)
            continue;

        // The expected tree comes from JUCE's parser, so quotes and references in read are decoded
        // exactly as JUCE decodes them.
        const auto expected = juce::parseXML (c.read);
        // Passing false makes attribute order count. Kept attributes must therefore stay in the
        // order of the input, as a before id in the first case. On a mismatch the tree is printed
        // on one line.
        EXPECT_TRUE (parsed->isEquivalentTo (expected.get(), false))
            << c.name << ": " << parsed->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
}

// textFromFileBytes must give the decoded string for well-formed bytes and std::nullopt for any
// broken encoding.
TEST (SafeXml, TextIsReadOnlyWhenWellFormed)
{
    // Builds a block one byte at a time from ints, so bytes above 127 can be written as plain
    // numbers.
    const auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (const auto v : values)
        {
            const auto byte = static_cast<char> (v);
            block.append (&byte, 1);
        }
        return block;
    };

    // text holds the string expected back, or nullopt where the bytes must be refused.
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        std::optional<juce::String> text;
    };

    // All four well-formed encodings below must decode to this same string. As their names say,
    // the UTF-16 forms carry its character as a surrogate pair.
    const auto note = juce::String (juce::CharPointer_UTF8 ("<\xf0\x9f\x8e\xb5>"));
    // A UTF-16 zero character ends the text, so everything after it is never read, including a
    // lone high surrogate, and the result is just "a". An odd length leaves half a UTF-16 unit and
    // is refused.
    const std::vector<Case> cases{
        {"UTF-8", bytes ({'<', 0xf0, 0x9f, 0x8e, 0xb5, '>'}), note},
        {"UTF-8 with a byte-order mark", bytes ({0xef, 0xbb, 0xbf, '<', 0xf0, 0x9f, 0x8e, 0xb5, '>'}), note},
        {"UTF-16 big-endian with a pair", bytes ({0xfe, 0xff, 0, '<', 0xd8, 0x3c, 0xdf, 0xb5, 0, '>'}), note},
        {"UTF-16 little-endian with a pair", bytes ({0xff, 0xfe, '<', 0, 0x3c, 0xd8, 0xb5, 0xdf, '>', 0}), note},
        {"UTF-16 ending at a zero character", bytes ({0xff, 0xfe, 'a', 0, 0, 0, 0x00, 0xd8}), juce::String ("a")},
        {"UTF-16 with a lone high surrogate", bytes ({0xff, 0xfe, 0x3c, 0xd8, '>', 0}), std::nullopt},
        {"UTF-16 with a lone low surrogate", bytes ({0xfe, 0xff, 0xdf, 0xb5, 0, '>'}), std::nullopt},
        {"UTF-16 ending in a high surrogate", bytes ({0xff, 0xfe, '<', 0, 0x3c, 0xd8}), std::nullopt},
        {"UTF-16 of an odd length", bytes ({0xff, 0xfe, '<', 0, '>'}), std::nullopt},
        {"UTF-8 with a byte-order mark and an overlong form", bytes ({0xef, 0xbb, 0xbf, 0xc0, 0xbc}), std::nullopt},
    };

    // Comparing the optionals checks both that text is present and what it says, in one
    // expectation.
    for (const auto& c : cases)
        EXPECT_EQ (nmbl::textFromFileBytes (c.data.getData(), c.data.getSize()), c.text) << c.name;

    // A string that holds broken UTF-8, however it was made, is not parsed:
    // JUCE's parser reads the overlong C0 BC as '<'.
    const char overlong[] = "<R>\xc0\xbcR/></R>";
    // fromUTF8 takes the raw bytes, so the broken sequence reaches parseUntrustedXml inside a
    // juce::String without passing through textFromFileBytes.
    EXPECT_EQ (nmbl::parseUntrustedXml (juce::String::fromUTF8 (overlong)), nullptr);

    // Each malformed shape sits inside an attribute value of an otherwise plain element, so the
    // shape alone can be what causes the refusal.
    for (const auto& shape : nmbl::test::malformedUtf8())
    {
        const auto chunkText = nmbl::test::joined ("<R a=\"", nmbl::test::withPlainText (shape), "\"/>");
        EXPECT_FALSE (nmbl::textFromFileBytes (chunkText.getData(), chunkText.getSize()).has_value()) << shape.name;
    }
}
} // namespace
