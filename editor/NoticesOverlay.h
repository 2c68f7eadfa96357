#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The copyright notices of the software and fonts the plug-in is built
    from, shown on a card over the dimmed editor. */
namespace tolmnotices
{
/** A veil over its parent with a card that holds a read-only scrolling view
    of the embedded notices text and a "Close" button. The view and the button
    live only while the overlay is open. */
class Overlay : public juce::Component
{
public:
    Overlay();
    ~Overlay() override;

    /** Shows the overlay and takes the keyboard focus; builds the view and the
        button when they do not exist. */
    void open();

    /** Hides the overlay; the view and the button are freed shortly after,
        unless it has been opened again by then. */
    void dismiss();

    /** The card for an overlay of the given bounds: centred, at most 720 × 560
        and at least 200 × 160. */
    static juce::Rectangle<int> cardFor (juce::Rectangle<int> overlayBounds);

    std::unique_ptr<juce::TextEditor> textView;
    std::unique_ptr<juce::TextButton> closeButton;
    juce::Colour panelColour{0xff1c1e22};
    juce::Colour textColour{0xffe8e8e8};
    juce::Colour accentColour{0xff3a78f2};
    juce::Colour backgroundColour{0xff121417};

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/** Adds "Third-party notices…" to a menu; choosing it opens the overlay, if
    the overlay still exists by then. The item has JUCE's ID for an item with
    its own action, −1, so a menu's result callback can ignore it. */
void addMenuItem (juce::PopupMenu& menu, Overlay& overlay);
} // namespace tolmnotices
