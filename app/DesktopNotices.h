#pragma once
// What the program tells the desktop's notification service, and when: a hotkey another
// program holds at start-up (once), and while the main window is hidden or minimised the
// events that otherwise only its prompts tell (a scheduled recording started or finished or
// could not start, a recording stopped by a full disk or a write error). A click on a
// notification shows the main window. The key "notify" in config.ini, section "Settings",
// turns them all off with 0 (missing: on).
//
// What the user asked to be told by their own settings is told whether the window shows or not,
// and "notify" does not keep it back: a recorded side that carries no sound ("silencewatch").
// UI thread only.
#include "engine/CaptureContext.h"
#include "windows/HotkeyEntry.h"

#include <QObject>
#include <QPointer>
#include <vector>

class DesktopNotifier;
class QWidget;

class DesktopNotices : public QObject {
    Q_OBJECT
public:
    // `mainDlg` owns this object; "notify" is read from the settings file now.
    explicit DesktopNotices(QWidget* mainDlg);

    bool Enabled() const { return enabled_; }
    DesktopNotifier* Notifier() const { return notifier_; }

    // The entries of `table` whose ids are in `takenIds` could not be registered at start-up.
    void HotkeysTaken(const HotkeyTable& table, const std::vector<int32_t>& takenIds);
    void TaskStarted();
    void TaskFinished();
    void TaskConflict();
    void StoppedByFullDisk();
    void StoppedByWriteError();
    // The recording's side of `lane` has carried no sound for a while, or its source is muted.
    void SideSilent(CaptureLane lane);

signals:
    // A notification was clicked.
    void showMainWindowRequested();

private:
    bool MainWindowHidden() const;
    void NotifyWhileHidden(const QString& summary, const QString& body);

    QPointer<QWidget> mainDlg_;
    DesktopNotifier* notifier_ = nullptr; // child
    bool enabled_ = true;
};
