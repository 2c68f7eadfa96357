#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
// Outside a JUCE application Xlib's default error handler ends the process,
// and a window under Xvfb without a window manager raises harmless errors
// (BadAtom for WM_STATE). Tests that open windows or menus must survive them.
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace

// JUCE's message manager, fonts and timers need the GUI initialiser even in
// tests that never open a window.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ignoreXErrors();
    return RUN_ALL_TESTS();
}
