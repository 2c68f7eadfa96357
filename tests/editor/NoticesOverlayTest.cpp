// The notices overlay inside a stand-in editor: layout, text, painting, and
// dismissal by button, key and click. Focus and mouse tests use a real window.
#include "editor/NoticesOverlay.h"
#include "kit/LookAndFeel.h"

#include <BinaryData.h>
#include <TolmNoticesData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
// Both fonts are found by resource name; getNamedResource writes each byte count into its int,
// which is cast to size_t for Fonts::fromMemory.
corvel::Fonts embeddedFonts()
{
    auto regularSize = 0, boldSize = 0;
    const auto* regular = BinaryData::getNamedResource ("DMSansRegular_ttf", regularSize);
    const auto* bold = BinaryData::getNamedResource ("DMSansBold_ttf", boldSize);
    return corvel::Fonts::fromMemory (regular, (size_t) regularSize, bold, (size_t) boldSize);
}

// Reads the notices file from the resources directory on disk and decodes exactly its byte count
// as UTF-8, so the tests can check that the embedded copy matches the file it was built from.
juce::String noticesFromSourceTree()
{
    juce::MemoryBlock bytes;
    juce::File (NMBL_RESOURCES_DIR).getChildFile ("THIRD-PARTY-NOTICES.txt").loadFileAsData (bytes);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// Lets every job queued so far (the deferred freeing, button clicks) run: a
// marker posted behind them runs last, however slow the machine is.
void runPendingJobs()
{
    // The flag is shared with the lambda, so if the ten seconds run out and the marker runs later,
    // it still writes to live memory rather than to this finished frame.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync ([done] { *done = true; });

    // A ten-second ceiling turns a stalled message loop into a failure instead of a hung test run.
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    // Messages are dispatched in 5 ms slices, with the flag checked between them.
    while (!*done && juce::Time::getMillisecondCounter() < giveUp)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // This assertion only leaves the helper; the calling test keeps running, so callers that
    // depend on the jobs having run check the outcome themselves.
    ASSERT_TRUE (*done) << "queued jobs did not run";
}

// The view is built before it has a size, so JUCE scrolls its 4-pixel top
// margin away while keeping the caret's line in sight: "at the top" means
// the first line shows at the view's top edge.
bool showsFirstLineAtTop (juce::Viewport& viewport)
{
    // A y of 0 means the 4-pixel margin still shows and 4 means it has been scrolled away; both
    // count as the first line at the top, while any sideways scroll does not.
    const auto position = viewport.getViewPosition();
    return position.x == 0 && position.y >= 0 && position.y <= 4;
}

// The TextEditor's scrolling area is its first Viewport child; nullptr comes back if none is
// found, and callers assert against that before use.
juce::Viewport* viewportOf (juce::TextEditor& view)
{
    for (auto* child : view.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return viewport;

    return nullptr;
}

/** What the editor gives the overlay: a parent with the kit's look-and-feel,
    a control beneath the overlay, and the overlay over the whole window. */
struct Editor : juce::Component
{
    // The default size is the first layout case, 960 × 600, whose card is (120, 20, 720, 560).
    explicit Editor (juce::Rectangle<int> size = {0, 0, 960, 600})
    {
        // Set on the parent so the overlay's button and view inherit it; one test checks that the
        // button's look-and-feel is this one.
        setLookAndFeel (&lookAndFeel);
        setOpaque (true);
        // The control is added before the overlay, so the overlay is the last and topmost child
        // and a click on the veil over the control lands on the overlay.
        addAndMakeVisible (control);
        control.setBounds (10, 10, 60, 30);
        // Added hidden: the overlay stays invisible until open() is called.
        addChildComponent (notices);
        // Sizing comes last so resized() runs with both children in place and stretches the
        // overlay over the whole editor.
        setBounds (size);
    }

    // Detaches the look-and-feel before the member is destroyed, since JUCE checks on a
    // LookAndFeel's destruction that no component still refers to it.
    ~Editor() override { setLookAndFeel (nullptr); }

    // An opaque white background makes the veil's colour predictable: white under black at 0.55.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    // Keeps the overlay covering the editor after every resize, which the layout test relies on
    // when it shrinks the window.
    void resized() override { notices.setBounds (getLocalBounds()); }

    // Declared first so it is built before the button and overlay that use it, and destroyed after
    // them.
    corvel::LookAndFeel lookAndFeel{embeddedFonts()};
    juce::TextButton control{"Beneath"};
    tolmnotices::Overlay notices;
};

/** The editor in a window on the display, with events sent through its peer
    as the operating system would send them. */
struct OnScreen
{
    // addToDesktop (0) gives the editor a native peer with no window decorations, so key presses
    // and mouse events can be fed in through that peer.
    explicit OnScreen (Editor& e)
        : editor (e)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    // Removing the editor from the desktop destroys the peer before the editor, which the test
    // owns, goes away.
    ~OnScreen() { editor.removeFromDesktop(); }

    // A click is a move to the point, then a press and a release there, each sent with matching
    // modifier flags, so components see a complete press-release pair.
    void click (juce::Point<float> at)
    {
        send (at, {});
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
    }

    // Returns false when there is no peer; otherwise it returns the peer's answer, true only when
    // some component consumed the key, so tests can check that Escape was taken and other keys
    // were not.
    bool key (const juce::KeyPress& key)
    {
        auto* peer = editor.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    Editor& editor;

private:
    // ASSERT_NE only leaves this helper, so a missing peer skips the event and the failure is
    // recorded against the test.
    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        auto* peer = editor.getPeer();
        ASSERT_NE (peer, nullptr);
        // The global modifier state is set to match, so code that reads currentModifiers during
        // the event sees the same button state as the event carries.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
};

// Compares only the red, green and blue channels, each within the tolerance; alpha is ignored.
bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}
} // namespace

// The cases fit a card of the overlay's size less 20 on every side, held between 200 × 160 and 720
// × 560 and centred with integer halving: 960 × 600 gives 920 × 560, capped to 720 wide, at x (960
// − 720) / 2 = 120.
TEST (NoticesOverlayLayout, CardIsCentredAndLimitedTo720By560AndAtLeast200By160)
{
    struct Case
    {
        juce::Rectangle<int> overlay, card;
    };

    // For 100 × 60 the card is raised to 200 × 160 and sits at (100 − 200) / 2 = −50; for 101 ×
    // 61, −99 / 2 truncates to −49.
    const Case cases[]{
        {{0, 0, 960, 600}, {120, 20, 720, 560}},   {{0, 0, 1920, 1200}, {600, 320, 720, 560}},
        {{0, 0, 400, 250}, {20, 20, 360, 210}},    {{0, 0, 760, 600}, {20, 20, 720, 560}},
        {{0, 0, 240, 200}, {20, 20, 200, 160}},    {{0, 0, 100, 60}, {-50, -50, 200, 160}}, // overhangs evenly
        {{0, 0, 101, 61}, {-49, -49, 200, 160}},   // halves truncate toward zero
        {{0, 0, 961, 601}, {120, 20, 720, 560}},   // 241 / 2 and 41 / 2 round down
        {{30, 40, 960, 600}, {150, 60, 720, 560}}, // follows the overlay's origin
    };

    // cardFor is static, so the rule is checked without building an overlay.
    for (const auto& c : cases)
        EXPECT_EQ (tolmnotices::Overlay::cardFor (c.overlay), c.card) << c.overlay.toString();
}

TEST (NoticesOverlayLayout, ViewAndButtonSitInTheCard)
{
    struct Case
    {
        juce::Rectangle<int> window, view, button;
    };

    // Each view is the card inset 16 at the sides and 44 from its top, and 100 shorter than the
    // card; the 96 × 28 button sits 16 from the card's right and 18 above its bottom. The 400 ×
    // 250 card (20, 20, 360, 210) gives view (36, 64, 328, 110) and button (268, 184).
    const Case cases[]{
        {{0, 0, 960, 600}, {136, 64, 688, 460}, {728, 534, 96, 28}},
        {{0, 0, 1920, 1200}, {616, 364, 688, 460}, {1208, 834, 96, 28}},
        {{0, 0, 400, 250}, {36, 64, 328, 110}, {268, 184, 96, 28}},
        {{0, 0, 240, 200}, {36, 64, 168, 60}, {108, 134, 96, 28}},
    };

    for (const auto& c : cases)
    {
        // A fresh editor for each case, so each layout comes from open() at that size rather than
        // from a resize.
        Editor editor (c.window);
        editor.notices.open();
        ASSERT_NE (editor.notices.textView, nullptr);
        EXPECT_EQ (editor.notices.textView->getBounds(), c.view) << c.window.toString();
        EXPECT_EQ (editor.notices.closeButton->getBounds(), c.button) << c.window.toString();
    }

    // The card's corner in every case above is (x, y): the button is at
    // (x + 608, y + 514) on a 720 × 560 card.
    Editor editor;
    editor.notices.open();
    const auto card = tolmnotices::Overlay::cardFor (editor.notices.getLocalBounds());
    // 608 is 720 − 16 − 96 and 514 is 560 − 18 − 28, the button's offsets from the card's corner.
    EXPECT_EQ (editor.notices.closeButton->getPosition(), card.getPosition() + juce::Point<int> (608, 514));

    // The layout follows the window once open.
    editor.setSize (400, 250);
    // setSize goes through Editor::resized to the overlay, which lays out its open children on the
    // new card.
    EXPECT_EQ (editor.notices.textView->getBounds(), juce::Rectangle<int> (36, 64, 328, 110));
}

// Before any open() the overlay owns no children, yet it already asks for keyboard focus and takes
// clicks for itself and its children, so it can catch Escape and the veil click once shown.
TEST (NoticesOverlayState, StartsHiddenWithoutChildrenAndTakesKeysAndClicks)
{
    Editor editor;
    EXPECT_FALSE (editor.notices.isVisible());
    EXPECT_EQ (editor.notices.textView, nullptr);
    EXPECT_EQ (editor.notices.closeButton, nullptr);
    EXPECT_EQ (editor.notices.getNumChildComponents(), 0);
    EXPECT_TRUE (editor.notices.getWantsKeyboardFocus());

    bool self = false, children = false;
    editor.notices.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);

    // Resizing without children is harmless.
    editor.setSize (500, 300);
    // Resizing must not build the view as a side effect; only open() creates it.
    EXPECT_EQ (editor.notices.textView, nullptr);
}

TEST (NoticesOverlayText, OpeningShowsExactlyTheEmbeddedNoticesReadOnlyFromTheTop)
{
    Editor editor;
    editor.notices.open();
    auto& view = *editor.notices.textView;

    // The text must equal the embedded bytes decoded as UTF-8 with their exact size, must equal
    // the source file, and must keep the same UTF-8 byte count, so nothing is added, dropped or
    // re-encoded.
    const auto expected =
        juce::String::fromUTF8 (TolmNoticesData::THIRDPARTYNOTICES_txt, TolmNoticesData::THIRDPARTYNOTICES_txtSize);
    EXPECT_TRUE (view.getText() == expected);
    EXPECT_TRUE (view.getText() == noticesFromSourceTree());
    EXPECT_TRUE (view.getText().startsWith ("Nimbrel"));
    EXPECT_TRUE (view.getText().containsChar (0xa9)) << "the copyright sign must be decoded as UTF-8";
    EXPECT_EQ (view.getText().getNumBytesAsUTF8(), (size_t) TolmNoticesData::THIRDPARTYNOTICES_txtSize);

    EXPECT_TRUE (view.isReadOnly());
    EXPECT_TRUE (view.isMultiLine());
    // Read-only with no visible caret, and the caret rests at 0, the first line.
    EXPECT_FALSE (view.isCaretVisible());
    EXPECT_TRUE (view.areScrollbarsShown());
    EXPECT_EQ (view.getCaretPosition(), 0);
    EXPECT_EQ (view.getPasswordCharacter(), 0);
    EXPECT_TRUE (view.getName().isEmpty());
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.getParentComponent(), &editor.notices);

    const auto font = view.getFont();
    // JUCE's default monospaced typeface at height 12, neither bold nor italic.
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_FALSE (font.isItalic());

    auto* viewport = viewportOf (view);
    ASSERT_NE (viewport, nullptr);
    EXPECT_TRUE (showsFirstLineAtTop (*viewport)) << viewport->getViewPosition().toString();

    // No word wrap: on a small card the long lines run past the view's width.
    editor.setSize (240, 200);
    EXPECT_GT (view.getTextWidth(), view.getWidth());
}

TEST (NoticesOverlayText, ViewAndButtonTakeTheOverlaysColours)
{
    Editor editor;
    auto& notices = editor.notices;
    // The colours are set before open(), so the view and button take them as they are built; the
    // defaults are checked separately.
    notices.panelColour = juce::Colour (0xff202020);
    notices.textColour = juce::Colour (0xffd0e0f0);
    notices.accentColour = juce::Colour (0xff40a050);
    notices.backgroundColour = juce::Colour (0xff101010);
    notices.open();

    auto& view = *notices.textView;
    EXPECT_EQ (view.findColour (juce::TextEditor::backgroundColourId), notices.backgroundColour);
    EXPECT_EQ (view.findColour (juce::TextEditor::textColourId), notices.textColour);
    // Both outlines use the text colour at 0.2 alpha, so focusing the view does not change its
    // border.
    EXPECT_EQ (view.findColour (juce::TextEditor::outlineColourId), notices.textColour.withAlpha (0.2f));
    EXPECT_EQ (view.findColour (juce::TextEditor::focusedOutlineColourId), notices.textColour.withAlpha (0.2f));

    auto& button = *notices.closeButton;
    EXPECT_EQ (button.getButtonText(), "Close");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), notices.accentColour);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getParentComponent(), &notices);
    EXPECT_EQ (&button.getLookAndFeel(), &editor.lookAndFeel);
}

TEST (NoticesOverlayText, DefaultColours)
{
    // A bare overlay with no parent is enough to read the default colour fields.
    const tolmnotices::Overlay notices;
    EXPECT_EQ (notices.panelColour, juce::Colour (0xff1c1e22));
    EXPECT_EQ (notices.textColour, juce::Colour (0xffe8e8e8));
    EXPECT_EQ (notices.accentColour, juce::Colour (0xff3a78f2));
    EXPECT_EQ (notices.backgroundColour, juce::Colour (0xff121417));
}

TEST (NoticesOverlayPaint, VeilDimsTheEditorAndTheCardIsFilledInThePanelColour)
{
    Editor editor;
    editor.notices.panelColour = juce::Colour (0xff2040c0);
    editor.notices.open();
    // The snapshot is taken at scale 1 with children included, so image pixels map one-to-one onto
    // editor coordinates.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto card = tolmnotices::Overlay::cardFor (editor.getLocalBounds());

    // White under black at alpha 0.55 leaves 0.45 of it.
    const auto veil = juce::Colours::white.overlaidWith (juce::Colours::black.withAlpha (0.55f));
    // Each point lies outside the 960 × 600 card (120, 20, 720, 560): left of x 120, below y 580,
    // right of x 840, or above y 20.
    for (const auto at : {juce::Point<int> (5, 5), juce::Point<int> (119, 300), juce::Point<int> (480, 595),
                          juce::Point<int> (950, 10)})
        EXPECT_TRUE (near (image.getPixelAt (at.x, at.y), veil)) << at.toString();

    // Below the view, left of the button; and the card's edges just inside.
    for (const auto at :
         {card.getPosition() + juce::Point<int> (40, 530), card.getPosition() + juce::Point<int> (2, 280),
          card.getBottomRight() - juce::Point<int> (3, 280)})
        EXPECT_TRUE (near (image.getPixelAt (at.x, at.y), editor.notices.panelColour)) << at.toString();

    // Rounded corners: the very corner pixel shows the veil, not the card.
    EXPECT_TRUE (near (image.getPixelAt (card.getX(), card.getY()), veil, 12));
}

TEST (NoticesOverlayPaint, TitleIsDrawnInTheTextColourInTheCardsTopStrip)
{
    Editor editor;
    editor.notices.textColour = juce::Colours::red;
    editor.notices.open();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto card = tolmnotices::Overlay::cardFor (editor.getLocalBounds());

    // The title's expected extent is measured with a 15-point bold default font and rounded up, so
    // the box allows the title's full width.
    const juce::Font titleFont (15.0f, juce::Font::bold);
    const auto titleWidth = juce::roundToInt (std::ceil (titleFont.getStringWidthFloat ("Third-party notices")));

    auto redInside = 0, redOutside = 0;
    // Only the card's top 44 rows are scanned, the strip above the view, which starts 44 below the
    // card's top.
    for (auto y = card.getY(); y < card.getY() + 44; ++y)
        for (auto x = card.getX(); x < card.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // A pixel counts as red ink when red is above 150 and green below 80; the default
            // panel colour and the veil over white (about 115 grey) both fail that test, so only
            // the red title is counted.
            if (pixel.getRed() > 150 && pixel.getGreen() < 80)
                (x >= card.getX() + 16 && x <= card.getX() + 16 + titleWidth && y < card.getY() + 40 ? redInside
                                                                                                     : redOutside)++;
        }

    // More than 100 red pixels inside the title box and none elsewhere in the strip: the title is
    // drawn there and only there.
    EXPECT_GT (redInside, 100);
    EXPECT_EQ (redOutside, 0);
}

TEST (NoticesOverlayDismiss, CloseHidesAtOnceAndFreesViewAndButtonLater)
{
    Editor editor;
    editor.notices.open();
    // triggerClick delivers the click through the message queue, so the jobs are run before
    // anything is checked.
    editor.notices.closeButton->triggerClick();
    runPendingJobs();

    EXPECT_FALSE (editor.notices.isVisible());
    EXPECT_EQ (editor.notices.textView, nullptr);
    EXPECT_EQ (editor.notices.closeButton, nullptr);
    EXPECT_EQ (editor.notices.getNumChildComponents(), 0);
}

TEST (NoticesOverlayDismiss, DismissKeepsChildrenUntilTheJobRuns)
{
    Editor editor;
    editor.notices.open();
    // dismiss() hides the overlay at once but leaves the freeing to a queued job.
    editor.notices.dismiss();

    EXPECT_FALSE (editor.notices.isVisible());
    EXPECT_NE (editor.notices.textView, nullptr);
    EXPECT_NE (editor.notices.closeButton, nullptr);

    runPendingJobs();
    EXPECT_EQ (editor.notices.textView, nullptr);
    EXPECT_EQ (editor.notices.closeButton, nullptr);
}

TEST (NoticesOverlayDismiss, EscapeClosesAndOtherKeysPassOn)
{
    Editor editor;
    editor.notices.open();

    for (const auto& key :
         {juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::downKey),
          juce::KeyPress ('w', juce::ModifierKeys::ctrlModifier, 0)})
    {
        // Keys other than Escape return false, so they pass on to the parent, and they leave the
        // overlay open.
        EXPECT_FALSE (editor.notices.keyPressed (key)) << key.getTextDescription();
        EXPECT_TRUE (editor.notices.isVisible());
    }

    EXPECT_TRUE (editor.notices.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.notices.isVisible());
    runPendingJobs();
    EXPECT_EQ (editor.notices.textView, nullptr);
}

TEST (NoticesOverlayDismiss, ReopeningBeforeTheJobKeepsTheViewAndItsScrollPosition)
{
    Editor editor;
    editor.notices.open();
    juce::Component::SafePointer<juce::TextEditor> first (editor.notices.textView.get());
    auto* viewport = viewportOf (*first);
    ASSERT_NE (viewport, nullptr);
    // The viewport clamps 900 to the text's extent; the assertion only requires that the view
    // moved at all.
    viewport->setViewPosition (0, 900);
    const auto scrolled = viewport->getViewPosition();
    ASSERT_GT (scrolled.y, 0);

    // Dismissing and reopening before the freeing job runs means the job must find the overlay
    // open again and leave the same view in place.
    editor.notices.dismiss();
    editor.notices.open();
    runPendingJobs();

    EXPECT_TRUE (editor.notices.isVisible());
    // Same object, checked through a SafePointer, which would read null had the view been deleted.
    EXPECT_EQ (editor.notices.textView.get(), first.getComponent());
    EXPECT_EQ (viewportOf (*editor.notices.textView)->getViewPosition(), scrolled);
}

TEST (NoticesOverlayDismiss, ReopeningAfterTheJobRebuildsTheTextFromTheTop)
{
    Editor editor;
    editor.notices.open();
    juce::Component::SafePointer<juce::TextEditor> first (editor.notices.textView.get());
    viewportOf (*first)->setViewPosition (0, 900);

    editor.notices.dismiss();
    runPendingJobs();
    // The SafePointer now reads null, so the first view was deleted and the next open() has to
    // build a fresh one.
    EXPECT_EQ (first.getComponent(), nullptr);

    editor.notices.open();
    ASSERT_NE (editor.notices.textView, nullptr);
    EXPECT_TRUE (showsFirstLineAtTop (*viewportOf (*editor.notices.textView)));
    EXPECT_EQ (editor.notices.textView->getCaretPosition(), 0);
    EXPECT_TRUE (editor.notices.textView->getText() == noticesFromSourceTree());
}

TEST (NoticesOverlayDismiss, PendingJobAfterTheOverlayIsGoneDoesNothing)
{
    {
        Editor editor;
        editor.notices.open();
        // The job is queued while the overlay exists; leaving the scope destroys the editor and
        // overlay before the job runs.
        editor.notices.dismiss();
    }
    runPendingJobs(); // must not touch the destroyed overlay
    SUCCEED();
}

TEST (NoticesOverlayDismiss, TwoDismissalsAroundAReopeningFreeOnlyOnce)
{
    Editor editor;
    editor.notices.open();
    // Two jobs end up queued; after both have run the children are gone, and a later open() still
    // builds new ones.
    editor.notices.dismiss();
    editor.notices.open();
    editor.notices.dismiss();
    runPendingJobs();
    EXPECT_EQ (editor.notices.textView, nullptr);

    editor.notices.open();
    EXPECT_NE (editor.notices.textView, nullptr);
    EXPECT_TRUE (editor.notices.isVisible());
}

TEST (NoticesOverlayMenu, AddsTheItemWithItsOwnActionAndJucesActionId)
{
    Editor editor;
    juce::PopupMenu menu;
    menu.addItem (1, "Before");
    // The item is appended after the existing one, which must stay untouched.
    tolmnotices::addMenuItem (menu, editor.notices);

    const juce::PopupMenu::Item* notices = nullptr;
    auto count = 0;
    // Walks the top-level items only and picks out the notices item by the prefix of its text.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        ++count;
        if (it.getItem().text.startsWith ("Third"))
            notices = &it.getItem();
    }

    ASSERT_NE (notices, nullptr);
    EXPECT_EQ (count, 2);
    // The text ends with U+2026, the horizontal ellipsis, given here as its three UTF-8 bytes; the
    // 19 characters of "Third-party notices" plus that one make 20.
    EXPECT_TRUE (notices->text == juce::String (juce::CharPointer_UTF8 ("Third-party notices\xe2\x80\xa6")));
    EXPECT_EQ (notices->text.length(), 20);
    EXPECT_EQ (notices->text.getLastCharacter(), (juce::juce_wchar) 0x2026);
    // The item carries -1 as its id and relies on its own action rather than on an id to report
    // the choice.
    EXPECT_EQ (notices->itemID, -1);
    EXPECT_TRUE (notices->isEnabled);
    EXPECT_FALSE (notices->isTicked);
    EXPECT_EQ (notices->subMenu, nullptr);
    ASSERT_TRUE (notices->action != nullptr);

    // Choosing it runs the action, which opens the overlay.
    notices->action();
    EXPECT_TRUE (editor.notices.isVisible());
    EXPECT_NE (editor.notices.textView, nullptr);
    EXPECT_NE (editor.notices.closeButton, nullptr);
}

TEST (NoticesOverlayMenu, ChoosingItAfterTheOverlayIsGoneDoesNothing)
{
    juce::PopupMenu menu;
    {
        Editor editor;
        // The menu outlives the editor, so its stored action refers to an overlay that no longer
        // exists when it runs.
        tolmnotices::addMenuItem (menu, editor.notices);
    }

    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    ASSERT_TRUE (it.getItem().action != nullptr);
    it.getItem().action(); // must not touch the destroyed overlay
    SUCCEED();
}

TEST (NoticesOverlayOnScreen, OpeningTakesTheFocusSoEscapeFromTheKeyboardCloses)
{
    Editor editor;
    OnScreen screen (editor);
    editor.notices.open();

    // open() gives the overlay keyboard focus, and the overlay is the editor's last, topmost
    // child.
    EXPECT_TRUE (editor.notices.hasKeyboardFocus (false));
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.notices), editor.getNumChildComponents() - 1);

    // 'x' is not consumed, so the peer reports false and the overlay stays open.
    EXPECT_FALSE (screen.key (juce::KeyPress ('x')));
    EXPECT_TRUE (editor.notices.isVisible());

    EXPECT_TRUE (screen.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.notices.isVisible());
    runPendingJobs();
    EXPECT_EQ (editor.notices.textView, nullptr);
}

TEST (NoticesOverlayOnScreen, ClickOnTheVeilClosesAndNeverReachesTheControlBeneath)
{
    Editor editor;
    OnScreen screen (editor);
    auto beneath = 0;
    editor.control.onClick = [&] { ++beneath; };
    editor.notices.open();

    // (40, 25) lies inside the control's (10, 10, 60, 30) and left of the card's x 120; the
    // overlay takes the click, so the control's onClick never runs.
    screen.click ({40.0f, 25.0f}); // over the control, outside the card
    EXPECT_FALSE (editor.notices.isVisible());
    EXPECT_EQ (beneath, 0);
}

TEST (NoticesOverlayOnScreen, ClickInsideTheCardKeepsItOpen)
{
    Editor editor;
    OnScreen screen (editor);
    editor.notices.open();
    const auto card = tolmnotices::Overlay::cardFor (editor.getLocalBounds()).toFloat();

    // One point in each part of the card that is not the button: the title strip above y 44, the
    // margin below the view, and the text view itself.
    for (const auto at : {card.getPosition() + juce::Point<float> (100.0f, 20.0f),   // the title strip
                          card.getPosition() + juce::Point<float> (40.0f, 530.0f),   // below the view
                          card.getPosition() + juce::Point<float> (300.0f, 200.0f)}) // in the view
    {
        screen.click (at);
        EXPECT_TRUE (editor.notices.isVisible()) << at.toString();
    }
}

TEST (NoticesOverlayOnScreen, ClickOnCloseClosesAndFrees)
{
    Editor editor;
    OnScreen screen (editor);
    editor.notices.open();

    // The overlay sits at the editor's origin, so the button's bounds within the overlay are also
    // editor coordinates for the click.
    screen.click (editor.notices.closeButton->getBounds().getCentre().toFloat());
    EXPECT_FALSE (editor.notices.isVisible());
    runPendingJobs();
    EXPECT_EQ (editor.notices.textView, nullptr);
    EXPECT_EQ (editor.notices.closeButton, nullptr);
}

TEST (NoticesOverlayOnScreen, EscapeStillClosesAfterAClickInTheText)
{
    Editor editor;
    OnScreen screen (editor);
    editor.notices.open();

    // Clicking the text moves focus into the view, a child of the overlay, which hasKeyboardFocus
    // (true) counts; Escape pressed there must still reach the overlay.
    screen.click (editor.notices.textView->getBounds().getCentre().toFloat());
    ASSERT_TRUE (editor.notices.isVisible());
    EXPECT_TRUE (editor.notices.hasKeyboardFocus (true));

    EXPECT_TRUE (screen.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor.notices.isVisible());
}
