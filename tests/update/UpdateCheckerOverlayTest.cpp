/*
 * Tests the card overlay that an UpdateChecker places over its parent component. They cover its
 * children, its layout at several parent sizes, what each state shows, the progress texts, Escape
 * and other keys, painting, the look and feel, and focus and animation on a real window. Each test
 * goes through the CardOverlay fixture, which builds a Probe over a white parent, fills the
 * release and card texts by hand, sets a state and calls showCard. The tests then read the
 * overlay's public members directly. Jobs from startIdleJob run until stopJob or Escape ends them.
 */
#include "update/UpdateCard.h"
#include "update/UpdateChecker.h"

#include <gtest/gtest.h>

namespace tollmere::update
{
namespace
{

using State = UpdateChecker::State;
using Overlay = UpdateChecker::Overlay;

// Constructors are inherited unchanged; the using-declaration makes the inherited job pointer
// public, so tests can check whether a job is still running.
struct Probe final : public UpdateChecker
{
    using UpdateChecker::UpdateChecker;
    using CheckerCore::job;
};

void pump (int ms)
{
    // Runs the JUCE message loop for ms milliseconds, so queued repaints, timers and async calls
    // get their turn.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Pumps the message loop until done() holds; a loaded machine may be slow to paint. */
template <typename Predicate>
bool pumpUntil (Predicate done, int timeoutMs = 10000)
{
    // The deadline is taken once; done() is checked before every 10 ms pump, so a predicate that
    // already holds returns true at once without pumping.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        // False comes back only when the deadline has passed and done() still does not hold.
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pump (10);
    }

    return true;
}

/** A parent that paints white, so that the veil's dimming can be measured. */
struct WhiteParent final : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

// The open callback records each requested address in opened and reports success, so tests can
// assert that nothing was opened; opened is captured by reference and must outlive the returned
// settings.
UpdateChecker::Settings quietSettings (juce::StringArray& opened)
{
    UpdateChecker::Settings s;
    s.listAddress = "https://127.0.0.1/hang";
    s.platformKey = "linux-x64";
    s.open = [&opened] (const juce::String& what) { opened.add (what); return true; };
    return s;
}

class CardOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 960 by 600 is the "editor size" case of the layout table.
        parent.setSize (960, 600);
        // The null fourth argument is where TheCheckersLookAndFeelColoursTheCard passes its own
        // LookAndFeel instead.
        checker = std::make_unique<Probe> ("Nimbrel", "1.0.0", parent, nullptr, quietSettings (opened));
        checker->release.name = "Nimbrel Shimmer Reverb Effect";
        // Version::parse is dereferenced unchecked, so this text must always parse.
        checker->release.version = *Version::parse ("1.2.0");
        checker->release.notes = "Brighter tails.";
        // 12345678 bytes is what ProgressTextAndBar expects to read as "12.3 MB": 12.345678
        // million rounded to one decimal.
        checker->installer.size = 12345678;
        checker->cardTitle = "Download refused";
        checker->cardBody = "The installer's address is not one we trust.";
    }

    void TearDown() override
    {
        // Destroys the checker and its overlay while the parent they sit on still exists.
        checker.reset();
    }

    // Sets the state field directly and calls showCard. Tests keep the returned reference across
    // later show calls, relying on the same overlay being reused.
    Overlay& show (int state)
    {
        checker->state = state;
        checker->showCard();
        return *checker->overlay;
    }

    /** A job that runs until it is stopped, as a check or a download would. */
    void startIdleJob()
    {
        // The job sleeps in 5 ms steps until its thread is asked to exit, so only stopJob or
        // Escape ends it.
        checker->startJob ([] (Probe::Job& w) { while (! w.threadShouldExit()) juce::Thread::sleep (5); });
    }

    WhiteParent parent;
    juce::StringArray opened;
    std::unique_ptr<Probe> checker;
};

/** The height a label of this text takes at the card's text width. */
int measured (const juce::String& text, const juce::Font& font, int width)
{
    // Measures the way the card does: one attributed run laid out at the given width.
    juce::AttributedString s;
    s.append (text, font);
    juce::TextLayout layout;
    layout.createLayout (s, (float) width);
    // The height is rounded up and 4 pixels are added, so a 19 pixel bold line that lays out a
    // little under 19 gives 23.
    return (int) std::ceil (layout.getHeight()) + 4;
}

//==============================================================================
TEST_F (CardOverlay, ChildrenButtonsAndFocusSetUp)
{
    auto& o = show (State::updateAvailable);

    EXPECT_EQ (o.primary.getComponentID(), "primary");
    EXPECT_EQ (o.secondary.getComponentID(), "secondary");

    for (auto* button : { &o.primary, &o.secondary })
    {
        EXPECT_TRUE (button->getWantsKeyboardFocus());
        EXPECT_EQ (button->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    EXPECT_TRUE (o.getWantsKeyboardFocus());
    bool self = false, children = false;
    o.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);

    // The expected child index order, checked one by one below.
    const std::vector<juce::Component*> order { &o.title, &o.body, &o.notes, &o.bar, &o.progressText, &o.primary, &o.secondary };
    ASSERT_EQ (o.getNumChildComponents(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (o.getChildComponent (i), order[(size_t) i]) << i;

    EXPECT_TRUE (o.notes.isReadOnly());
    EXPECT_TRUE (o.notes.isMultiLine());
    EXPECT_FALSE (o.notes.isCaretVisible());
    EXPECT_EQ (o.title.getFont().getHeight(), 19.0f);
    EXPECT_TRUE (o.title.getFont().isBold());
    EXPECT_EQ (o.body.getFont().getHeight(), 14.5f);
    EXPECT_EQ (o.progressText.getFont().getHeight(), 13.0f);
    EXPECT_EQ (o.notes.getFont().getHeight(), 14.0f);
    EXPECT_EQ (o.progressText.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    // The card is a child of the parent, over everything else and on its whole area.
    EXPECT_EQ (o.getParentComponent(), &parent);
    // The overlay covers the parent's whole local area, not just the card rectangle.
    EXPECT_EQ (o.getBounds(), parent.getLocalBounds());
}

TEST_F (CardOverlay, CardLayoutAtSeveralSizes)
{
    // The heights of one title line and one body line with the fonts installed
    // here, measured as the card measures; the table below was made with them.
    ASSERT_EQ (measured ("Version 1.2.0 is available", juce::Font (19.0f, juce::Font::bold), 416), 23);
    ASSERT_EQ (measured ("You have 1.0.0. What's new:", juce::Font (14.5f), 416), 19);
    // At the narrow width of 324, this title wraps to two lines, giving 42 rather than 23.
    ASSERT_EQ (measured ("Downloading Nimbrel Shimmer Reverb Effect 1.2.0" + juce::String::charToString (0x2026),
                         juce::Font (19.0f, juce::Font::bold), 324), 42);

    using R = juce::Rectangle<int>;
    const R none;

    struct Case
    {
        const char* what;
        int w, h, state;
        R card, title, body, notes, bar, progressText;
        int rowTop, rowHeight;
    };

    // Worked example, editor size: the card is 460 wide, so x = (960 − 460) / 2 = 250. It is 298
    // high, so y = (600 − 298) / 2 = 151. The inner area starts 22 in, at 272 by 173, and is 416
    // wide. The body sits at 173 + 23 + 8 = 204 and the notes at 204 + 19 + 10 = 233. The button
    // row sits at 233 + 140 + 20 = 393, and 393 + 34 + 22 = 449 is the card's bottom edge.
    const Case cases[] = {
        { "roomy, notes get 140",             1200, 800, State::updateAvailable, { 370, 251, 460, 298 }, { 392, 273, 416, 23 },
          { 392, 304, 416, 19 }, { 392, 333, 416, 140 }, none, none, 493, 34 },
        { "editor size",                       960, 600, State::updateAvailable, { 250, 151, 460, 298 }, { 272, 173, 416, 23 },
          { 272, 204, 416, 19 }, { 272, 233, 416, 140 }, none, none, 393, 34 },
        { "narrow, title wraps, bar",          400, 300, State::downloading,     { 16, 39, 368, 223 },   { 38, 61, 324, 42 },
          { 38, 111, 324, 19 }, none, { 38, 144, 324, 18 }, { 38, 168, 324, 18 }, 206, 34 },
        { "low, notes get 48",                 400, 200, State::updateAvailable, { 16, 16, 368, 168 },   { 38, 38, 324, 23 },
          { 38, 69, 324, 19 }, { 38, 98, 324, 48 }, none, none, 128, 34 },
        { "lower, notes get what is left",     400, 150, State::updateAvailable, { 16, 16, 368, 118 },   { 38, 38, 324, 23 },
          { 38, 69, 324, 19 }, { 38, 98, 324, 14 }, none, none, 78, 34 },
        { "checking, one button",             1200, 800, State::checking,        { 370, 326, 460, 148 }, { 392, 348, 416, 23 },
          { 392, 379, 416, 19 }, none, none, none, 418, 34 },
        { "verifying, no buttons",             960, 600, State::verifying,       { 250, 225, 460, 150 }, { 272, 247, 416, 23 },
          { 272, 278, 416, 19 }, none, { 272, 311, 416, 18 }, { 272, 335, 416, 18 }, 0, 0 },
    };

    // Hidden children count as an empty rectangle, so the table's none entries match parts that
    // are not shown.
    const auto bounds = [] (const juce::Component& c) { return c.isVisible() ? c.getBounds() : R(); };
    // The expected button width: its best width at the 34 pixel row height, at least 72, plus 24.
    const auto bestWidth = [] (juce::TextButton& b) { return juce::jmax (b.getBestWidthForHeight (34), 72) + 24; };

    for (const auto& c : cases)
    {
        parent.setSize (c.w, c.h);
        auto& o = show (c.state);

        EXPECT_EQ (o.card, c.card) << c.what;
        // The card never exceeds the parent's height less 16 pixels at the top and bottom.
        EXPECT_LE (o.card.getHeight(), c.h - 32) << c.what;
        EXPECT_EQ (bounds (o.title), c.title) << c.what;
        EXPECT_EQ (bounds (o.body), c.body) << c.what;
        EXPECT_EQ (bounds (o.notes), c.notes) << c.what;
        EXPECT_EQ (bounds (o.bar), c.bar) << c.what;
        EXPECT_EQ (bounds (o.progressText), c.progressText) << c.what;

        // The row fills from the inner area's right edge: primary, a 10 pixel gap, secondary.
        const auto innerRight = c.card.getX() + 22 + c.card.getWidth() - 44;
        // The inner right edge is the card's right edge less the 22 pixel padding, for example 250
        // + 22 + 416 = 688 at the editor size.
        auto right = innerRight;

        if (o.primary.isVisible())
        {
            // Primary sits flush with the inner right edge.
            EXPECT_EQ (o.primary.getBounds(), R (right - bestWidth (o.primary), c.rowTop, bestWidth (o.primary), c.rowHeight)) << c.what;
            right -= bestWidth (o.primary);
        }

        if (o.secondary.isVisible())
        {
            // Secondary sits 10 pixels left of primary, or 10 left of the inner edge when primary
            // is hidden, as in the checking case.
            EXPECT_EQ (o.secondary.getBounds(), R (right - 10 - bestWidth (o.secondary), c.rowTop, bestWidth (o.secondary), c.rowHeight)) << c.what;
        }

        // A table row height of 0 stands for a state with neither button visible, as in verifying.
        EXPECT_EQ (o.primary.isVisible() || o.secondary.isVisible(), c.rowHeight > 0) << c.what;
    }
}

TEST_F (CardOverlay, EveryStateShowsOnlyItsParts)
{
    struct Case
    {
        int state;
        bool title, body, notes, bar, primary, secondary;
    };

    const Case cases[] = {
        { State::checking,        true, true, false, false, false, true },
        { State::upToDate,        true, true, false, false, true,  false },
        { State::updateAvailable, true, true, true,  false, true,  true },
        { State::downloading,     true, true, false, true,  false, true },
        { State::verifying,       true, true, false, true,  false, false },
        { State::readyToInstall,  true, true, false, false, true,  true },
        { State::installerOpen,   true, true, false, false, true,  false },
        { State::failed,          true, true, false, false, true,  true },
    };

    for (const auto& c : cases)
    {
        auto& o = show (c.state);
        EXPECT_EQ (o.title.isVisible(), c.title) << c.state;
        EXPECT_EQ (o.body.isVisible(), c.body) << c.state;
        EXPECT_EQ (o.notes.isVisible(), c.notes) << c.state;
        EXPECT_EQ (o.bar.isVisible(), c.bar) << c.state;
        // The progress text is expected to show and hide together with the bar, so it shares the
        // bar column.
        EXPECT_EQ (o.progressText.isVisible(), c.bar) << c.state;
        EXPECT_EQ (o.primary.isVisible(), c.primary) << c.state;
        EXPECT_EQ (o.secondary.isVisible(), c.secondary) << c.state;

        // The notes are filled in every state, shown in one.
        EXPECT_EQ (o.notes.getText(), "Brighter tails.") << c.state;
    }

    // A state outside 1 … 8 shows no texts at all.
    checker->state = 42;
    // textsFor reads only the checker's state and fields; for an unknown state all four texts come
    // back empty.
    const auto texts = Overlay::textsFor (*checker);
    EXPECT_TRUE (texts.title.isEmpty() && texts.body.isEmpty() && texts.primary.isEmpty() && texts.secondary.isEmpty());

    // Hiding keeps the overlay as the parent's child and only makes it invisible.
    show (State::hidden);
    EXPECT_FALSE (checker->overlay->isVisible());
    EXPECT_EQ (checker->overlay->getParentComponent(), &parent);
}

TEST_F (CardOverlay, ProgressTextAndBar)
{
    auto& o = show (State::downloading);
    // Nothing is done yet, so 0 bytes reads as 0.0 MB against the 12.3 MB installer, and the bar
    // reads 0%.
    EXPECT_EQ (o.progressText.getText(), "0.0 of 12.3 MB");
    EXPECT_EQ (o.bar.text(), "0%");

    // 6172839 bytes rounds to 6.2 MB; bytesDone and progress are set directly, so refreshProgress
    // is needed for the overlay to pick them up.
    checker->bytesDone = 6172839;
    checker->progress = 0.5;
    o.refreshProgress();
    EXPECT_EQ (o.progressText.getText(), "6.2 of 12.3 MB");
    EXPECT_EQ (o.bar.text(), "50%");

    show (State::verifying);
    EXPECT_EQ (o.progressText.getText(), "Checking size and checksum" + juce::String::charToString (0x2026));
    // Verifying gives the bar a negative progress, the unknown case, and the bar then shows no
    // percentage text.
    EXPECT_LT (o.bar.progress, 0.0);
    EXPECT_EQ (o.bar.text(), "");
}

TEST_F (CardOverlay, EscapeInEveryState)
{
    struct Case
    {
        int state;
        bool running;   // a job runs in this state
        int after;
    };

    const Case cases[] = {
        { State::checking,        true,  State::hidden },
        { State::upToDate,        false, State::hidden },
        { State::updateAvailable, false, State::hidden },    // like "Later"
        { State::downloading,     true,  State::hidden },
        { State::verifying,       true,  State::verifying }, // nothing, and the job goes on
        { State::readyToInstall,  false, State::hidden },
        { State::installerOpen,   false, State::hidden },
        { State::failed,          false, State::hidden },
    };

    for (const auto& c : cases)
    {
        // A job is started only for states that run one, so the job check below has something to
        // find.
        if (c.running)
            startIdleJob();

        auto& o = show (c.state);
        // keyPressed reports Escape as handled in every state, verifying included.
        EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << c.state;
        EXPECT_EQ (checker->state, c.after) << c.state;
        EXPECT_EQ (o.isVisible(), c.after != State::hidden) << c.state;
        // Only in verifying does the job survive Escape.
        EXPECT_EQ (checker->job != nullptr, c.state == State::verifying) << c.state;
        // Called in every iteration, including those with no job left, so the next case starts
        // with none.
        checker->stopJob();
    }

    // Escape with the secondary button hidden in states 1 and 4 still stops the job.
    for (const auto state : { State::checking, State::downloading })
    {
        startIdleJob();
        auto& o = show (state);
        // Hiding the secondary button shows that Escape's effect in these states does not depend
        // on that button being shown.
        o.secondary.setVisible (false);
        o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_EQ (checker->state, State::hidden);
        EXPECT_EQ (checker->job, nullptr);
    }

    // Every other key is swallowed and changes nothing.
    auto& o = show (State::updateAvailable);

    // Ctrl+Z, Return and Space are each reported as handled yet leave the state alone.
    for (const auto& key : { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::spaceKey) })
    {
        EXPECT_TRUE (o.keyPressed (key));
        EXPECT_EQ (checker->state, State::updateAvailable);
    }

    // No key in this test made the checker open anything.
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (CardOverlay, PaintsTheVeilTheCardAndItsOutline)
{
    parent.setSize (400, 300);
    auto& o = show (State::upToDate);
    // The snapshot includes children, so the overlay's veil and card are painted over the white
    // parent.
    const auto image = parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);

    // Black at 0.55 over white.
    const auto veil = image.getPixelAt (3, 3);
    // Black at 0.55 over white leaves 255 × 0.45 ≈ 115 per channel, and grey means red equals
    // blue.
    EXPECT_NEAR (veil.getRed(), 115, 2);
    EXPECT_EQ (veil.getRed(), veil.getBlue());

    const auto cardColour = o.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Eight pixels inside the left edge, at mid height, is plain card fill, clear of the outline
    // and the corners.
    const auto inside = image.getPixelAt (o.card.getX() + 8, o.card.getCentreY());
    EXPECT_EQ (inside.getARGB(), cardColour.getARGB());

    // The 1 pixel outline half a pixel inside the top edge: a blend towards the contrasting colour.
    const auto edge = image.getPixelAt (o.card.getCentreX(), o.card.getY());
    // The outline colour is the card colour contrasted by 0.18; the edge pixel must be closer to
    // it in brightness than to the veil.
    const auto outline = cardColour.contrasting (0.18f);
    EXPECT_NE (edge.getARGB(), cardColour.getARGB());
    EXPECT_NE (edge.getARGB(), veil.getARGB());
    EXPECT_LE (std::abs (edge.getBrightness() - outline.getBrightness()),
               std::abs (edge.getBrightness() - veil.getBrightness()));

    // Rounded corners with radius 10: the very corner pixel is veil, not card.
    EXPECT_EQ (image.getPixelAt (o.card.getX(), o.card.getY()).getARGB(), veil.getARGB());
}

TEST_F (CardOverlay, TheCheckersLookAndFeelColoursTheCard)
{
    juce::LookAndFeel_V4 ownLook;
    ownLook.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff123456));
    // Declared after ownLook, so this checker and its overlay are destroyed before the LookAndFeel
    // they use.
    Probe styled ("Nimbrel", "1.0.0", parent, &ownLook, quietSettings (opened));
    styled.state = State::upToDate;
    styled.showCard();

    const auto image = parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
    const auto& card = styled.overlay->card;
    EXPECT_EQ (&styled.overlay->getLookAndFeel(), &ownLook);
    // The pixel must be exactly the colour set on ownLook, so the overlay takes the checker's
    // LookAndFeel and not the default one.
    EXPECT_EQ (image.getPixelAt (card.getX() + 8, card.getCentreY()).getARGB(), 0xff123456u);
}

//==============================================================================
/** The card on a real window: focus and the moving bar need a display. */
TEST_F (CardOverlay, OnScreenTheCardTakesTheFocusAndAnimatesAnUnknownProgress)
{
    parent.setSize (960, 600);
    parent.setWantsKeyboardFocus (true);
    // Putting the parent on the desktop gives it a peer, which focus and peer key handling need.
    parent.addToDesktop (0);
    parent.setVisible (true);

    // Focus is checked before the message loop runs: without a window manager the
    // display's own focus events come and go. A card without a primary button
    // takes the focus itself, so Escape from the keyboard works at once.
    startIdleJob();
    auto& o = show (State::checking);
    EXPECT_TRUE (o.hasKeyboardFocus (false));
    ASSERT_NE (parent.getPeer(), nullptr);
    // The key enters through the window's peer, as a real key press would, and must reach the
    // focused card.
    EXPECT_TRUE (parent.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (checker->state, State::hidden);
    EXPECT_EQ (checker->job, nullptr);

    show (State::updateAvailable);
    // With a primary button shown, that button takes the focus instead of the card.
    EXPECT_TRUE (o.primary.hasKeyboardFocus (false));

    // Unknown progress: repainted at 30 Hz while the state is 5, stopped once the card hides.
    startIdleJob();
    show (State::verifying);
    EXPECT_TRUE (o.hasKeyboardFocus (false));
    // A repaint is requested and the loop is pumped until the bar's timer is found running.
    o.bar.repaint();
    EXPECT_TRUE (pumpUntil ([&] { return o.bar.isTimerRunning(); }));

    // The pattern moves by itself.
    const auto before = o.bar.createComponentSnapshot (o.bar.getLocalBounds(), true, 1.0f);
    // Compares the middle pixel row of the bar against the first snapshot; any difference counts
    // as movement.
    const auto moved = [&]
    {
        const auto after = o.bar.createComponentSnapshot (o.bar.getLocalBounds(), true, 1.0f);

        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, before.getHeight() / 2) != after.getPixelAt (x, after.getHeight() / 2))
                return true;

        return false;
    };

    EXPECT_TRUE (pumpUntil (moved));

    checker->stopJob();
    checker->hideCard();
    // Stopping the job and hiding the card must stop the bar's timer within the timeout.
    EXPECT_TRUE (pumpUntil ([&] { return ! o.bar.isTimerRunning(); }));

    // A known fraction never starts it.
    show (State::downloading);
    o.bar.repaint();
    // 150 ms spans several 30 Hz frames, long enough for a timer to have started had it been going
    // to.
    pump (150);
    EXPECT_FALSE (o.bar.isTimerRunning());

    checker->hideCard();
    // Taking the parent off the desktop leaves no window behind for the next test.
    parent.removeFromDesktop();
}

} // namespace
} // namespace tollmere::update
