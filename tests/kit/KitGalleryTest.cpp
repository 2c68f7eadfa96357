/*
 * Checks the kit gallery writer end to end. writeKitGallery fills a temporary folder and returns
 * the files it wrote. The test looks for a few named @2x pictures among them, then loads each one
 * and requires a real image that shows more than the panel colour.
 */
#include "tools/gallery/Gallery.h"

#include <gtest/gtest.h>

TEST (KitGallery, WritesOneReadablePictureForEveryControlAndState)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());

    const auto written = writeKitGallery (dir);
    EXPECT_GE (written.size(), 70);

    for (const auto* name :
         {"kit-key-pearl-on@2x.png", "kit-key-pearl-disabled-on@2x.png", "kit-segmented-pearl-first@2x.png",
          "kit-knob-pearl-large-40@2x.png", "kit-knob-pearl-large-armed@2x.png", "kit-knob-pearl-small@2x.png"})
        EXPECT_TRUE (written.contains (dir.getChildFile (name))) << name;

    for (const auto& file : written)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << file.getFileName();
        EXPECT_GT (image.getWidth(), 40) << file.getFileName();

        // Every picture shows its control on the panel colour, not an empty stage.
        auto differing = 0;

        // Sampling every second pixel in each direction quarters the work, and more than 20
        // samples must differ from the panel fill.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                if (image.getPixelAt (x, y) != juce::Colour (0xff121214))
                    ++differing;

        EXPECT_GT (differing, 20) << file.getFileName();
    }

    dir.deleteRecursively();
}
