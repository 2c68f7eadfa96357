// Draws the editor's artwork: the night scene, the glow sprite, the six frames
// of the rising sparks, the maker's wordmark and the title outline. Every
// random choice comes from fixed seeds, so running it again gives the same
// bytes. Usage: nmbl_artgen <repository root> <output root> [--preview]
#include <juce_graphics/juce_graphics.h>

#include "Encoders.h"
#include "Lettering.h"
#include "Painting.h"
#include "Scene.h"
#include "Sprites.h"

#include <iostream>

using artgen::Canvas;
using artgen::Rgb;

namespace
{
//==============================================================================
bool write (const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    // Missing parent folders are created first, so output paths need not exist. A failure there
    // shows up through replaceWithData.
    file.getParentDirectory().createDirectory();
    if (file.replaceWithData (bytes.data(), bytes.size()))
        return true;
    std::cerr << "cannot write " << file.getFullPathName() << "\n";
    return false;
}

// A look at the artwork as the editor composes it, for people only.
void writePreview (const juce::File& file, const Canvas& scene, const Canvas& glow, const Canvas& rise)
{
    // The page is the whole 960 × 600 design surface at 1x. The scene is copied 40 rows down,
    // where design y 40, the scene top, falls.
    Canvas page (960, 600);
    // over composites a light canvas as if its alpha were its peak channel clamped to 1, with the
    // colour scaled so its peak is 1. Example: a pixel (0.2, 0.4, 0.5) gives a = 0.5 and colour
    // (0.4, 0.8, 1.0), so the page moves halfway toward that colour.
    auto over = [&] (const Canvas& light, int ox, int oy)
    {
        for (int y = 0; y < light.height; ++y)
            for (int x = 0; x < light.width; ++x)
            {
                const auto l = light.at (x, y);
                const auto a = artgen::clamp01 (l.peak());
                // Peaks below 1e-4 count as no light, which avoids dividing by a near-zero peak.
                const auto c = a > 1.0e-4f ? l * (1.0f / l.peak()) : Rgb{};
                auto& p = page.at (ox + x, oy + y);
                p = p * (1.0f - a) + c * a;
            }
    };

    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            page.at (x, y + 40) = scene.at (x, y);

    // Sprite positions on the page, in 1x pixels.
    over (glow, 370, 366);
    over (rise, 400, 150);
    write (file, artgen::encodePng (artgen::toRgbBytes (page, 1u), 960, 600, 3));
}
} // namespace

int main (int argc, char* argv[])
{
    // Both paths are resolved against the working directory. The exit code is 2 for bad usage, and
    // 1 for a missing font or any failed write.
    if (argc < 3)
    {
        std::cerr << "usage: nmbl_artgen <repository root> <output root> [--preview]\n";
        return 2;
    }

    const juce::File repository (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto resources = output.getChildFile ("resources");
    auto ok = true;

    const auto bold = artgen::loadTypeface (repository.getChildFile ("resources/DMSans-Bold.ttf"));
    if (bold == nullptr)
    {
        std::cerr << "cannot load resources/DMSans-Bold.ttf\n";
        return 1;
    }

    // The scene is painted once at 2x and halved for 1x: 1920 × 1008 becomes 960 × 504, matching
    // the sizes passed to the encoder.
    const auto scene2x = artgen::renderScene (2);
    const auto scene1x = scene2x.halved();
    // ok &= keeps going after a failure, so every file is still attempted and the final status
    // reports any failure.
    ok &= write (resources.getChildFile ("scene@2x.jpg"),
                 artgen::encodeJpeg (artgen::toRgbBytes (scene2x, 2u), 1920, 1008, 88, true));
    ok &= write (resources.getChildFile ("scene@1x.jpg"),
                 artgen::encodeJpeg (artgen::toRgbBytes (scene1x, 1u), 960, 504, 90, true));

    // Each sprite becomes a JPEG colour file plus a grey PNG alpha mask, at 1x and 2x. Both sizes
    // are split with the same seed.
    auto writeSprite = [&] (const juce::String& name, const Canvas& light2x, std::uint32_t seed)
    {
        const auto light1x = light2x.halved();
        for (const auto& [light, tag] : {std::pair{&light1x, "1x"}, {&light2x, "2x"}})
        {
            const auto bytes = artgen::splitSprite (*light, seed);
            ok &= write (resources.getChildFile (name + "@" + tag + ".jpg"),
                         artgen::encodeJpeg (bytes.colour, light->width, light->height, 92, false));
            ok &= write (resources.getChildFile (name + "-alpha@" + tag + ".png"),
                         artgen::encodePng (bytes.alpha, light->width, light->height, 1));
        }
    };

    const auto glow2x = artgen::renderGlow (2);
    writeSprite ("glow", glow2x, 31u);

    std::vector<Canvas> rises;
    for (int frame = 0; frame < 6; ++frame)
    {
        rises.push_back (artgen::renderRise (2, frame));
        // Seeds 41 to 46, one per frame, so the frames differ from each other yet repeat from run
        // to run.
        writeSprite ("rise-" + juce::String (frame), rises.back(), 41u + (std::uint32_t) frame);
    }

    ok &= write (resources.getChildFile ("tollmere-wordmark-white.png"),
                 artgen::encodePng (artgen::renderWordmark (bold), 987, 101, 4));

    // The box is x, y, width and height in design units, and the title outline is fitted to fill
    // it.
    const auto title = artgen::fitWord (bold, "NIMBREL", {56.0f, 21.0f, 248.0f, 39.0f});
    const auto header = artgen::titleHeader (artgen::svgPathData (title));
    output.getChildFile ("editor").createDirectory();
    // Written with LF line endings and no byte-order mark, so the header's bytes are the same on
    // every platform.
    ok &= output.getChildFile ("editor/TitleOutline.h").replaceWithText (header, false, false, "\n");

    // The preview composes the 1x versions: the scene, the halved glow and the first rise frame.
    if (argc > 3 && juce::String (argv[3]) == "--preview")
        writePreview (output.getChildFile ("artwork-preview.png"), scene1x, glow2x.halved(), rises.front().halved());

    return ok ? 0 : 1;
}
