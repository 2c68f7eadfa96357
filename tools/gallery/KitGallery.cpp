/*
 * Writes pictures of the corvelkit keys, segmented selectors and knobs in the six finishes named
 * in finishNames and in chosen states, each at scale 2 with a "kit-" prefix. A Writer holds the
 * folder and the list of files written. Each write puts the control on a dark Stage, snapshots it
 * and detaches it again, so the same control can be changed and shot again. Hover, press and focus
 * on a knob come from KnobInState, which repaints the knob's painter with a given state.
 */
#include "tools/gallery/Gallery.h"

#include "kit/Key.h"
#include "kit/KitInks.h"
#include "kit/Knob.h"
#include "kit/Segmented.h"

#include <memory>

namespace
{
using namespace corvelkit;

const juce::Colour accent{0xff9fe6ff};
// Every kit picture is written at this single scale, so each name yields one file.
constexpr float kScale = 2.0f;
constexpr int kMargin = 10;

// Indexed by the same integer that is cast to Finish in the loops over 0 to 5, so a name is only
// correct if this order matches Finish's values.
const char* const finishNames[]{"graphite", "flat", "smoke", "glass", "pearl", "glassPearl"};

// Each file is loaded on its own; a missing or empty file gives a null typeface pointer instead of
// stopping the gallery.
KitFonts loadFonts()
{
    const auto load = [] (const char* name) -> juce::Typeface::Ptr
    {
        juce::MemoryBlock data;

        if (!gallery::resourcesDir().getChildFile (name).loadFileAsData (data) || data.isEmpty())
            return {};

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };

    return {load ("DMSans-Regular.ttf"), load ("DMSans-Bold.ttf")};
}

/** A dark panel around one control, as the control sits in the editor. */
struct Stage : juce::Component
{
    // Adopts the control, offsets it by kMargin, and grows to fit it with 10 units on each side.
    explicit Stage (juce::Component& control)
    {
        addAndMakeVisible (control);
        control.setTopLeftPosition (kMargin, kMargin);
        setSize (control.getWidth() + 2 * kMargin, control.getHeight() + 2 * kMargin);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff121214)); }
};

/** A knob drawn with an explicit state: hover, press and focus come from the
    mouse and keyboard, which a headless snapshot does not have. */
struct KnobInState : juce::Component
{
    // Takes the knob's bounds so the picture has the same size the knob would. The knob is held by
    // reference and must outlive this view.
    KnobInState (Knob& source, const State& shown)
        : knob (source)
        , state (shown)
    {
        setBounds (knob.getBounds());
    }

    // Draws the dial at the knob's current proportion but with the given state, then lays out the
    // texts with that same state. The value text comes from valueTextFunction when it is set, so
    // 0.65 shows as "65 %".
    void paint (juce::Graphics& g) override
    {
        knob.painter.draw (g, knob.centre, knob.diameter, (float) knob.valueToProportionOfLength (knob.getValue()),
                           state);

        auto texts = knob.texts;
        texts.value = knob.valueTextFunction ? knob.valueTextFunction (knob.getValue()) : texts.value;

        for (const auto& item : knobLayout (*knob.fonts, knob.painter.finish, knob.size, knob.centre, knob.diameter,
                                            texts, state, knob.painter.accent, knob.painter.insideInk())
                                    .texts)
            item.draw (g);
    }

    Knob& knob;
    State state;
};

struct Writer
{
    juce::File dir;
    juce::Array<juce::File> written;

    void write (juce::Component& control, const juce::String& name)
    {
        Stage stage (control);
        const auto file = gallery::writeSnapshot (stage, dir, "kit-" + name, kScale);

        if (file != juce::File())
            written.add (file);

        // The control is unparented again after each shot, which lets writeSelectors shoot one
        // selector three times in a row.
        stage.removeChildComponent (&control);
    }
};

void writeKeys (Writer& out, const KitFonts& fonts)
{
    for (int f = 0; f <= 5; ++f)
    {
        const juce::String prefix = juce::String ("key-") + finishNames[f] + "-";

        struct Look
        {
            const char* name;
            bool on;
            juce::Button::ButtonState buttonState;
            bool enabled;
        };
        const Look looks[]{
            {"off", false, juce::Button::buttonNormal, true},
            {"on", true, juce::Button::buttonNormal, true},
            {"hover", false, juce::Button::buttonOver, true},
            {"pressed", false, juce::Button::buttonDown, true},
            {"disabled-off", false, juce::Button::buttonNormal, false},
            {"disabled-on", true, juce::Button::buttonNormal, false},
        };

        for (const auto& look : looks)
        {
            // A new key for each look, so toggle, enabled and button state never leak between
            // pictures.
            Key key{fonts, static_cast<Finish> (f), "FREEZE", accent, Icon::none, true};
            key.setSize (88, 28);
            key.setToggleState (look.on, juce::dontSendNotification);
            key.setEnabled (look.enabled);
            key.setState (look.buttonState);
            out.write (key, prefix + look.name);
        }
    }

    Key iconOnly{fonts, Finish::pearl, {}, accent, Icon::snowflake, false};
    iconOnly.setSize (40, 28);
    out.write (iconOnly, "key-pearl-icon");

    Key tall{fonts, Finish::pearl, "Hold", accent, Icon::snowflake, false};
    tall.setSize (64, 52);
    tall.setToggleState (true, juce::dontSendNotification);
    out.write (tall, "key-pearl-tall-icon-caption-on");

    Key beside{fonts, Finish::graphite, "Sine", accent, Icon::sine, true};
    beside.setSize (110, 28);
    out.write (beside, "key-graphite-lamp-icon-caption");

    Key twoLines{fonts, Finish::smoke, "Tap\nTempo", accent, Icon::none, false};
    twoLines.setSize (72, 36);
    out.write (twoLines, "key-smoke-two-lines");

    // Every icon of the kit on one strip of small keys.
    struct IconStrip : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // Icons 0 to 14, each in a 30-unit cell as a 28 by 26 button inset by 1. Fifteen cells
            // at 30 units give the strip's width of 450.
            for (int i = 0; i < 15; ++i)
                Draw::button (g, {}, Finish::flat, {(float) i * 30.0f + 1.0f, 1.0f, 28.0f, 26.0f}, {}, false, {},
                              accent, static_cast<Icon> (i), false);
        }
    } strip;
    strip.setSize (450, 28);
    out.write (strip, "icons-all");
}

void writeSelectors (Writer& out, const KitFonts& fonts)
{
    const juce::StringArray intervals{"OCTAVE", "FIFTH", "LOW"};

    for (int f = 0; f <= 5; ++f)
    {
        const juce::String prefix = juce::String ("segmented-") + finishNames[f] + "-";

        // One selector per finish, shot three times. Each shot keeps the earlier changes, so the
        // disabled picture still shows the second segment selected.
        Segmented selector{fonts, static_cast<Finish> (f), intervals, accent};
        selector.setSize (306, 28);
        out.write (selector, prefix + "first");

        selector.selected = 1;
        selector.hovered = 2;
        out.write (selector, prefix + "second-hover-third");

        selector.hovered = -1;
        selector.setEnabled (false);
        out.write (selector, prefix + "disabled");
    }

    // Four labels paired one to one with the four icons below.
    Segmented waves{fonts, Finish::pearl, {"SINE", "TRI", "SQUARE", "RAMP"}, accent};
    waves.icons = {Icon::sine, Icon::triangleWave, Icon::squareWave, Icon::ramp};
    waves.selected = 2;
    waves.setSize (200, 28);
    out.write (waves, "segmented-pearl-icons");
}

// Bounds come from boundsFor around a centre at (200, 200). The centre is then moved into local
// coordinates by subtracting the bounds' top-left, so bounds starting at (100, 90) give a centre
// of (100, 110). The range is 0 to 1, and the value text reads 0.4 as "40 %".
std::unique_ptr<Knob> makeKnob (const KitFonts& fonts, Finish finish, KnobSize size, float diameter,
                                const juce::String& label)
{
    auto knob = std::make_unique<Knob> (fonts, finish, size, label, accent);
    const juce::Point<float> centre{200.0f, 200.0f};
    knob->diameter = diameter;
    knob->setBounds (Knob::boundsFor (size, centre, diameter));
    knob->centre = centre - knob->getPosition().toFloat();
    knob->setRange (0.0, 1.0);
    knob->valueTextFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    return knob;
}

void writeKnobs (Writer& out, const KitFonts& fonts)
{
    // The same large knob is reused for every large-pearl shot, each one changing it in turn.
    auto large = makeKnob (fonts, Finish::pearl, KnobSize::large, 150.0f, "Shimmer");
    large->texts.detail = "Halo";

    for (const auto value : {0.0, 0.4, 1.0})
    {
        large->setValue (value, juce::dontSendNotification);
        out.write (*large, "knob-pearl-large-" + juce::String (juce::roundToInt (value * 100.0)));
    }

    // The state shots below draw from this value through KnobInState.
    large->setValue (0.65, juce::dontSendNotification);

    struct Look
    {
        const char* name;
        State state;
    };
    const Look looks[]{
        {"hover", {true, false, false, false, false}},
        {"pressed", {true, true, false, false, false}},
        {"focus", {false, false, false, true, false}},
    };

    for (const auto& look : looks)
    {
        KnobInState view{*large, look.state};
        out.write (view, juce::String ("knob-pearl-large-") + look.name);
    }

    // Armed is cleared straight after its shot so the disabled picture is not also armed.
    large->armed = true;
    out.write (*large, "knob-pearl-large-armed");
    large->armed = false;

    large->setEnabled (false);
    out.write (*large, "knob-pearl-large-disabled");

    auto medium = makeKnob (fonts, Finish::pearl, KnobSize::medium, 64.0f, "Bloom");
    medium->setValue (0.3, juce::dontSendNotification);
    medium->texts.minCaption = "Off";
    medium->texts.maxCaption = "2 s";
    out.write (*medium, "knob-pearl-medium");

    auto small = makeKnob (fonts, Finish::pearl, KnobSize::small, 22.0f, "Mix");
    small->setValue (0.4, juce::dontSendNotification);
    out.write (*small, "knob-pearl-small");

    for (int f = 0; f <= 5; ++f)
    {
        // A fresh large knob for each finish, all at the same value and detail text.
        auto knob = makeKnob (fonts, static_cast<Finish> (f), KnobSize::large, 150.0f, "Size");
        knob->setValue (0.6, juce::dontSendNotification);
        knob->texts.detail = "Cathedral";
        out.write (*knob, juce::String ("knob-") + finishNames[f] + "-large");
    }

    // Glass over a light scene turns its inside ink dark.
    auto glass = makeKnob (fonts, Finish::glass, KnobSize::large, 150.0f, "Tone");
    glass->setValue (0.55, juce::dontSendNotification);
    // A 300 by 300 gradient image becomes the glass painter's backdrop, and cachedScale is set to
    // zero at the same time.
    juce::Image scene (juce::Image::RGB, 300, 300, true);
    {
        juce::Graphics g (scene);
        g.setGradientFill ({juce::Colour (0xfff3e6c8), 0.0f, 0.0f, juce::Colour (0xffbfd8f0), 300.0f, 300.0f, false});
        g.fillAll();
    }
    glass->painter.backdrop = scene;
    glass->painter.cachedScale = 0.0f;
    out.write (*glass, "knob-glass-large-light-backdrop");
}
} // namespace

// Loads the fonts once and writes keys, selectors and knobs, in that order, into one Writer.
juce::Array<juce::File> writeKitGallery (juce::File dir)
{
    const auto fonts = loadFonts();
    Writer out{dir, {}};

    writeKeys (out, fonts);
    writeSelectors (out, fonts);
    writeKnobs (out, fonts);

    return out.written;
}
