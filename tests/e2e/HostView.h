#pragma once

// The host's side of a plug-in's view on Linux: a top-level X window of its own
// to attach the view to, and the run loop of the host's GUI thread, which the
// frame lends the plug-in. From attached() on, JUCE serves its descriptors from
// this loop, so the thread that runs it is the plug-in's message thread.

#include <pluginterfaces/gui/iplugview.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace nmbl::test
{
/** The host's GUI thread's loop: descriptors and timers the plug-in registers,
    served on the thread that runs it. The plug-in may register and unregister
    from inside its own callbacks. */
class RunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    /** Waits for a registered descriptor or the next timer, at most so long, and
        serves every one that is ready. */
    void runOnce (std::chrono::milliseconds longest);

    /** How many descriptors are registered. */
    size_t watchedDescriptors();

private:
    using Clock = std::chrono::steady_clock;

    struct Watch
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool stillWatched (const Watch& watch);
    bool takeDueTimer (Steinberg::Linux::ITimerHandler*& handler);

    // The plug-in's handlers are held without references: it unregisters them before it lets them go.
    std::mutex lock;
    std::vector<Watch> watches;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> references { 1 };
};

/** A top-level X window of the host's, and the frame of the view attached to it:
    the frame follows the view's resize requests and hands out the run loop. */
class HostWindow final : public Steinberg::IPlugFrame
{
public:
    /** Opens the window at a point of the screen; it is shown at once (no window manager under Xvfb). */
    HostWindow (RunLoop& loop, int x, int y, int width, int height);
    ~HostWindow();

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    /** The X window to attach the view to (kPlatformTypeX11EmbedWindowID). */
    unsigned long handle() const { return window; }

    /** Where the window's top-left corner is on the screen. */
    int left() const { return x; }
    int top() const { return y; }

private:
    // The host's own connection: its events are read from the same loop.
    class Events final : public Steinberg::Linux::IEventHandler
    {
    public:
        explicit Events (HostWindow& ownerIn) : owner (ownerIn) {}

        void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor) override;
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        HostWindow& owner;
    };

    RunLoop& loop;
    Events events { *this };
    void* display = nullptr;
    unsigned long window = 0;
    int x = 0, y = 0;
    std::atomic<Steinberg::uint32> references { 1 };
};
} // namespace nmbl::test
