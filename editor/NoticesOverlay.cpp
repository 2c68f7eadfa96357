/*
 * Shows the embedded notices text on a card over a dimmed veil that covers the overlay's parent.
 * open builds the text view and Close button on first use and takes the keyboard focus. Escape,
 * the button, or a click on the veil outside the card all end in dismiss, which hides the overlay
 * at once and frees the two children on a later message-loop turn. cardFor is the one geometry
 * rule shared by painting, layout and hit-testing.
 */
#include "editor/NoticesOverlay.h"

#include <TolmNoticesData.h>

namespace tolmnotices
{
namespace
{
constexpr auto kNoticesFileName = "THIRD-PARTY-NOTICES.txt";

// The notices as UTF-8 over exactly the resource's size; empty when the first
// resource is some other file or has no data.
juce::String noticesText()
{
    // The text is used only when the first resource is the notices file; any other layout of the
    // resource list yields an empty view.
    if (TolmNoticesData::namedResourceListSize < 1 ||
        juce::String (TolmNoticesData::originalFilenames[0]) != kNoticesFileName)
        return {};

    auto size = 0;
    const auto* data = TolmNoticesData::getNamedResource (TolmNoticesData::namedResourceList[0], size);

    if (data == nullptr || size <= 0)
        return {};

    // The length comes from the resource size, so the data need not end in a null byte.
    return juce::String::fromUTF8 (data, size);
}
} // namespace

Overlay::Overlay()
{
    // The overlay itself takes the focus, so Escape reaches keyPressed.
    setWantsKeyboardFocus (true);
    // Clicks on the veil stop here instead of reaching the editor underneath.
    setInterceptsMouseClicks (true, true);
}

Overlay::~Overlay()
{
    closeButton.reset();
    textView.reset();
}

juce::Rectangle<int> Overlay::cardFor (juce::Rectangle<int> overlayBounds)
{
    const auto w = overlayBounds.getWidth();
    const auto h = overlayBounds.getHeight();
    // Clamped, then shrunk by a 20 px margin on each side: a 1000 × 700 overlay gets a 720 × 560
    // card at (140, 70).
    const auto cardWidth = juce::jlimit (240, 760, w) - 40;
    const auto cardHeight = juce::jlimit (200, 600, h) - 40;

    // Integer halves truncate toward zero, so an overhanging card stays centred.
    return {overlayBounds.getX() + (w - cardWidth) / 2, overlayBounds.getY() + (h - cardHeight) / 2, cardWidth,
            cardHeight};
}

void Overlay::open()
{
    // A text view left from an earlier opening is reused, along with its scroll position.
    if (textView == nullptr)
    {
        // A null password character, so the text is shown as it is.
        textView = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
        textView->setMultiLine (true, false); // long lines scroll sideways
        textView->setReadOnly (true);
        textView->setCaretVisible (false);
        textView->setScrollbarsShown (true);
        textView->setColour (juce::TextEditor::backgroundColourId, backgroundColour);
        textView->setColour (juce::TextEditor::textColourId, textColour);
        textView->setColour (juce::TextEditor::outlineColourId, textColour.withAlpha (0.2f));
        textView->setColour (juce::TextEditor::focusedOutlineColourId, textColour.withAlpha (0.2f));
        textView->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        // Sent without a change notification; the view is read-only and nothing listens to it.
        textView->setText (noticesText(), false);
        textView->moveCaretToTop (false);
        addAndMakeVisible (*textView);

        closeButton = std::make_unique<juce::TextButton> ("Close");
        closeButton->setColour (juce::TextButton::buttonColourId, accentColour);
        closeButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        closeButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        closeButton->onClick = [this] { dismiss(); };
        addAndMakeVisible (*closeButton);
    }

    // Lays out the new children now, because the overlay's bounds may not change and resized would
    // not run on its own.
    resized();
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void Overlay::dismiss()
{
    setVisible (false);

    // Deferred, because dismiss runs from the close button's own click.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<Overlay> (this)]
        {
            // If the overlay was deleted or reopened before this ran, the children are left alone.
            if (safe == nullptr || safe->isVisible())
                return;

            safe->textView.reset();
            safe->closeButton.reset();
        });
}

void Overlay::mouseDown (const juce::MouseEvent& event)
{
    // Only a click on the veil outside the card closes it; clicks on the card that miss its
    // children do nothing.
    if (!cardFor (getLocalBounds()).contains (event.getPosition()))
        dismiss();
}

void Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto card = cardFor (getLocalBounds());
    g.setColour (panelColour);
    g.fillRoundedRectangle (card.toFloat(), 8.0f);

    g.setColour (textColour);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    // The title sits in a strip at most 40 px tall along the card's top, inset 16 px at both
    // sides.
    g.drawText ("Third-party notices",
                juce::Rectangle<int> (card.getX() + 16, card.getY(), juce::jmax (0, card.getWidth() - 32),
                                      juce::jmin (40, card.getHeight())),
                juce::Justification::centredLeft, true);
}

bool Overlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they travel on to the parent components.
    if (!key.isKeyCode (juce::KeyPress::escapeKey))
        return false;

    dismiss();
    return true;
}

void Overlay::resized()
{
    // Before the first open the children do not exist yet.
    if (textView == nullptr || closeButton == nullptr)
        return;

    const auto card = cardFor (getLocalBounds());
    // Bottom-right corner, 16 px from the right and 18 px from the bottom edge.
    closeButton->setBounds (card.getRight() - 112, card.getBottom() - 46, 96, 28);
    // Starts under the 44 px title strip and leaves 56 px at the bottom for the button; the
    // smallest card, 200 × 160, leaves the text 168 × 60.
    textView->setBounds (card.getX() + 16, card.getY() + 44, card.getWidth() - 32, card.getHeight() - 100);
}

void addMenuItem (juce::PopupMenu& menu, Overlay& overlay)
{
    // Built from UTF-8 bytes so the non-ASCII last character does not depend on the source file's
    // encoding.
    menu.addItem (juce::String::fromUTF8 ("Third-party notices\xe2\x80\xa6"),
                  [safe = juce::Component::SafePointer<Overlay> (&overlay)]
                  {
                      if (safe != nullptr)
                          safe->open();
                  });
}
} // namespace tolmnotices
