/*
 * Checks that the build's embedded resource tables hold each font, picture and notices file under
 * the expected names, in the expected order, byte for byte equal to the files in the resources
 * directory. Helpers read the source files from disk, derive a resource name from a file name, and
 * look a resource up by its file name through the parallel name tables. The tests compare those
 * results with what the generated lookup functions return. A second group parses PNG and JPEG
 * headers by hand to check each picture's format, size, bit depth and channel count. The last test
 * parses the notices text for its title, contents list and ruled section headings.
 */
#include <BinaryData.h>
#include <TolmNoticesData.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <set>

namespace
{
// Thirty-three entries in the same order as the generated tables: two fonts and 31 pictures. The
// order matters because the first test compares the tables index by index.
const juce::StringArray kResourceFiles{
    "DMSans-Regular.ttf",  "DMSans-Bold.ttf",     "tollmere-wordmark-white.png",
    "glow-alpha@1x.png",   "glow-alpha@2x.png",   "glow@1x.jpg",
    "glow@2x.jpg",         "rise-0-alpha@1x.png", "rise-0-alpha@2x.png",
    "rise-0@1x.jpg",       "rise-0@2x.jpg",       "rise-1-alpha@1x.png",
    "rise-1-alpha@2x.png", "rise-1@1x.jpg",       "rise-1@2x.jpg",
    "rise-2-alpha@1x.png", "rise-2-alpha@2x.png", "rise-2@1x.jpg",
    "rise-2@2x.jpg",       "rise-3-alpha@1x.png", "rise-3-alpha@2x.png",
    "rise-3@1x.jpg",       "rise-3@2x.jpg",       "rise-4-alpha@1x.png",
    "rise-4-alpha@2x.png", "rise-4@1x.jpg",       "rise-4@2x.jpg",
    "rise-5-alpha@1x.png", "rise-5-alpha@2x.png", "rise-5@1x.jpg",
    "rise-5@2x.jpg",       "scene@1x.jpg",        "scene@2x.jpg",
};

// Resolves a file in the directory named by the NMBL_RESOURCES_DIR macro.
juce::File resourceFile (const juce::String& name)
{
    return juce::File (NMBL_RESOURCES_DIR).getChildFile (name);
}

// The resource name: the full stop becomes "_", other characters outside
// letters, digits and "_" are dropped.
juce::String mangled (const juce::String& fileName)
{
    return fileName.replaceCharacter ('.', '_').retainCharacters (
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

juce::MemoryBlock bytesOf (const juce::String& name)
{
    juce::MemoryBlock block;
    // A missing file leaves the block empty, which the byte test rejects with its size check.
    resourceFile (name).loadFileAsData (block);
    return block;
}

// The notices as the build embeds them: with CRLF line ends in Windows builds, LF elsewhere.
juce::String noticesAsEmbedded()
{
    // CRLF is folded to LF first, so the result does not depend on the line ends of the source
    // file; on Windows every LF is then widened again, e.g. "a\r\nb\n" becomes "a\nb\n" and then
    // "a\r\nb\r\n".
    const auto lf = resourceFile ("THIRD-PARTY-NOTICES.txt").loadFileAsString().replace ("\r\n", "\n");
#if JUCE_WINDOWS
    return lf.replace ("\n", "\r\n");
#else
    return lf;
#endif
}

// How a user finds a resource: by its source file name.
template <typename Lookup>
const char* findByFileName (const char* const* files, const char* const* names, int count, const juce::String& wanted,
                            Lookup&& lookup, int& size)
{
    // A linear, case-sensitive search over the parallel tables: the index whose original name
    // matches picks the resource name, and lookup fills size.
    for (int i = 0; i < count; ++i)
        if (wanted == files[i])
            return lookup (names[i], size);

    // A miss mirrors the generated lookup's miss: size becomes 0 and null is returned.
    size = 0;
    return nullptr;
}
} // namespace

TEST (EmbeddedResources, TablesListEveryFileInOrder)
{
    // Both the generated count and the local list must be 33, or the index loop below would read
    // past one of them.
    ASSERT_EQ (BinaryData::namedResourceListSize, 33);
    ASSERT_EQ (kResourceFiles.size(), 33);

    for (int i = 0; i < 33; ++i)
    {
        SCOPED_TRACE (kResourceFiles[i]);
        // Index i must give the same file in the original-name table, the resource-name table and
        // the reverse lookup from resource name to original name.
        EXPECT_EQ (juce::String (BinaryData::originalFilenames[i]), kResourceFiles[i]);
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), mangled (kResourceFiles[i]));
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]),
                      BinaryData::originalFilenames[i]);
    }

    // Spot checks with fixed names: index 31 is the first scene picture, and "scene3x_jpg", which
    // follows the pattern but has no file, yields null.
    EXPECT_STREQ (BinaryData::namedResourceList[31], "scene1x_jpg");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("scene2x_jpg"), "scene@2x.jpg");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("scene3x_jpg"), nullptr);

    // The notices sit in a separate table with one entry, and its resource name drops both
    // hyphens.
    ASSERT_EQ (TolmNoticesData::namedResourceListSize, 1);
    EXPECT_STREQ (TolmNoticesData::originalFilenames[0], "THIRD-PARTY-NOTICES.txt");
    EXPECT_STREQ (TolmNoticesData::namedResourceList[0], "THIRDPARTYNOTICES_txt");
}

TEST (EmbeddedResources, NamesStayDistinctAfterMangling)
{
    std::set<juce::String> names;
    for (const auto& file : kResourceFiles)
        names.insert (mangled (file));

    // The set keeps one copy of each name, so 33 means no two files collapse to the same resource
    // name once characters are dropped.
    EXPECT_EQ (names.size(), 33u);
}

TEST (EmbeddedResources, EveryFileIsFoundByItsNameWithExactlyItsBytes)
{
    for (const auto& file : kResourceFiles)
    {
        SCOPED_TRACE (file);
        // Size starts at -1 so a lookup that never writes it fails the size comparison.
        auto size = -1;
        const auto* data = findByFileName (BinaryData::originalFilenames, BinaryData::namedResourceList, 33, file,
                                           BinaryData::getNamedResource, size);
        const auto expected = bytesOf (file);
        ASSERT_NE (data, nullptr);
        // The source file must be non-empty, so an empty resource cannot match an unreadable file.
        ASSERT_GT (expected.getSize(), 0u);
        ASSERT_EQ ((size_t) size, expected.getSize());
        EXPECT_EQ (std::memcmp (data, expected.getData(), expected.getSize()), 0);
    }

    auto size = -1;
    const auto* notices = findByFileName (TolmNoticesData::originalFilenames, TolmNoticesData::namedResourceList, 1,
                                          "THIRD-PARTY-NOTICES.txt", TolmNoticesData::getNamedResource, size);
    // The expected bytes come from noticesAsEmbedded, with its line ends, not from the raw file.
    const auto expected = noticesAsEmbedded().toStdString();
    ASSERT_NE (notices, nullptr);
    ASSERT_EQ ((size_t) size, expected.size());
    EXPECT_EQ (std::memcmp (notices, expected.data(), expected.size()), 0);
}

TEST (EmbeddedResources, UnknownNamesGiveNullAndSizeZero)
{
    // Each of these misses: an original file name, a lower-cased resource name, the empty name and
    // another file name. Size starts at 123 so the reset to 0 is seen.
    for (const auto* name : {"DMSans-Regular.ttf", "dmsansregular_ttf", "", "scene@1x.jpg"})
    {
        SCOPED_TRACE (name);
        auto size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }

    auto size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    // A valid resource name asked of the wrong table still misses.
    EXPECT_EQ (TolmNoticesData::getNamedResource ("DMSansRegular_ttf", size), nullptr);
    EXPECT_EQ (size, 0);

    // Size starts at 0 here, so a hit must write the real length.
    size = 0;
    EXPECT_NE (BinaryData::getNamedResource ("DMSansRegular_ttf", size), nullptr);
    EXPECT_EQ ((size_t) size, bytesOf ("DMSans-Regular.ttf").getSize());

    size = 123;
    // A file name absent from the original-name table takes the helper's own miss path.
    const auto* missing = findByFileName (BinaryData::originalFilenames, BinaryData::namedResourceList, 33,
                                          "scene@3x.jpg", BinaryData::getNamedResource, size);
    EXPECT_EQ (missing, nullptr);
    EXPECT_EQ (size, 0);
}

//==============================================================================
namespace
{
// Tells greyscale PNGs from RGBA PNGs, and baseline JPEGs from progressive ones.
enum class Kind
{
    greyPng,
    rgbaPng,
    jpeg,
    progressiveJpeg
};

struct Picture
{
    Kind kind = Kind::jpeg;
    // components is the channel count: 1 for a greyscale PNG, 4 for an RGBA PNG, and the count
    // from the frame header for a JPEG.
    int width = 0, height = 0, bitDepth = 0, components = 0;
};

int bigEndian (const juce::uint8* p, int bytes)
{
    // Most significant byte first; for example, the bytes 00 00 03 DB give 987, the wordmark's
    // width.
    auto v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Reads a picture's format and size from its header: PNG's IHDR, JPEG's frame marker.
std::optional<Picture> readHeader (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const juce::uint8*> (block.getData());
    const auto size = (int) block.getSize();

    // After the 8-byte PNG signature come the IHDR chunk's length and type. Width sits at offset
    // 16, height at 20, bit depth at 24 and colour type at 25, so more than 26 bytes are needed.
    if (size > 26 && std::memcmp (p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp (p + 12, "IHDR", 4) == 0)
    {
        const auto colourType = p[25];
        // Only colour types 0 (greyscale) and 6 (RGBA) are read; any other type gives no result.
        if (colourType != 0 && colourType != 6)
            return std::nullopt;
        return Picture{colourType == 0 ? Kind::greyPng : Kind::rgbaPng, bigEndian (p + 16, 4), bigEndian (p + 20, 4),
                       p[24], colourType == 0 ? 1 : 4};
    }

    // A JPEG starts with the FF D8 start-of-image marker. Segments follow, each an FF byte, a
    // marker byte and a two-byte length that counts itself but not the marker.
    if (size > 4 && p[0] == 0xff && p[1] == 0xd8)
    {
        // The bound keeps the frame header field at i + 9 inside the block.
        for (int i = 2; i + 9 < size;)
        {
            // A byte other than FF where a marker should start ends the search with no result.
            if (p[i] != 0xff)
                return std::nullopt;

            const auto marker = p[i + 1];
            const auto length = bigEndian (p + i + 2, 2);

            // C0 and C1 are sequential frames and C2 is progressive. The frame header holds
            // precision at i + 4, height at i + 5, width at i + 7 and the component count at i +
            // 9.
            if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2)
                return Picture{marker == 0xc2 ? Kind::progressiveJpeg : Kind::jpeg, bigEndian (p + i + 7, 2),
                               bigEndian (p + i + 5, 2), p[i + 4], p[i + 9]};

            // Skips the two marker bytes plus the segment length to reach the next marker.
            i += 2 + length;
        }
    }

    return std::nullopt;
}
} // namespace

TEST (EmbeddedResources, PicturesHaveTheirFormatAndSize)
{
    struct Expected
    {
        std::string file;
        Kind kind;
        int width, height;
    };

    std::vector<Expected> table{
        {"tollmere-wordmark-white.png", Kind::rgbaPng, 987, 101},
        {"glow-alpha@1x.png", Kind::greyPng, 220, 164},
        {"glow-alpha@2x.png", Kind::greyPng, 440, 328},
        {"glow@1x.jpg", Kind::jpeg, 220, 164},
        {"glow@2x.jpg", Kind::jpeg, 440, 328},
        {"scene@1x.jpg", Kind::progressiveJpeg, 960, 504},
        {"scene@2x.jpg", Kind::progressiveJpeg, 1920, 1008},
    };

    // Six rise sprites, each at 1x and 2x and each as an alpha PNG and a JPEG: 24 rows, which with
    // the 7 above make 31.
    for (int i = 0; i < 6; ++i)
    {
        for (const auto& [tag, factor] : {std::pair{"1x", 1}, {"2x", 2}})
        {
            const auto stem = "rise-" + std::to_string (i);
            table.push_back ({stem + "-alpha@" + tag + ".png", Kind::greyPng, 160 * factor, 216 * factor});
            table.push_back ({stem + "@" + tag + ".jpg", Kind::jpeg, 160 * factor, 216 * factor});
        }
    }

    ASSERT_EQ (table.size(), 31u);

    for (const auto& expected : table)
    {
        SCOPED_TRACE (expected.file);
        const auto picture = readHeader (bytesOf (juce::String (expected.file)));
        ASSERT_TRUE (picture.has_value());
        EXPECT_EQ (picture->kind, expected.kind);
        EXPECT_EQ (picture->width, expected.width);
        EXPECT_EQ (picture->height, expected.height);
        EXPECT_EQ (picture->bitDepth, 8);
        // The JPEGs are expected to carry 3 components.
        EXPECT_EQ (picture->components, expected.kind == Kind::greyPng ? 1 : (expected.kind == Kind::rgbaPng ? 4 : 3));
    }
}

TEST (EmbeddedResources, NoticesTextHasTitleContentsAndRuledSections)
{
    auto size = 0;
    const auto* data = TolmNoticesData::getNamedResource ("THIRDPARTYNOTICES_txt", size);
    ASSERT_NE (data, nullptr);
    const auto text = juce::String::fromUTF8 (data, size);
    ASSERT_TRUE (text.endsWithChar ('\n'));
#if JUCE_WINDOWS
    // On Windows, removing every CRLF pair must leave no lone CR or LF; elsewhere no CR may appear
    // at all.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1);
#else
    EXPECT_FALSE (text.containsChar ('\r'));
#endif

    juce::StringArray lines;
    lines.addLines (text);
    EXPECT_TRUE (lines[0].startsWith ("Nimbrel Shimmer Reverb Effect"));

    // A section heading is the one line between two rules of 78 equals signs.
    const auto rule = juce::String::repeatedString ("=", 78);
    juce::StringArray contents, headings;

    for (int i = 1; i < lines.size(); ++i)
    {
        if (lines[i] == rule && lines[i + 2] == rule)
        {
            headings.add (lines[i + 1]);
            // Skips the heading and the closing rule, so the closing rule is not read as the
            // opening rule of another heading.
            i += 2;
        }
        else if (headings.isEmpty())
        {
            // Before the first heading, a line counts as a contents entry when its text up to ". "
            // is all digits; e.g. "2. Something" gives the number "2". The isNotEmpty check is
            // needed because an empty string passes containsOnly.
            const auto entry = lines[i].trim();
            const auto number = entry.upToFirstOccurrenceOf (". ", false, false);
            if (entry.contains (". ") && number.isNotEmpty() && number.containsOnly ("0123456789"))
                contents.add (entry);
        }
    }

    ASSERT_GE (headings.size(), 6);
    // The contents must list exactly the headings, in the same order and with the same text.
    EXPECT_EQ (contents, headings);

    for (const auto* name : {"Rubber Band", "libsodium", "JUCE", "zlib", "libpng", "libjpeg", "DM Sans"})
        EXPECT_TRUE (headings.joinIntoString ("\n").contains (name)) << name;

    EXPECT_TRUE (text.contains ("SIL OPEN FONT LICENSE Version 1.1"));
}
