#pragma once
// Whether the desktop shows tray icons, and putting a window away accordingly. Without a tray
// host (stock GNOME, for one) a hidden main window could only be reached by starting the
// program again, so it is minimised to the taskbar instead. UI thread only.
class QWidget;

namespace TrayHost {

// True while a tray host (a system tray, or a StatusNotifier host) takes our icon.
bool Available();

// Hides `window` when a tray icon can bring it back, minimises it otherwise.
void PutAway(QWidget* window);

} // namespace TrayHost
