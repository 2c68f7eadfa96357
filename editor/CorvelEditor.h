#pragma once

#include "editor/HostKeys.h"
#include "editor/MotionViews.h"
#include "editor/NoticesOverlay.h"
#include "editor/ProductControls.h"
#include "editor/SceneArt.h"
#include "kit/DarkKey.h"
#include "kit/EngageKey.h"
#include "kit/Fonts.h"
#include "kit/KitFonts.h"
#include "kit/KitStyle.h"
#include "kit/Layout.h"
#include "kit/LedMeter.h"
#include "kit/LookAndFeel.h"
#include "kit/PresetField.h"
#include "processor/PluginProcessor.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

/** The plug-in's window. Every control stands on one fixed design surface of
    960 × 600 units; the window's size only changes the scale it is drawn at. */
class CorvelEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::AudioProcessorParameter::Listener,
                     private nmbl::EditDelivery::Listener
{
public:
    /** The design surface: the scene, the header and footer bars and the title line. */
    class Content : public juce::Component
    {
    public:
        explicit Content (CorvelEditor& ownerEditor);
        ~Content() override;

        void paint (juce::Graphics& g) override;

        /** The header's title, subtitle and wordmark as placed now. */
        corvel::Layout layout() const;

        CorvelEditor& owner;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    /** Saves the window scale once, a while after the last resize of a burst. */
    class SaveSize : public juce::Timer
    {
    public:
        SaveSize() = default;
        ~SaveSize() override;

        void timerCallback() override;

        std::function<void()> callback;
    };

    /** One placed text of the window, in design units. */
    struct PlacedText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> area;
        juce::Justification justification{juce::Justification::centred};
        juce::Colour colour;
        bool flag = false;
        juce::Rectangle<float> ink;
        juce::String source;
        juce::Rectangle<float> owner;
    };

    /** One placed shape of the window, in design units. */
    struct PlacedShape
    {
        juce::Rectangle<float> area;
        bool flag = false;
        juce::String source;
    };

    /** A file chooser request: what the dialog would be opened with. */
    struct ChooserRequest
    {
        juce::String title;
        int flags = 0;
        juce::String patterns;
        juce::File initialFile;
    };

    static constexpr corvelkit::Finish finish = corvelkit::Finish::pearl;
    static constexpr int kDesignWidth = 960;
    static constexpr int kDesignHeight = 600;
    static constexpr int kSaveDelayMs = 500;

    explicit CorvelEditor (NMBLProcessor& processorToEdit);
    ~CorvelEditor() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void valuesDelivered (std::uint32_t indices) override;

    // Window scale
    void setScale (float scale);
    bool sizeFits (float scale) const;

    /** Whether a display's user area holds the window at a scale, with room to spare for a title bar. */
    static bool userAreaFits (juce::Rectangle<int> userArea, float scale);

    // Animation and refresh
    void updateTimer();
    void refreshAll();
    void refreshKeys();

    /** One tick of the animation timer at a time on the hi-res millisecond clock. */
    void tick (double nowMs);

    // Inspection
    std::vector<nmblkit::ShimmerKnob*> knobs() const;
    nmblkit::ShimmerKnob* knobFor (const juce::String& parameterID) const;
    std::vector<juce::Component*> controls() const;
    corvel::DarkKey* keyNamed (const juce::String& name) const;
    juce::String presetName() const;
    void toggleEngage();
    void setRate (int rateHz);
    void pinMotion (float glowLevel, float riseLevelToShow, int frame, float logoLevel);
    void textLayout (std::vector<PlacedText>& texts, std::vector<PlacedShape>& shapes) const;

    // Header actions and the preset menu
    void headerKeyClicked (const juce::String& keyName);
    void showPresetMenu (bool withActions, juce::Component& anchor);
    juce::PopupMenu::Options menuOptions (juce::Component& anchor);
    juce::PopupMenu buildMainMenu (bool withActions);
    void chooseMainItem (int itemID);
    void stepPreset (int delta);

    // Preset files
    void launchSaveChooser();
    void launchLoadChooser();
    void launchChooser (const ChooserRequest& request, std::function<void (const juce::File&)> onChosen);
    bool savePresetFile (juce::File file);
    bool loadPresetFile (juce::File file);
    void showMessage (const juce::String& title, const juce::String& message);

    // Settings menu
    void showSettingsMenu();
    juce::PopupMenu buildSettingsMenu();
    void chooseSettingsItem (int itemID);
    void showAbout();

    // MIDI learn
    void showLearnMenu (const juce::String& parameterID);
    juce::PopupMenu learnMenuFor (const juce::String& parameterID) const;
    void learnChosen (const juce::String& parameterID, int itemID);
    void learnStateChanged();
    void cancelLearn();

    NMBLProcessor& processor;
    corvel::Fonts fonts;
    corvelkit::KitFonts kitFonts;
    std::unique_ptr<corvel::LookAndFeel> lookAndFeel;
    SceneArt art;
    juce::Image wordmark;
    Content content;
    motion::SpriteView glow;
    motion::RiseView rise;
    motion::LogoView logo;
    std::unique_ptr<nmblkit::ShimmerKnob> shimmerKnob, sizeKnob, bloomKnob, toneKnob, mixKnob;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> attachments;
    std::unique_ptr<nmblkit::ChoiceKeys> intervalKeys;
    corvel::DarkKey menuKey, saveKey, previousKey, nextKey, aKey, bKey, copyKey, undoKey, redoKey, settingsKey, helpKey;
    corvel::PresetField presetField;
    corvel::LedMeter inMeter, outMeter;
    corvel::EngageKey engageKey;
    nmblkit::FootKey freezeKey;
    juce::TooltipWindow tooltips;
    juce::RangedAudioParameter* bypassParam = nullptr;
    std::atomic<bool> parametersChanged{true};
    juce::String learnTarget;
    float outEnvelope = 0.0f;
    float wetEnvelope = 0.0f;
    float feedbackEnvelope = 0.0f;
    float riseLevel = 0.0f;
    double risePhase = 0.0;
    int tickCount = 0;
    std::array<float, 4> meterPeaks{};
    double meterSeconds = 0.0;
    double quietSeconds = 0.0;
    double lastTickMs = 0.0;
    bool idle = false;
    bool motionPinned = false;
    SaveSize saveSize;
    bool ready = false;
    tolmnotices::Overlay notices;
    tollmere::update::UpdateChecker updater;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Array<juce::File> userPresetFiles;
    bool interactive = true;
    ChooserRequest lastChooserRequest;
    int chooserCount = 0;
    juce::String lastMessage;

    /** Opens a file chooser that launchChooser made and reports the chosen file, empty
        when cancelled, to onResult; the system's dialog when empty. Tests put their own here. */
    std::function<void (juce::FileChooser&, int flags, std::function<void (const juce::File&)> onResult)>
        chooserLauncher;

    /** Hands the manual's address or the presets folder to the system. */
    tollmere::update::SystemOpener openExternal = tollmere::update::openWithSystem;

    /** Keys that no component uses go on to the host's window. */
    HostKeys hostKeys{*this, HostKeys::sitsInHostWindow (processor.wrapperType)};

private:
    /** Shows one of the editor's menus. Its answer reaches onResult only while
        the editor lives, and the editor closes the menu when it closes itself. */
    void showMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

    /** Closes every menu still open that this editor or one of its components
        opened, submenus included. */
    void dismissMenus();

    /** Saves to a file the save chooser returned, asking first when the preset
        extension would make the save replace a file the dialog never showed. */
    void saveChosenFile (const juce::File& chosen);

    void makeKnob (std::unique_ptr<nmblkit::ShimmerKnob>& knob, const char* parameterID, corvelkit::KnobSize size,
                   const juce::String& label, float diameter, juce::Point<int> centre, const juce::String& tooltip);

    /** A knob's parameter and its value when the tick last repainted the knob for it. */
    struct KnobWatch
    {
        nmblkit::ShimmerKnob* knob = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        float repaintedFor = std::numeric_limits<float>::quiet_NaN(); // never equal: the first look repaints
    };

    std::vector<KnobWatch> knobWatches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvelEditor)
};
