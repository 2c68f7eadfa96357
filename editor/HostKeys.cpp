#include "editor/HostKeys.h"

bool HostKeys::sitsInHostWindow (juce::AudioProcessor::WrapperType wrapper) noexcept
{
    return wrapper != juce::AudioProcessor::wrapperType_Undefined &&
           wrapper != juce::AudioProcessor::wrapperType_Standalone;
}

#if JUCE_LINUX || JUCE_BSD

namespace
{
// JUCE's codes for keys that have no character, taken before X11's headers
// turn the name KeyPress into a number.
const int extendedKeyFlag = juce::KeyPress::leftKey & ~0xff;
} // namespace

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <clocale>
#include <set>
#include <utility>

namespace
{
constexpr int keyPressType = KeyPress;
#undef KeyPress

// JUCE reads the keypad's keys as their twins on the main keyboard.
constexpr std::pair<KeySym, KeySym> keypadTwins[] = {
    {XK_KP_Add, XK_plus},
    {XK_KP_Subtract, XK_hyphen},
    {XK_KP_Divide, XK_slash},
    {XK_KP_Multiply, XK_asterisk},
    {XK_KP_Enter, XK_Return},
    {XK_KP_Insert, XK_Insert},
    {XK_Delete, XK_Delete},
    {XK_KP_Delete, XK_Delete},
    {XK_KP_Left, XK_Left},
    {XK_KP_Right, XK_Right},
    {XK_KP_Up, XK_Up},
    {XK_KP_Down, XK_Down},
    {XK_KP_Home, XK_Home},
    {XK_KP_End, XK_End},
    {XK_KP_Page_Down, XK_Page_Down},
    {XK_KP_Page_Up, XK_Page_Up},
    {XK_KP_0, XK_0},
    {XK_KP_1, XK_1},
    {XK_KP_2, XK_2},
    {XK_KP_3, XK_3},
    {XK_KP_4, XK_4},
    {XK_KP_5, XK_5},
    {XK_KP_6, XK_6},
    {XK_KP_7, XK_7},
    {XK_KP_8, XK_8},
    {XK_KP_9, XK_9},
};

// Keys without a character that JUCE still reports as pressed (F1 to F35 as well).
constexpr KeySym keysWithoutCharacter[] = {
    XK_Left,   XK_Right,  XK_Up,  XK_Down,   XK_Page_Up, XK_Page_Down, XK_End,          XK_Home,
    XK_Delete, XK_Insert, XK_Tab, XK_Return, XK_Escape,  XK_BackSpace, XK_ISO_Left_Tab,
};

/** What JUCE's own X11 peer makes of a key event (JUCE 7.0.5): the modifier
    flag the key is, whether it reaches keyStateChanged and keyPressed, and the
    code and character keyPressed gets. Kept to JUCE's rules, so that the
    editor sees the same keys whichever of the two reads them. */
struct JuceKey
{
    int modifier = 0;
    bool isModifier = false;
    bool changesKeyState = false;
    bool isPress = false;
    int code = 0;
    juce::juce_wchar character = 0;
};

void readModifier (KeySym sym, JuceKey& key)
{
    // The lock keys count as modifiers without a flag of their own.
    constexpr std::pair<KeySym, int> modifierKeys[] = {
        {XK_Shift_L, juce::ModifierKeys::shiftModifier},
        {XK_Shift_R, juce::ModifierKeys::shiftModifier},
        {XK_Control_L, juce::ModifierKeys::ctrlModifier},
        {XK_Control_R, juce::ModifierKeys::ctrlModifier},
        {XK_Alt_L, juce::ModifierKeys::altModifier},
        {XK_Alt_R, juce::ModifierKeys::altModifier},
        {XK_Num_Lock, 0},
        {XK_Caps_Lock, 0},
        {XK_Scroll_Lock, 0},
    };

    for (const auto& [modifierKey, flag] : modifierKeys)
    {
        if (sym == modifierKey)
        {
            key.isModifier = true;
            key.modifier = flag;
        }
    }
}

JuceKey pressedKey (::Display* display, XKeyEvent& event, bool shiftDown)
{
    char utf8[64] = {};
    KeySym sym = NoSymbol;

    // JUCE reads the text in the user's locale.
    const juce::String oldLocale (std::setlocale (LC_ALL, nullptr));
    std::setlocale (LC_ALL, "");
    XLookupString (&event, utf8, sizeof (utf8) - 1, &sym, nullptr);

    if (oldLocale.isNotEmpty())
        std::setlocale (LC_ALL, oldLocale.toRawUTF8());

    JuceKey key;
    key.character = juce::CharPointer_UTF8 (utf8).getAndAdvance();
    key.code = (int) key.character;

    if (key.code < 0x20)
        key.code = (int) XkbKeycodeToKeysym (display, (KeyCode) event.keycode, 0, shiftDown ? 1 : 0);

    readModifier (sym, key);
    key.changesKeyState = sym != NoSymbol && !key.isModifier;

    if ((sym & 0xff00) == 0xff00 || key.code == XK_ISO_Left_Tab)
    {
        for (const auto& [keypad, main] : keypadTwins)
            if (sym == keypad)
                key.code = (int) main;

        for (const auto special : keysWithoutCharacter)
            if (key.code == (int) special)
                key.isPress = true;

        if (key.code == XK_ISO_Left_Tab)
            key.code = XK_Tab;

        if (key.code == XK_Tab || key.code == XK_Return || key.code == XK_Escape || key.code == XK_BackSpace)
        {
            key.code &= 0xff;
        }
        else if (key.isPress)
        {
            key.code = (key.code & 0xff) | extendedKeyFlag;
        }
        else if (sym >= XK_F1 && sym <= XK_F35)
        {
            key.isPress = true;
            key.code = (int) (sym & 0xff) | extendedKeyFlag;
        }
    }

    if (utf8[0] != 0 || ((sym & 0xff00) == 0 && sym >= 8))
        key.isPress = true;

    return key;
}

JuceKey releasedKey (::Display* display, const XKeyEvent& event)
{
    JuceKey key;
    const auto sym = XkbKeycodeToKeysym (display, (KeyCode) event.keycode, 0, 0);
    readModifier (sym, key);
    key.changesKeyState = sym != NoSymbol && !key.isModifier;
    return key;
}

/** JUCE's keyboard modifiers for the state an X event carries. */
int modifiersIn (unsigned int state)
{
    auto flags = 0;

    if ((state & ShiftMask) != 0)
        flags |= juce::ModifierKeys::shiftModifier;

    if ((state & ControlMask) != 0)
        flags |= juce::ModifierKeys::ctrlModifier;

    if ((state & Mod1Mask) != 0)
        flags |= juce::ModifierKeys::altModifier;

    return flags;
}
} // namespace

//==============================================================================
struct HostKeys::Relay
{
    Relay (juce::Component& editorToServe, ::Window peerWindow)
        : editor (editorToServe)
        , juceWindow (peerWindow)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        // Selections of our own, beside JUCE's: where the focus goes. The root
        // window hears of every move, also those the window manager makes
        // between other windows.
        rootWindow = DefaultRootWindow (display);
        XSelectInput (display, juceWindow, FocusChangeMask);
        XSelectInput (display, rootWindow, FocusChangeMask);

        XSetWindowAttributes attributes{};
        attributes.event_mask = KeyPressMask | KeyReleaseMask;
        keyWindow = XCreateWindow (display, juceWindow, -1, -1, 1, 1, 0, 0, InputOnly,
                                   nullptr /* the parent's visual */, CWEventMask, &attributes);
        XMapWindow (display, keyWindow);

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display),
                                                  [self = juce::WeakReference<Relay> (this)] (int)
                                                  {
                                                      if (auto* relay = self.get())
                                                          relay->readEvents();
                                                  });
        followFocus();
        readEvents();
    }

    ~Relay()
    {
        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));

        // JUCE's window keeps the focus when ours goes.
        XSelectInput (display, juceWindow, NoEventMask);
        XSelectInput (display, rootWindow, NoEventMask);
        XDestroyWindow (display, keyWindow);
        XCloseDisplay (display);
    }

    /** JUCE sets the focus on its own window when it wants the keys; we hold
        it in ours, inside JUCE's, where JUCE still counts itself focused. */
    void followFocus()
    {
        watchModal();
        const auto focus = currentFocus();

        if (focus == juceWindow)
        {
            takeFocus();
        }
        else if (focus != keyWindow && focus != windowOf (borrower) &&
                 juce::Time::getMillisecondCounter() < reclaimUntilMs)
        {
            reclaimUntilMs = 0;
            takeFocus();
        }
    }

    /** JUCE gives the window of a menu or message box over the editor the
        focus (when it opens, or when it is clicked), and then no longer knows
        which component to hand it back to: when the window closed, X or the
        window manager would pass it to some other window. It comes back here
        instead, unless the user has put it elsewhere meanwhile. A window
        manager that passes it on after that (as it does when one of its own
        windows goes) has it taken back once, right away. */
    void watchModal()
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();

        if (display == nullptr || modal == nullptr || modal == borrower ||
            !editor.isCurrentlyBlockedByAnotherModalComponent())
            return;

        borrower = modal;

        // Called before JUCE takes the closing window away.
        auto* onClose = juce::ModalCallbackFunction::create (
            [self = juce::WeakReference<Relay> (this)] (int)
            {
                if (auto* relay = self.get())
                    relay->modalClosed();
            });
        juce::ModalComponentManager::getInstance()->attachCallback (modal, onClose);
    }

    void modalClosed()
    {
        if (isFocusFree (windowOf (borrower)))
        {
            takeFocus();
            reclaimUntilMs = juce::Time::getMillisecondCounter() + reclaimMs;

            // JUCE may have lost track of the component that had it.
            if (!editor.hasKeyboardFocus (true))
                editor.grabKeyboardFocus();
        }

        readEvents(); // what the round trips queued
    }

    static ::Window windowOf (const juce::Component* component)
    {
        auto* peer = component != nullptr ? component->getPeer() : nullptr;
        return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
    }

    /** Hears of every press JUCE hands out: one on a menu gives it the focus. */
    struct PressWatch : juce::MouseListener
    {
        explicit PressWatch (Relay& relayToTell)
            : relay (relayToTell)
        {
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        }

        ~PressWatch() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

        void mouseDown (const juce::MouseEvent&) override { relay.watchModal(); }

        Relay& relay;
    };

    bool isFocusFree (::Window closing) const
    {
        const auto focus = currentFocus();
        return (closing != 0 && focus == closing) || focus == 0 || focus == PointerRoot || focus == rootWindow;
    }

    ::Window currentFocus() const
    {
        ::Window focus = 0;
        int revertTo = 0;
        XGetInputFocus (display, &focus, &revertTo);
        return focus;
    }

    void takeFocus()
    {
        XSetInputFocus (display, keyWindow, RevertToParent, CurrentTime);
        XSync (display, False); // JUCE asks the server next whether its window has the focus
    }

    void readEvents()
    {
        // Calls that wait for a reply can queue events without the descriptor
        // becoming readable again: empty the queue each time.
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MappingNotify)
            {
                XRefreshKeyboardMapping (&event.xmapping);
            }
            else if (event.type == FocusIn || event.type == FocusOut)
            {
                followFocus();
            }
            else if ((event.type == keyPressType || event.type == KeyRelease) && event.xkey.window == keyWindow)
            {
                if (!handleKey (event.xkey))
                    return;
            }
        }
    }

    /** Gives a key to JUCE's peer as JUCE's own X11 code would, and hands on
        what no component used. False when this went while JUCE had the key. */
    bool handleKey (XKeyEvent& event)
    {
        const auto isPress = event.type == keyPressType;
        auto used = false;

        // JUCE drops the release X sends with each repeat of a held key.
        if ((isPress || !isAutoRepeat (event)) && !deliver (event, isPress, used))
            return false;

        // A key the host sent us itself goes back nowhere; a release goes
        // where its press went.
        if (isPress && !used && !event.send_event)
        {
            forward (event, KeyPressMask);
            keysWithHost.insert (event.keycode);
        }
        else if (!isPress && keysWithHost.erase (event.keycode) > 0)
        {
            forward (event, KeyReleaseMask);
        }

        return true;
    }

    /** The key to JUCE's peer: the modifiers it changes, then keyStateChanged
        and keyPressed as JUCE's X11 peer calls them. False when this went meanwhile. */
    bool deliver (XKeyEvent& event, bool isPress, bool& used)
    {
        auto* peer = editor.getPeer();

        if (peer == nullptr)
            return true;

        const juce::WeakReference<Relay> self (this);
        auto& modifiers = juce::ModifierKeys::currentModifiers;
        const auto oldModifiers = modifiers;
        modifiers = oldModifiers.withOnlyMouseButtons().withFlags (modifiersIn (event.state));

        const auto key = isPress ? pressedKey (display, event, modifiers.isShiftDown()) : releasedKey (display, event);
        modifiers = isPress ? modifiers.withFlags (key.modifier) : modifiers.withoutFlags (key.modifier);

        if (modifiers != oldModifiers)
            peer->handleModifierKeysChange();

        if (self == nullptr)
            return false;

        if (key.changesKeyState)
            used = peer->handleKeyUpOrDown (isPress);

        if (self == nullptr)
            return false;

        if (isPress && key.isPress)
            used = peer->handleKeyPress (key.code, key.character) || used;

        return self != nullptr;
    }

    /** A release that X sends with the next press of a held key. */
    bool isAutoRepeat (const XKeyEvent& release) const
    {
        if (XPending (display) == 0)
            return false;

        XEvent next;
        XPeekEvent (display, &next);
        return next.type == keyPressType && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
    }

    /** Sends the event to the window that would have had it without JUCE's:
        the first window from the host's own up that a client listens on for
        it, unless one on the way stops it, as X propagates a key. */
    void forward (XKeyEvent event, long mask)
    {
        const auto hostWindow = parentOf (juceWindow);
        auto target = hostWindow;
        ::Window child = 0;

        for (;;)
        {
            XWindowAttributes attributes;

            if (target == 0 || XGetWindowAttributes (display, target, &attributes) == 0)
                return;

            if ((attributes.all_event_masks & mask) != 0)
                break;

            if ((attributes.do_not_propagate_mask & mask) != 0 || target == attributes.root)
                return;

            child = target;
            target = parentOf (target);
        }

        event.window = target;
        event.subwindow = target == hostWindow ? 0 : child;
        ::Window under = 0;
        XTranslateCoordinates (display, event.root, target, event.x_root, event.y_root, &event.x, &event.y, &under);
        XSendEvent (display, target, False, mask, reinterpret_cast<XEvent*> (&event));
        XFlush (display);
    }

    ::Window parentOf (::Window window) const
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            XFree (children);

        return parent;
    }

    juce::Component& editor;
    const ::Window juceWindow;
    ::Display* display = nullptr;
    ::Window rootWindow = 0;
    ::Window keyWindow = 0;
    juce::Component::SafePointer<juce::Component> borrower; // the last menu or box seen over the editor
    juce::uint32 reclaimUntilMs = 0;                        // the focus was just taken back from a closing window

    // Long enough for a window manager to pass the focus on, too short for a user to.
    static constexpr juce::uint32 reclaimMs = 500;
    std::set<unsigned int> keysWithHost; // pressed keys the host had, until they are released
    PressWatch pressWatch{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (Relay)
    JUCE_DECLARE_NON_COPYABLE (Relay)
};

#else

struct HostKeys::Relay
{
};

#endif

//==============================================================================
HostKeys::HostKeys (juce::Component& editor, bool sitsInHost)
    : juce::ComponentMovementWatcher (&editor)
    , inHostWindow (sitsInHost)
{
    componentPeerChanged();
}

HostKeys::~HostKeys() = default;

void HostKeys::componentPeerChanged()
{
    relay.reset();

#if JUCE_LINUX || JUCE_BSD
    auto* editor = getComponent();

    if (inHostWindow && editor != nullptr)
        if (auto* peer = editor->getPeer())
            relay = std::make_unique<Relay> (*editor, (::Window) peer->getNativeHandle());
#endif
}
