#pragma once

#include "update/UpdateChecker.h"

namespace tollmere::update
{

/** The card: dims the parent and shows the state's texts and buttons. */
class UpdateChecker::Overlay final : public juce::Component
{
public:
    /** The progress bar; a negative fraction draws the moving pattern. */
    class Bar final : public juce::Component,
                      private juce::Timer
    {
    public:
        Bar();
        ~Bar() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        /** The bar's text: the rounded percentage, empty when unknown. */
        juce::String text() const;

        double progress = 0.0;
        double barValue = 0.0;
        juce::ProgressBar progressBar { barValue };

        using juce::Timer::isTimerRunning;

    private:
        void timerCallback() override;
    };

    /** The four texts of a state; all empty for state 0 or an unknown state. */
    struct Texts
    {
        juce::String title, body, primary, secondary;
    };

    static Texts textsFor (const UpdateChecker&);

    explicit Overlay (UpdateChecker& owner);
    ~Overlay() override;

    /** Shows the checker's current state. */
    void configure();

    /** Updates the bar and its text from the checker. */
    void refreshProgress();

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    UpdateChecker& checker;
    juce::Label title;
    juce::Label body;
    juce::Label progressText;
    juce::TextEditor notes;
    Bar bar;
    juce::TextButton primary;
    juce::TextButton secondary;
    juce::Rectangle<int> card;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

} // namespace tollmere::update
