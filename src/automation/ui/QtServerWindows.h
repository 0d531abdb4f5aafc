#pragma once

// The library's windows over Qt: the desktop program's own signal
// generator, diagnostics, P1dB, AM-to-PM, measurement-file, calibration and
// kit windows, and the library's own SaveLoad, shown modally on the
// client's thread over that thread's session.

#include <string_view>

namespace vesk {

// Whether Qt can open windows with this environment: DISPLAY and
// WAYLAND_DISPLAY (null or empty when unset) and QT_QPA_PLATFORM (the
// platform list, "name[:options];name..."). Without a platform named, X11 or
// Wayland must be there; "xcb" needs DISPLAY and "wayland" WAYLAND_DISPLAY;
// any other named platform (offscreen, vnc, eglfs, ...) draws without them.
bool DisplayUsable(std::string_view display, std::string_view waylandDisplay,
                   std::string_view platform);

} // namespace vesk
