#pragma once
// The kind of desktop session the program starts in.
namespace DesktopSession {

// True in a Wayland session (WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland).
bool IsWayland();

// Before the application object is made: in a Wayland session with XWayland, runs the program
// on X11 unless the user chose a platform with QT_QPA_PLATFORM. The floating window needs X11
// to place itself, hide at the desktop's edges and stay on top. True when it chose X11.
bool PreferXWayland();

} // namespace DesktopSession
