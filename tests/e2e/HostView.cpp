/*
 * Serves a plug-in's Linux view from the host side in end-to-end tests. RunLoop keeps the
 * descriptor watches and repeating timers the plug-in registers, under one mutex. Its runOnce
 * polls a copy of the watches and then fires the timers that are due. It checks registration again
 * before each callback, so callbacks may unregister handlers. HostWindow opens its own X
 * connection and top-level window, registers that connection's descriptor with the same loop so
 * its events are drained there, and hands the loop out through queryInterface. Its destructor
 * unregisters before the display is closed.
 */
#include "tests/e2e/HostView.h"

#include <pluginterfaces/base/funknown.h>

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>

// The SDK leaves these interfaces' ids to the code that uses them.
namespace Steinberg
{
// Each macro defines the iid object the interface only declares, which the answer template and
// iidEqual compare against.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg

namespace nmbl::test
{
namespace
{
using Steinberg::tresult;
namespace linux = Steinberg::Linux;

// Common queryInterface body: gives out self, with a reference added, for FUnknown or the one
// interface the class implements. Any other iid gets kNoInterface with the out pointer set to
// null, so a caller never reads a leftover value.
template <typename Interface>
tresult answer (Interface* self, const Steinberg::TUID iid, void** object)
{
    if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid)
        || Steinberg::FUnknownPrivate::iidEqual (iid, Interface::iid))
    {
        self->addRef();
        *object = self;
        return Steinberg::kResultOk;
    }

    *object = nullptr;
    return Steinberg::kNoInterface;
}

::Display* xDisplay (void* display)
{
    return static_cast<::Display*> (display);
}
} // namespace

//==============================================================================
tresult PLUGIN_API RunLoop::registerEventHandler (linux::IEventHandler* handler, linux::FileDescriptor fd)
{
    // Only null is refused: the same handler may be registered more than once, each time as its
    // own watch.
    if (handler == nullptr)
        return Steinberg::kInvalidArgument;

    const std::lock_guard<std::mutex> held (lock);
    watches.push_back ({ handler, fd });
    return Steinberg::kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> held (lock);
    const auto before = watches.size();
    // Removes every watch of the handler, whatever its descriptor; kInvalidArgument when there was
    // none.
    std::erase_if (watches, [handler] (const Watch& watch) { return watch.handler == handler; });
    return watches.size() < before ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
}

tresult PLUGIN_API RunLoop::registerTimer (linux::ITimerHandler* handler, linux::TimerInterval milliseconds)
{
    // A zero interval would leave the timer due on every pass, with a poll wait of zero.
    if (handler == nullptr || milliseconds == 0)
        return Steinberg::kInvalidArgument;

    const std::lock_guard<std::mutex> held (lock);
    const auto interval = std::chrono::milliseconds (milliseconds);
    // The first firing is one interval from now, not at once.
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return Steinberg::kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer (linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> held (lock);
    const auto before = timers.size();
    std::erase_if (timers, [handler] (const Timer& timer) { return timer.handler == handler; });
    return timers.size() < before ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
}

tresult PLUGIN_API RunLoop::queryInterface (const Steinberg::TUID iid, void** object)
{
    return answer<linux::IRunLoop> (this, iid, object);
}

size_t RunLoop::watchedDescriptors()
{
    const std::lock_guard<std::mutex> held (lock);
    return watches.size();
}

// Matches handler and descriptor both, so a handler registered again on another descriptor is not
// served for the old one.
bool RunLoop::stillWatched (const Watch& watch)
{
    const std::lock_guard<std::mutex> held (lock);
    return std::any_of (watches.begin(),
                        watches.end(),
                        [&] (const Watch& w) { return w.handler == watch.handler && w.fd == watch.fd; });
}

// Example: longest 100 ms with a timer due in 30 ms waits 30 ms; an overdue timer clamps the wait
// to zero rather than going negative.
void RunLoop::runOnce (std::chrono::milliseconds longest)
{
    std::vector<Watch> polled;
    auto wait = std::chrono::duration_cast<Clock::duration> (longest);
    {
        const std::lock_guard<std::mutex> held (lock);
        polled = watches;
        const auto now = Clock::now();
        for (const auto& timer : timers)
            wait = std::min (wait, std::max (Clock::duration::zero(), timer.due - now));
    }

    std::vector<pollfd> fds;
    for (const auto& watch : polled)
        fds.push_back ({ watch.fd, POLLIN, 0 });

    // Rounding up keeps a 0.4 ms remainder from becoming a 0 ms poll that wakes before the timer
    // is due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds> (wait).count();
    // With no descriptors, poll still sleeps for the timeout, so the loop still waits for timers.
    // A timeout or error skips the descriptors. The lock is not held here, so callbacks can
    // register and unregister without deadlock.
    if (::poll (fds.data(), (nfds_t) fds.size(), (int) ms) > 0)
    {
        // A handler may unregister others, its own descriptor included, while it runs.
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && stillWatched (polled[i]))
                polled[i].handler->onFDIsSet (polled[i].fd);
    }

    // Due timers are chosen under the lock and rescheduled from now, not from their old due time,
    // so a late pass fires each timer once instead of catching up.
    std::vector<linux::ITimerHandler*> due;
    {
        const std::lock_guard<std::mutex> held (lock);
        const auto now = Clock::now();
        for (auto& timer : timers)
        {
            if (timer.due <= now)
            {
                due.push_back (timer.handler);
                timer.due = now + timer.interval;
            }
        }
    }

    // Callbacks run without the lock; an earlier callback may have unregistered this timer, hence
    // the check.
    for (auto* handler : due)
    {
        const auto registered = [&]
        {
            const std::lock_guard<std::mutex> held (lock);
            return std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; });
        }();

        if (registered)
            handler->onTimer();
    }
}

//==============================================================================
HostWindow::HostWindow (RunLoop& loopIn, int xIn, int yIn, int width, int height)
    : loop (loopIn)
    , x (xIn)
    , y (yIn)
{
    // Xvfb without a window manager answers some of a toolkit's requests with errors
    // (BadAtom for WM_STATE); Xlib's default handler would end the process.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    // No X server leaves display null: window stays 0, nothing is registered, and resizeView
    // refuses.
    auto* const d = XOpenDisplay (nullptr);
    display = d;
    if (d == nullptr)
        return;

    // Sizes are clamped to at least 1 because X rejects zero-sized windows.
    window = XCreateSimpleWindow (d,
                                  DefaultRootWindow (d),
                                  x,
                                  y,
                                  (unsigned int) std::max (width, 1),
                                  (unsigned int) std::max (height, 1),
                                  0,
                                  BlackPixel (d, DefaultScreen (d)),
                                  BlackPixel (d, DefaultScreen (d)));
    XStoreName (d, window, "Nimbrel Bare Host");
    XSelectInput (d, window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
    XMapWindow (d, window);
    // Syncing makes the window exist on the server before anyone attaches a view to its id.
    XSync (d, False);

    // The host's connection is drained by Events::onFDIsSet from the same loop as the plug-in's
    // descriptors.
    loop.registerEventHandler (&events, ConnectionNumber (d));
}

HostWindow::~HostWindow()
{
    // Unregistering first ensures the loop never calls onFDIsSet on a closed display.
    loop.unregisterEventHandler (&events);

    if (auto* const d = xDisplay (display))
    {
        XDestroyWindow (d, window);
        XCloseDisplay (d);
    }
}

// The X window is resized and synced before the view hears of it, so onSize sees the window at its
// new size; the view's answer is returned.
tresult PLUGIN_API HostWindow::resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr || display == nullptr)
        return Steinberg::kInvalidArgument;

    XResizeWindow (xDisplay (display),
                   window,
                   (unsigned int) std::max (newSize->getWidth(), 1),
                   (unsigned int) std::max (newSize->getHeight(), 1));
    XSync (xDisplay (display), False);
    return view->onSize (newSize);
}

tresult PLUGIN_API HostWindow::queryInterface (const Steinberg::TUID iid, void** object)
{
    // The frame is where the plug-in looks for the run loop, as the interface asks.
    if (Steinberg::FUnknownPrivate::iidEqual (iid, linux::IRunLoop::iid))
        return loop.queryInterface (iid, object);

    return answer<Steinberg::IPlugFrame> (this, iid, object);
}

// Reads and throws away every queued event, so the connection's input does not pile up between
// passes.
void PLUGIN_API HostWindow::Events::onFDIsSet (linux::FileDescriptor)
{
    auto* const d = xDisplay (owner.display);
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
    }
}

tresult PLUGIN_API HostWindow::Events::queryInterface (const Steinberg::TUID iid, void** object)
{
    return answer<linux::IEventHandler> (this, iid, object);
}
} // namespace nmbl::test
