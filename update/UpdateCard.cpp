/*
 * Draws and drives the update card that covers the editor: a dimmed backdrop with a centred card
 * whose title, body, release notes, progress bar and two buttons all follow the UpdateChecker's
 * state. configure asks textsFor for the strings of the current state, shows only the pieces that
 * have text, refreshes the progress line and lays the card out again. resized sizes the card by
 * measuring the wrapped labels. Button clicks and Escape go straight back to the checker, which
 * owns all state. Bar draws a progress bar and animates itself on a timer while its progress is
 * negative (unknown).
 */
#include "update/UpdateCard.h"

namespace tollmere::update
{

namespace
{
    // A single horizontal ellipsis character, appended to titles of states that are still in
    // progress.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
}

//==============================================================================
UpdateChecker::Overlay::Bar::Bar()
{
    // The hidden ProgressBar is never drawn by itself; it is handed to the look-and-feel in paint,
    // and resized keeps its bounds equal to the Bar's.
    addChildComponent (progressBar);
}

UpdateChecker::Overlay::Bar::~Bar()
{
    stopTimer();
}

juce::String UpdateChecker::Overlay::Bar::text() const
{
    // Shows a whole percentage, e.g. 0.427 gives "43%"; a negative progress means unknown and gets
    // no text.
    return progress >= 0.0 ? juce::String (juce::roundToInt (progress * 100.0)) + "%" : juce::String();
}

void UpdateChecker::Overlay::Bar::paint (juce::Graphics& g)
{
    // The timer starts from paint, so an unknown-progress bar starts animating again each time it
    // becomes visible after being hidden.
    if (progress < 0.0 && isShowing() && ! isTimerRunning())
        startTimerHz (30);

    getLookAndFeel().drawProgressBar (g, progressBar, getWidth(), getHeight(), progress, text());
}

void UpdateChecker::Overlay::Bar::resized()
{
    progressBar.setBounds (getLocalBounds());
}

void UpdateChecker::Overlay::Bar::timerCallback()
{
    // Stops once progress is known or the bar is hidden, but still repaints once more so the last
    // frame matches the current progress.
    if (progress >= 0.0 || ! isShowing())
        stopTimer();

    repaint();
}

//==============================================================================
UpdateChecker::Overlay::Overlay (UpdateChecker& owner)
    : checker (owner)
{
    setWantsKeyboardFocus (true);
    // Takes clicks on itself and on its children, so nothing under the backdrop can be clicked
    // while the card is up.
    setInterceptsMouseClicks (true, true);

    title.setFont (juce::Font (19.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::topLeft);
    body.setFont (juce::Font (14.5f));
    body.setJustificationType (juce::Justification::topLeft);
    progressText.setFont (juce::Font (13.0f));
    progressText.setJustificationType (juce::Justification::centredLeft);

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    notes.setFont (juce::Font (14.0f));

    for (auto* button : { &primary, &secondary })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (true);
    }

    primary.setComponentID ("primary");
    secondary.setComponentID ("secondary");
    // The overlay holds no state of its own; every click is decided by the checker.
    primary.onClick = [this] { checker.primaryClicked(); };
    secondary.onClick = [this] { checker.secondaryClicked(); };

    // All children start hidden; configure alone decides which ones are shown.
    for (auto* child : std::initializer_list<juce::Component*> { &title, &body, &notes, &bar, &progressText, &primary, &secondary })
        addChildComponent (child);
}

UpdateChecker::Overlay::~Overlay() = default;

// Texts holds title, body, primary label and secondary label in that order; an empty label hides
// its button. Any state not listed returns all-empty texts, so configure then hides every label
// and button.
UpdateChecker::Overlay::Texts UpdateChecker::Overlay::textsFor (const UpdateChecker& c)
{
    const auto name = c.releaseName();
    const auto version = c.release.version.toString();

    switch (c.state)
    {
        case checking:
            return { "Checking for updates" + ellipsis, "Asking the Tollmere update server for the latest version.", {}, "Cancel" };

        case upToDate:
            return { "You're up to date (" + c.currentVersion + ")", "There is no newer version of " + name + ".", "OK", {} };

        case updateAvailable:
            return { "Version " + version + " is available", "You have " + c.currentVersion + ". What's new:", "Download and install", "Later" };

        case downloading:
            return { "Downloading " + name + " " + version + ellipsis, "You can keep working while it downloads.", {}, "Cancel" };

        case verifying:
            return { "Checking the download" + ellipsis, "Making sure it is exactly the signed release.", {}, {} };

        case readyToInstall:
            return { "Close your DAW to finish",
                     "The installer opens next. Save your session and quit your DAW (and any other app using " + name
                         + ") before you click Install -- a plug-in that is in use cannot be replaced.",
                     "Open the installer", "Later" };

        case installerOpen:
            return { "The installer is open",
                     "Save your work, close your DAW, then follow the installer's steps. " + name + " " + version
                         + " is ready the next time you open your DAW.",
                     "OK", {} };

        // A failed check shows the title and body that the checker stored for the card.
        case failed:
            return { c.cardTitle, c.cardBody, "Open download page", "Close" };

        default:
            return {};
    }
}

void UpdateChecker::Overlay::configure()
{
    const auto texts = textsFor (checker);
    const auto state = checker.state;

    title.setText (texts.title, juce::dontSendNotification);
    body.setText (texts.body, juce::dontSendNotification);
    // Notes are always set but only shown while an update is available, with a placeholder when
    // the release has none.
    notes.setText (checker.release.notes.isNotEmpty() ? checker.release.notes : juce::String ("(No release notes.)"), false);
    primary.setButtonText (texts.primary);
    secondary.setButtonText (texts.secondary);

    title.setVisible (texts.title.isNotEmpty());
    body.setVisible (texts.body.isNotEmpty());
    notes.setVisible (state == updateAvailable);
    bar.setVisible (state == downloading || state == verifying);
    progressText.setVisible (state == downloading || state == verifying);
    primary.setVisible (texts.primary.isNotEmpty());
    secondary.setVisible (texts.secondary.isNotEmpty());

    // Must run after the visibility changes, because resized measures only visible labels and
    // reserves space only for visible parts.
    refreshProgress();
    resized();
    repaint();

    // Focus goes to the primary button when there is one, otherwise to the overlay, so Escape
    // always reaches keyPressed.
    if (isShowing())
    {
        if (primary.isVisible())
            primary.grabKeyboardFocus();
        else
            grabKeyboardFocus();
    }
}

void UpdateChecker::Overlay::refreshProgress()
{
    juce::String text;

    if (checker.state == verifying)
    {
        // Verifying has no measurable progress, so the bar switches to its animated unknown state.
        bar.progress = -1.0;
        text = "Checking size and checksum" + ellipsis;
    }
    else
    {
        bar.progress = checker.progress;
        // Shows megabytes with one decimal, e.g. 12,345,678 of 40,000,000 bytes gives "12.3 of
        // 40.0 MB".
        text = juce::String ((double) checker.bytesDone / 1000000.0, 1) + " of "
             + juce::String ((double) checker.installer.size / 1000000.0, 1) + " MB";
    }

    progressText.setText (text, juce::dontSendNotification);
    bar.repaint();
}

void UpdateChecker::Overlay::resized()
{
    constexpr int kColumnWidth = 492;
    constexpr int kButtonHeight = 34;

    const auto w = getWidth();
    const auto h = getHeight();
    const auto columnWidth = juce::jmin (w, kColumnWidth);
    // The card is 32 narrower than the column and its contents are inset 22 on each side, leaving
    // 76 less for text.
    const auto textWidth = columnWidth - 76;

    const auto measure = [textWidth] (const juce::Label& label)
    {
        if (! label.isVisible())
            return 0;

        juce::AttributedString text;
        text.append (label.getText(), label.getFont());
        juce::TextLayout layout;
        layout.createLayout (text, (float) textWidth);
        return (int) std::ceil (layout.getHeight()) + 4;
    };

    const auto titleHeight = measure (title);
    const auto bodyHeight = measure (body);
    const auto hasButtonRow = primary.isVisible() || secondary.isVisible();

    // The 56 for the bar is its 14 gap, 18 bar, 6 gap and 18 text; the 44 is the 22 padding above
    // and below the contents.
    const auto baseHeight = titleHeight + (bodyHeight > 0 ? bodyHeight + 8 : 0) + (hasButtonRow ? 54 : 0)
                          + (bar.isVisible() ? 56 : 0) + 44;
    const auto heightLimit = h - 32;

    auto notesHeight = 0;

    if (notes.isVisible())
    {
        const auto room = heightLimit - baseHeight;
        // Notes fill the room left up to 150 including their 10 gap, e.g. room 168 gives 140 and
        // room 100 gives 90; with under 58 they take a fixed 48 and the card is then cut to
        // heightLimit.
        notesHeight = room >= 58 ? juce::jmin (room, 150) - 10 : 48;
    }

    const auto cardHeight = juce::jmax (0, juce::jmin (baseHeight + (notesHeight > 0 ? notesHeight + 10 : 0), heightLimit));
    const auto cardWidth = juce::jmax (0, columnWidth - 32);
    card = { w / 2 - cardWidth / 2, h / 2 - cardHeight / 2, cardWidth, cardHeight };

    const juce::Rectangle<int> inner { card.getX() + 22, card.getY() + 22,
                                       juce::jmax (columnWidth - 76, 0), juce::jmax (cardHeight - 44, 0) };
    auto stack = inner;

    title.setBounds (stack.removeFromTop (titleHeight));

    if (bodyHeight > 0)
    {
        stack.removeFromTop (8);
        body.setBounds (stack.removeFromTop (bodyHeight));
    }

    if (notesHeight > 0)
    {
        stack.removeFromTop (10);
        notes.setBounds (stack.removeFromTop (notesHeight));
    }

    if (bar.isVisible())
    {
        stack.removeFromTop (14);
        bar.setBounds (stack.removeFromTop (18));
        stack.removeFromTop (6);
        progressText.setBounds (stack.removeFromTop (18));
    }

    if (hasButtonRow)
    {
        // The button row is anchored to the bottom of the card and does not come from the stack
        // above it.
        auto row = inner.withTop (inner.getBottom() - juce::jmin (inner.getHeight(), kButtonHeight));
        // Each button is at least 72 wide, plus 24 of padding; primary sits rightmost with
        // secondary 10 to its left.
        const auto bestWidth = [] (juce::TextButton& button) { return juce::jmax (button.getBestWidthForHeight (kButtonHeight), 72) + 24; };

        if (primary.isVisible())
            primary.setBounds (row.removeFromRight (bestWidth (primary)));

        if (secondary.isVisible())
        {
            row.removeFromRight (10);
            secondary.setBounds (row.removeFromRight (bestWidth (secondary)));
        }
    }
}

void UpdateChecker::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto cardColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.toFloat(), 10.0f);

    g.setColour (cardColour.contrasting (0.18f));
    // The half-pixel shift and one-pixel shrink keep the 1-pixel outline on the pixel grid and
    // inside the card.
    g.drawRoundedRectangle (card.toFloat().translated (0.5f, 0.5f)
                                .withSize (juce::jmax (0.0f, (float) card.getWidth() - 1.0f), juce::jmax (0.0f, (float) card.getHeight() - 1.0f)),
                            10.0f, 1.0f);
}

bool UpdateChecker::Overlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        const auto state = checker.state;

        // When there is a secondary button, Escape acts exactly as clicking it.
        if (secondary.isVisible())
        {
            checker.secondaryClicked();
        }
        else if (state == checking || state == downloading)
        {
            checker.stopJob();
            checker.hideCard();
        }
        else if (state != verifying)
        {
            checker.hideCard();
        }
    }

    // Nothing reaches the editor while the card has the focus.
    return true;
}

} // namespace tollmere::update
