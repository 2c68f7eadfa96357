/*
 * Runs the gallery writer into a fresh temporary directory and checks its output: every returned
 * file exists and decodes as an image, and each "@2x" picture is exactly twice the size of its
 * scale-1 sibling in both width and height. A sample of expected file names, covering several
 * controls, states and scales, must appear among the written files, and the directory is then
 * deleted.
 */
#include "tools/gallery/Gallery.h"

#include <gtest/gtest.h>

namespace
{
TEST (CorvelGallery, WritesAPictureForEveryControlAndState)
{
    // TemporaryFile only supplies an unused path; the directory itself is created on the next
    // lines.
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());

    const auto written = writeCorvelGallery (dir);
    EXPECT_FALSE (written.isEmpty());

    juce::StringArray names;
    for (const auto& file : written)
    {
        names.add (file.getFileName());
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << file.getFileName();

        // Each picture comes at scale 1 and scale 2.
        if (file.getFileNameWithoutExtension().endsWith ("@2x"))
        {
            const auto base = juce::ImageFileFormat::loadFrom (
                file.getSiblingFile (file.getFileNameWithoutExtension().dropLastCharacters (3) + ".png"));
            ASSERT_TRUE (base.isValid()) << file.getFileName();
            EXPECT_EQ (image.getWidth(), 2 * base.getWidth()) << file.getFileName();
            EXPECT_EQ (image.getHeight(), 2 * base.getHeight()) << file.getFileName();
        }
    }

    // A spot check across control kinds, states and scales, not the complete list.
    for (const auto* expected :
         {"corvel-key-menu-lit-pressed.png", "corvel-key-a-disabled@2x.png", "corvel-preset-field-hover.png",
          "corvel-engage-off-normal.png", "corvel-meter-full.png", "corvel-menu-scale-0_75.png", "corvel-tooltip.png",
          "corvel-button-ok-pressed.png", "corvel-icons.png"})
        EXPECT_TRUE (names.contains (expected)) << expected;

    dir.deleteRecursively();
}
} // namespace
