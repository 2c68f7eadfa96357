#pragma once

#include <dlfcn.h>

namespace nmbl::test
{
/** Outside a JUCE application Xlib's default error handler ends the process,
    and a window under Xvfb without a window manager raises harmless errors
    (BadAtom for WM_STATE). Programs that open windows or menus must survive them. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace nmbl::test
