/*
 * Drives the X server as a user's mouse and keyboard would, through the XTest extension, and asks
 * the server where windows lie. Each function shares one connection, opened on first use. Every
 * injected event is flushed at once, so it reaches the server before the caller goes on. The
 * window queries use XTranslateCoordinates, whose child result names the subwindow containing a
 * point.
 */
#include "tests/e2e/XInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace nmbl::test::xinput
{
namespace
{
// Opened once, on first use, and never closed; it stays null without a display, so callers check
// available() before anything else.
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

Window root()
{
    return DefaultRootWindow (display());
}
} // namespace

bool available()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &event, &error, &major, &minor);
}

void moveTo (int x, int y)
{
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent (display(), -1, x, y, CurrentTime);
    XFlush (display());
}

void button (int number, bool down)
{
    XTestFakeButtonEvent (display(), (unsigned int) number, down ? True : False, CurrentTime);
    XFlush (display());
}

void key (const char* name, bool down)
{
    const auto code = XKeysymToKeycode (display(), XStringToKeysym (name));
    XTestFakeKeyEvent (display(), code, down ? True : False, CurrentTime);
    XFlush (display());
}

// Modifiers go down and come up in the order given, with the key tapped while all are held.
void tap (const char* name, std::initializer_list<const char*> modifiers)
{
    for (const auto* modifier : modifiers)
        key (modifier, true);

    key (name, true);
    key (name, false);

    for (const auto* modifier : modifiers)
        key (modifier, false);
}

// Translating from root to root only fills child: the root's direct child under the point, or 0
// over bare root.
unsigned long topLevelAt (int x, int y)
{
    int localX = 0, localY = 0;
    Window child = 0;
    XTranslateCoordinates (display(), root(), root(), x, y, &localX, &localY, &child);
    return child;
}

void originOf (unsigned long window, int& x, int& y)
{
    Window child = 0;
    XTranslateCoordinates (display(), window, root(), 0, 0, &x, &y, &child);
}

// Walks down one child per step until none contains the point: a point in a grandchild of the
// window gives 2.
int depthBelow (unsigned long window, int x, int y)
{
    int localX = 0, localY = 0;
    Window child = 0;

    if (!XTranslateCoordinates (display(), root(), window, x, y, &localX, &localY, &child))
        return -1;

    XWindowAttributes attributes;

    if (!XGetWindowAttributes (display(), window, &attributes) || localX < 0 || localY < 0 ||
        localX >= attributes.width || localY >= attributes.height)
        return -1;

    auto depth = 0;

    // Each step turns the point into the next child's own coordinates before asking for its child.
    for (auto parent = (Window) window; child != 0; ++depth)
    {
        const auto next = child;
        XTranslateCoordinates (display(), parent, next, localX, localY, &localX, &localY, &child);
        parent = next;
    }

    return depth;
}
} // namespace nmbl::test::xinput
