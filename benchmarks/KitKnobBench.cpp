// A knob repaints on every value change, hover and press, so a paint must
// stay cheap: the static layers are cached at the device scale. These measure
// one repaint of the editor's large pearl knob at scale 2 from the cache, the
// same paint when the cache is rebuilt (a scale change or a new backdrop), and
// the text layout that every paint computes.

#include "kit/KnobLayout.h"
#include "kit/KnobPainter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace corvelkit;

const juce::Colour accent{0xff9fe6ff};
constexpr float kScale = 2.0f;
constexpr float kDiameter = 150.0f;

void paintKnob (benchmark::State& state, bool rebuild)
{
    KnobPainter painter{Finish::pearl, KnobSize::large, accent};
    juce::Image image (juce::Image::ARGB, 460, 460, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (kScale));
    auto proportion = 0.0f;

    for (auto _ : state)
    {
        if (rebuild)
            painter.cachedScale = 0.0f;

        painter.draw (g, {115.0f, 115.0f}, kDiameter, proportion, {});
        proportion = proportion > 1.0f ? 0.0f : proportion + 0.01f;
    }
}

void cachedPaint (benchmark::State& state)
{
    paintKnob (state, false);
}

void rebuiltPaint (benchmark::State& state)
{
    paintKnob (state, true);
}

void layout (benchmark::State& state)
{
    const KitFonts fonts;
    const KnobTexts texts{"Shimmer", "40 %", "Halo", {}, {}};

    for (auto _ : state)
        benchmark::DoNotOptimize (knobLayout (fonts, Finish::pearl, KnobSize::large, {115.0f, 103.0f}, kDiameter, texts,
                                              {}, accent, juce::Colour (0xff1d1f24)));
}
} // namespace

BENCHMARK (cachedPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (rebuiltPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (layout)->Unit (benchmark::kMicrosecond);
