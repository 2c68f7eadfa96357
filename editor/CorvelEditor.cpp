/*
 * Implements the editor. The Content child draws the backdrop art, bars, dividers, wordmark and
 * title at design size, and resized() scales it with a transform, so every position below is in
 * design coordinates. The constructor loads fonts and the wordmark from embedded data, builds and
 * wires the controls, cuts each knob's backdrop from the art, and restores the saved window scale
 * before setting ready. Each later resize restarts the SaveSize timer, which writes the scale once
 * the resizing stops. The destructor stops the timers, detaches the listeners, and closes menus
 * and message boxes before it drops the look-and-feel.
 */
#include "editor/CorvelEditor.h"

#include "editor/WindowSize.h"
#include "kit/Palette.h"
#include "processor/Parameters.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Both boxes sit in the bottom bar (y 544 to 600): freeze spans x 360 to 448, between the dividers
// at 346 and 459, and interval spans x 470 to 776, between the dividers at 459 and 786.
const juce::Rectangle<int> freezeBox{360, 558, 88, 28};
const juce::Rectangle<int> intervalBox{470, 558, 306, 28};

constexpr auto kApplicationName = "Nimbrel";
constexpr auto kTitle = "NIMBREL";
constexpr auto kSubtitle = "SHIMMER REVERB EFFECT";
constexpr int kTooltipDelayMs = 700;
// The window scale is clamped to 0.75 to 2.0 in setScale, and menus to 0.75 to 1.5 in resized, so
// menus stop growing before the window does.
constexpr float kMinWindowScale = 0.75f;
constexpr float kMaxWindowScale = 2.0f;
constexpr float kMaxMenuScale = 1.5f;
// Extra height the display's user area must have beyond the scaled design height in userAreaFits.
constexpr int kFitMarginHeight = 32;

/** The embedded data of a source file name, or null with size 0. */
const char* resourceFor (const char* fileName, int& size)
{
    // Cleared first so that on a miss the caller sees size 0 as well as null.
    size = 0;

    // A linear search over the embedded resources by original file name; the first match wins, and
    // it is fetched through its resource name.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (std::strcmp (BinaryData::originalFilenames[i], fileName) == 0)
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

    return nullptr;
}

juce::Typeface::Ptr typefaceFor (const char* fileName)
{
    int size = 0;

    // A missing or empty resource gives a null typeface rather than a font made from nothing.
    if (const auto* data = resourceFor (fileName, size); data != nullptr && size > 0)
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));

    return nullptr;
}

/** Sends the other state of a switch parameter to the host as one gesture. */
void toggleParameter (juce::RangedAudioParameter* parameter)
{
    // A parameter the state doesn't have is ignored.
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    // Values below 0.5 go to 1 and the rest to 0. The begin and end calls around the set let the
    // host record one gesture.
    parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

juce::String percentText (double value)
{
    // Rounds to a whole percent: 0.404 gives "40 %" and 0.996 gives "100 %".
    return juce::String (juce::roundToInt (value * 100.0)) + " %";
}
} // namespace

//==============================================================================
CorvelEditor::Content::Content (CorvelEditor& ownerEditor)
    : owner (ownerEditor)
{
}

CorvelEditor::Content::~Content() = default;

void CorvelEditor::Content::paint (juce::Graphics& g)
{
    const auto& colours = corvel::palette();

    // Drawn first because the bars, dividers, wordmark and text all go over the art.
    owner.art.draw (g, {0.0f, 0.0f});

    g.setColour (colours.bars);
    // A top bar 40 high and a bottom bar from y 544, 56 high.
    g.fillRect (0, 0, kDesignWidth, 40);
    g.fillRect (0, 544, kDesignWidth, 56);

    g.setColour (juce::Colours::white.withAlpha (0.16f));
    // Dividers between the meters and mix, freeze, interval and engage areas in the bottom bar.
    g.fillRect (346, 554, 1, 36);
    g.fillRect (459, 554, 1, 36);
    g.fillRect (786, 554, 1, 36);

    if (owner.wordmark.isValid())
    {
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The width keeps the image's aspect at a height of 10: a 400 by 50 image is drawn 80
        // wide.
        const auto width =
            static_cast<float> (owner.wordmark.getWidth()) * 10.0f / static_cast<float> (owner.wordmark.getHeight());
        g.drawImage (owner.wordmark, juce::Rectangle<float> (24.0f, 8.0f, width, 10.0f),
                     juce::RectanglePlacement::stretchToFit);
    }

    // The layout is rebuilt on every paint, so font changes and the wordmark's presence are always
    // reflected.
    for (const auto& item : layout().texts)
    {
        g.setColour (item.colour);
        g.setFont (item.font);
        g.drawText (item.text, item.area, item.justification, false);
    }
}

// Finds the largest title size that fits. It starts at 9.5 and steps down by 0.25 while the bold
// title, a space and the regular subtitle, plus the left margin of 24, run past x 234. The search
// stops at 7.5 even if the text still doesn't fit. For example, if the texts measure 215 at 9.5,
// then 239 exceeds 234 and 9.25 is tried next.
corvel::Layout CorvelEditor::Content::layout() const
{
    constexpr float kTracking = 0.1f;
    constexpr float kRightEdge = 234.0f;
    constexpr float kLeft = 24.0f;
    constexpr float kSmallestSize = 7.5f;

    const juce::String title (kTitle);
    const juce::String subtitle (kSubtitle);

    auto size = 9.5f;
    const auto width = [&] (float s)
    {
        return owner.fonts.get (true, s, kTracking).getStringWidthFloat (title + " ") +
               owner.fonts.get (false, s, kTracking).getStringWidthFloat (subtitle);
    };

    while (size > kSmallestSize && width (size) + kLeft > kRightEdge)
        size -= 0.25f;

    const auto bold = owner.fonts.get (true, size, kTracking);
    const auto regular = owner.fonts.get (false, size, kTracking);
    // The title width is rounded up and given one more pixel so the bold title isn't clipped. The
    // subtitle then starts one regular space after it.
    const auto titleWidth = std::ceil (bold.getStringWidthFloat (title)) + 1.0f;
    const auto x2 = titleWidth + kLeft + regular.getStringWidthFloat (" ");

    corvel::Layout result;
    result.texts.push_back ({title,
                             bold,
                             {kLeft, 21.0f, titleWidth, 14.0f},
                             juce::Justification::centredLeft,
                             corvel::palette().text,
                             false});
    result.texts.push_back ({subtitle,
                             regular,
                             {x2, 21.0f, kRightEdge - x2, 14.0f},
                             juce::Justification::centredLeft,
                             corvel::palette().textDim,
                             false});

    if (owner.wordmark.isValid())
    {
        // The same rectangle paint() gives the wordmark, so the layout's shapes match what is
        // drawn.
        const auto w =
            static_cast<float> (owner.wordmark.getWidth()) * 10.0f / static_cast<float> (owner.wordmark.getHeight());
        result.shapes.push_back ({{24.0f, 8.0f, w, 10.0f}, false});
    }

    return result;
}

//==============================================================================
CorvelEditor::SaveSize::~SaveSize()
{
    // Stopped here so the callback, which captures the editor, can't fire after destruction.
    stopTimer();
}

void CorvelEditor::SaveSize::timerCallback()
{
    // One-shot: the timer stops before the save, so a burst of restarts during a drag gives a
    // single save.
    stopTimer();

    if (callback)
        callback();
}

//==============================================================================
CorvelEditor::CorvelEditor (NMBLProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , content (*this)
    , glow (art)
    , rise (art)
    , logo (art, fonts, kSubtitle)
    , menuKey (fonts, "Menu", corvel::Icon::menu, {})
    , saveKey (fonts, "Save", corvel::Icon::save, {})
    , previousKey (fonts, "Previous preset", corvel::Icon::previous, {})
    , nextKey (fonts, "Next preset", corvel::Icon::next, {})
    , aKey (fonts, "A", corvel::Icon::none, "A")
    , bKey (fonts, "B", corvel::Icon::none, "B")
    , copyKey (fonts, "A>B", corvel::Icon::none, "A>B")
    , undoKey (fonts, "Undo", corvel::Icon::undo, {})
    , redoKey (fonts, "Redo", corvel::Icon::redo, {})
    , settingsKey (fonts, "Settings", corvel::Icon::settings, {})
    , helpKey (fonts, "Help", corvel::Icon::help, {})
    , presetField (fonts)
    , inMeter (fonts, "IN")
    , outMeter (fonts, "OUT")
    , engageKey (fonts)
    , freezeKey (kitFonts, finish, "Freeze", "FREEZE", corvel::palette().accent, true)
    , tooltips (this, kTooltipDelayMs)
    , updater (NIMBREL_PRODUCT_KEY, JucePlugin_VersionString, *this, nullptr)
{
    const auto& colours = corvel::palette();

    // The meters and the rise layer cover their own areas and let clicks fall through to what is
    // beneath.
    for (auto* meter : {&inMeter, &outMeter})
    {
        meter->setOpaque (true);
        meter->setInterceptsMouseClicks (false, false);
    }

    rise.setOpaque (true);
    rise.setInterceptsMouseClicks (false, false);

    // The controls hold references to the fonts, so they pick these up.
    fonts.regular = typefaceFor ("DMSans-Regular.ttf");
    fonts.bold = typefaceFor ("DMSans-Bold.ttf");
    // The kit controls share the same typefaces, so knobs and keys match the header text.
    kitFonts.regular = fonts.regular;
    kitFonts.bold = fonts.bold;

    {
        int size = 0;
        // If the image is absent, the wordmark stays invalid, and both paint() and layout() skip
        // it.
        if (const auto* data = resourceFor ("tollmere-wordmark-white.png", size); data != nullptr && size > 0)
            wordmark = juce::ImageCache::getFromMemory (data, size);
    }

    // Created after the typefaces are set, since it is given the fonts. Both the editor and the
    // tooltip window use it, which is why the destructor clears both.
    lookAndFeel = std::make_unique<corvel::LookAndFeel> (fonts);
    setLookAndFeel (lookAndFeel.get());
    tooltips.setLookAndFeel (lookAndFeel.get());

    addAndMakeVisible (content);
    content.setBounds (0, 0, kDesignWidth, kDesignHeight);
    content.setOpaque (true);

    content.addAndMakeVisible (logo);
    logo.setBounds (280, 44, 400, 104);
    content.addAndMakeVisible (glow);
    // The glow and rise components take their bounds from the art's own rectangles, rounded
    // outward.
    glow.setBounds (art.glow.rect.getSmallestIntegerContainer());
    content.addAndMakeVisible (rise);
    rise.setBounds (art.rise[0].rect.getSmallestIntegerContainer());

    using corvelkit::KnobSize;
    makeKnob (shimmerKnob, "shimmer", KnobSize::large, "Shimmer", 150.0f, {168, 318},
              "SHIMMER\nHow much of the reverb climbs by INTERVAL on every pass: 0 is a plain hall, 100 % climbs "
              "longest.");
    makeKnob (sizeKnob, "size", KnobSize::large, "Size", 150.0f, {792, 318},
              "SIZE\nThe hall's length and its pre-delay together: 1.2 to 12 seconds.");
    makeKnob (bloomKnob, "bloom", KnobSize::medium, "Bloom", 64.0f, {168, 484},
              "BLOOM\nEach new phrase fades into the reverb over up to 2 seconds. Off at 0.");
    makeKnob (toneKnob, "tone", KnobSize::medium, "Tone", 64.0f, {792, 484},
              "TONE\nDark to glassy: the reverb's high cut, 1 to 15 kHz, with its low cut moving the other way.");
    makeKnob (mixKnob, "mix", KnobSize::small, "Mix", 22.0f, {178, 572},
              "MIX\nThe shimmer against your dry signal. 0 to 100 %.");

    // All five knobs show their value as a percent; only the four larger ones get a detail text.
    for (auto* knob : {shimmerKnob.get(), sizeKnob.get(), bloomKnob.get(), toneKnob.get(), mixKnob.get()})
        knob->valueTextFunction = percentText;

    shimmerKnob->detailTextFunction = [] (double v) { return NMBLParams::shimmerName (static_cast<float> (v)); };
    sizeKnob->detailTextFunction = [] (double v) { return NMBLParams::sizeText (static_cast<float> (v)); };
    bloomKnob->detailTextFunction = [] (double v) { return NMBLParams::bloomText (static_cast<float> (v)); };
    toneKnob->detailTextFunction = [] (double v) { return NMBLParams::toneText (static_cast<float> (v)); };
    shimmerKnob->texts.minCaption = "HALL";
    shimmerKnob->texts.maxCaption = "CASCADE";
    sizeKnob->texts.minCaption = "SHORT";
    sizeKnob->texts.maxCaption = "LONG";

    intervalKeys = std::make_unique<nmblkit::ChoiceKeys> (kitFonts, finish, "Interval",
                                                          juce::StringArray{"OCTAVE", "FIFTH", "LOW"}, colours.accent);
    intervalKeys->optionTooltips = {"INTERVAL\nOctave: each pass climbs 12 semitones, the classic shimmer.",
                                    "INTERVAL\nFifth: each pass climbs 7 semitones.",
                                    "INTERVAL\nLow: each pass falls 12 semitones, a dark sub-shimmer."};
    intervalKeys->setTooltip ("INTERVAL\nHow far the shimmer moves on each pass round the reverb.");
    intervalKeys->setBounds (intervalBox);
    // The key's index goes through the parameter's own 0-to-1 conversion inside one gesture, then
    // refreshKeys redraws the key states.
    intervalKeys->onChange = [this] (int index)
    {
        if (auto* parameter = processor.apvts.getParameter ("interval"))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
            parameter->endChangeGesture();
        }
        refreshKeys();
    };
    intervalKeys->onRightClick = [this] { showLearnMenu ("interval"); };
    content.addAndMakeVisible (*intervalKeys);

    struct HeaderKey
    {
        corvel::DarkKey& key;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    };

    const HeaderKey headerKeys[] = {
        {menuKey, {240, 6, 28, 28}, "MENU\nPresets, reset to default, save and load preset files, check for updates."},
        {saveKey, {272, 6, 28, 28}, "SAVE\nSave these settings as a preset file."},
        {previousKey, {524, 6, 28, 28}, "PREVIOUS PRESET"},
        {nextKey, {556, 6, 28, 28}, "NEXT PRESET"},
        {aKey, {684, 6, 28, 28}, "A\nEdit settings A."},
        {bKey, {716, 6, 28, 28}, "B\nEdit settings B."},
        {copyKey, {748, 6, 44, 28}, "A>B\nOn A: copy A to B. On B: copy A over these settings."},
        {undoKey, {804, 6, 28, 28}, "UNDO\nCtrl+Z"},
        {redoKey, {836, 6, 28, 28}, "REDO\nCtrl+Shift+Z or Ctrl+Y"},
        {settingsKey, {876, 6, 28, 28}, "SETTINGS\nWindow size, MIDI, notices, about."},
        {helpKey, {908, 6, 28, 28}, "HELP\nOpens the manual."},
    };

    // Each click handler captures a reference to a member key, not to the local array, so it stays
    // valid after the constructor returns. It dispatches on the key's name.
    for (const auto& header : headerKeys)
    {
        content.addAndMakeVisible (header.key);
        header.key.onClick = [this, &key = header.key] { headerKeyClicked (key.getName()); };
    }

    // The bounds are set only once every key has been added to content.
    for (const auto& header : headerKeys)
        header.key.setBounds (header.bounds);

    presetField.setBounds (304, 6, 216, 28);
    content.addAndMakeVisible (presetField);
    presetField.onClick = [this] { showPresetMenu (false, presetField); };

    for (const auto& header : headerKeys)
        header.key.setTooltip (header.tooltip);

    presetField.setTooltip ("PRESET\nThe preset these settings came from. Click for the list.");

    content.addAndMakeVisible (inMeter);
    inMeter.setBounds (24, 544, 120, 56);
    content.addAndMakeVisible (outMeter);
    outMeter.setBounds (212, 544, 120, 56);

    content.addAndMakeVisible (engageKey);
    engageKey.setBounds (800, 552, 136, 40);
    engageKey.onClick = [this] { toggleEngage(); };
    engageKey.onRightClick = [this] { showLearnMenu ("bypass"); };
    engageKey.setTooltip ("ENGAGE\nThe effect on or off (the host's bypass).");

    bypassParam = processor.apvts.getParameter ("bypass");

    content.addAndMakeVisible (freezeKey);
    freezeKey.setBounds (freezeBox);
    freezeKey.onClick = [this]
    {
        toggleParameter (processor.apvts.getParameter ("freeze"));
        refreshKeys();
    };
    freezeKey.onRightClick = [this] { showLearnMenu ("freeze"); };
    freezeKey.setTooltip ("FREEZE\nThe reverb holds what it has and takes in nothing new, until you press it again.");

    // The editor listens to every parameter and to delivery; the destructor removes exactly the
    // same set.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
    processor.delivery.addListener (this);

    setWantsKeyboardFocus (true);

    // Cleared in the destructor so the learn manager never calls back into a destroyed editor.
    processor.midiLearn.onStateChange = [this] { learnStateChanged(); };

    setOpaque (true);
    setResizable (true, false);
    setResizeLimits (720, 450, 1920, 1200);
    // The fixed ratio makes the width alone determine the scale in resized().
    if (auto* boundsConstrainer = getConstrainer())
        boundsConstrainer->setFixedAspectRatio (static_cast<double> (kDesignWidth) / kDesignHeight);

    notices.panelColour = colours.panel;
    notices.textColour = colours.text;
    notices.accentColour = colours.text;
    notices.backgroundColour = colours.well;
    notices.repaint();
    addChildComponent (notices);

    // One shade per large or medium knob. The large shades sit 14 below their knob centres (332
    // against 318).
    art.shades = {
        {{168.0f, 332.0f}, 150.0f}, {{792.0f, 332.0f}, 150.0f}, {{168.0f, 484.0f}, 80.0f}, {{792.0f, 484.0f}, 80.0f}};

    // The knobs' windows are cut from the scene behind them, shades included.
    for (auto* knob : {shimmerKnob.get(), sizeKnob.get(), bloomKnob.get(), toneKnob.get()})
    {
        // The knob's square is its top-left plus its centre, less half the diameter. It is cropped
        // from the art at twice the design scale, and cachedScale 0 makes the painter rebuild its
        // cache from the new backdrop.
        const auto corner =
            knob->getPosition().toFloat() + knob->centre - juce::Point<float> (knob->diameter, knob->diameter) * 0.5f;
        const auto square = juce::Rectangle<float> (corner.x, corner.y, knob->diameter, knob->diameter);
        knob->painter.backdrop = art.crop (square.toNearestInt(), 2.0f);
        knob->painter.cachedScale = 0.0f;
    }

    refreshKeys();

    // The setSize call runs resized(), but ready is still false, so restoring the size schedules
    // no save.
    const auto scale = windowsize::load (kApplicationName);
    setSize (juce::roundToInt (kDesignWidth * scale), juce::roundToInt (kDesignHeight * scale));

    saveSize.callback = [this] { windowsize::save (kApplicationName, static_cast<float> (getWidth()) / kDesignWidth); };

    // Only from here on do resizes restart the save timer.
    ready = true;
    updateTimer();
}

CorvelEditor::~CorvelEditor()
{
    // The save timer stops first, so no pending save runs during teardown.
    saveSize.stopTimer();
    stopTimer();

    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
    processor.delivery.removeListener (this);

    processor.midiLearn.onStateChange = nullptr;

    // A learn still in progress is cancelled so it doesn't outlive the editor that started it.
    if (processor.midiLearn.getState() != MidiLearnManager::State::idle)
        processor.midiLearn.cancel();

    // Open menus and message boxes borrow the look-and-feel and point at this
    // editor: they must close before either goes.
    dismissMenus();

    // SafePointers are collected first and deleted in a second pass, because each deletion changes
    // the desktop's component list while the first loop is indexing it.
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> boxes;
    auto& desktop = juce::Desktop::getInstance();

    for (auto i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (&box->getLookAndFeel() == lookAndFeel.get())
                boxes.add (box);

    for (auto& box : boxes)
        delete box.getComponent(); // the modal manager notices and forgets it

    // Cleared last, once nothing that borrowed the look-and-feel remains open.
    tooltips.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void CorvelEditor::makeKnob (std::unique_ptr<nmblkit::ShimmerKnob>& knob, const char* parameterID,
                             corvelkit::KnobSize size, const juce::String& label, float diameter,
                             juce::Point<int> centre, const juce::String& tooltip)
{
    knob = std::make_unique<nmblkit::ShimmerKnob> (kitFonts, finish, size, label, corvel::palette().accent,
                                                   centre.toFloat(), diameter);
    knob->setTooltip (tooltip);
    knob->undoHistory = &processor.undoHistory;

    // Without the parameter, the knob is still shown but has no attachment, watch or default
    // value.
    if (auto* parameter = processor.apvts.getParameter (parameterID))
    {
        attachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*parameter, *knob, nullptr));
        knobWatches.push_back ({knob.get(), parameter});
        // Alt-double-click returns the knob to the parameter's default, converted from its
        // normalized form to the knob's range.
        knob->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                         juce::ModifierKeys::altModifier);
    }

    // The id is copied into a String so the handler doesn't keep the caller's pointer.
    knob->onRightClick = [this, id = juce::String (parameterID)] { showLearnMenu (id); };
    content.addAndMakeVisible (*knob);
}

// Content, scaled to fill the opaque editor, paints everything.
void CorvelEditor::paint (juce::Graphics&) {}

//==============================================================================
void CorvelEditor::resized()
{
    const auto scale = static_cast<float> (getWidth()) / kDesignWidth;

    content.setTransform (juce::AffineTransform::scale (scale));
    notices.setBounds (getLocalBounds());

    if (lookAndFeel != nullptr)
        lookAndFeel->menuScale = scale < kMinWindowScale ? kMinWindowScale : std::min (scale, kMaxMenuScale);

    // Each resize after construction restarts the delay, so the save happens once resizing stops.
    if (ready)
        saveSize.startTimer (kSaveDelayMs);

    updateTimer();
}

void CorvelEditor::setScale (float scale)
{
    // Clamped to 0.75 to 2.0: 2.5 gives 2.0 and 0.5 gives 0.75. The height follows the same scale,
    // keeping the design's aspect.
    const auto limited = scale < kMinWindowScale ? kMinWindowScale : std::min (scale, kMaxWindowScale);
    setSize (juce::roundToInt (kDesignWidth * limited), juce::roundToInt (kDesignHeight * limited));
}

bool CorvelEditor::sizeFits (float scale) const
{
    // While the editor is hidden, a 1 by 1 area at the origin picks the display. The primary
    // display is the fallback, and with no display at all any size is allowed.
    const auto area = isShowing() ? getScreenBounds() : juce::Rectangle<int> (0, 0, 1, 1);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (area);

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return true;

    return userAreaFits (display->userArea, scale);
}

bool CorvelEditor::userAreaFits (juce::Rectangle<int> userArea, float scale)
{
    // Both axes must fit: the width must cover the scaled design width, and the height must cover
    // the scaled design height plus the margin.
    return static_cast<float> (userArea.getWidth()) >= kDesignWidth * scale &&
           static_cast<float> (userArea.getHeight()) >= kDesignHeight * scale + kFitMarginHeight;
}
