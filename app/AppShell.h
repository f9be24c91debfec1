#pragma once
// The program as main() assembles it: the settings with their file, the next recording's
// choices, the main window with the prompts over it, the global hotkeys, the tray icon and
// desktop notifications, the floating window, the engine and its link, the task store with its
// scheduler, the recordings list, the flow's log and the recording controller. Members are
// declared in the order they are made, so they go in the reverse order: the controller first,
// then the list, the task store (its scheduler thread ends), the engine link (a recording still
// running is finished), the engine, the floating window and the main window. Every command,
// whatever it came from, is carried out in Execute. UI thread only; the scheduler's thread and
// the engine's and player's threads reach it only through queued signals.
#include "app/AppCommand.h"
#include "app/CSettingsStore.h"
#include "app/RecordingPlanner.h"
#include "app/TaskStoreStarts.h"
#include "common/CFileIni.h"
#include "tasks/CTriggerTask.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CallPictureCache;
class CallPictureLoader;
class CaptureAhead;
class CMainDlg;
class DesktopNotices;
class DialogPrompts;
class EngineRecorder;
class FloatingWindow;
class FolderFlowLog;
class GlobalHotkeys;
class HistoryKeeper;
class RecordingMarkStore;
class MainAdapter;
class PlayedApplications;
class PlayerPresenter;
class Record;
class RecordingChoices;
class RecordingController;
class RecordingListView;
class SDlgFlow;
class SShellNotifyIcon;
class SilenceMonitor;
class ServerStreamWatch;
class TaskStartBridge;
struct RecordingPlan;

class CallWatch;
class ServerCallStreams;

class AppShell : public QObject {
    Q_OBJECT
public:
    AppShell();
    ~AppShell() override;
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // Reads the settings, binds the hotkeys, shows the tray icon and the floating window,
    // links the engine, loads the history and the tasks (which starts the scheduler).
    void Start();

    // Carries out `command`. Recording commands go to the controller, which refuses them while
    // a prompt is open.
    void Execute(AppCommand command);

    // Ends the program: FinishSession, then the event loop ends. Once; later calls do nothing.
    void ExitProgram();
    // What every end of the program does, also when the session ends it (logout, shutdown):
    // a running recording finished and listed, playback stopped, history and settings
    // written. May run more than once.
    void FinishSession();
    bool IsExiting() const { return exiting_; }

    // The settings as the program holds them now (the choices' positions, tags and folder
    // included), and the exit's writes of them.
    AppSettings CurrentSettings() const;
    void WriteExitSettings();
    // Runs the settings dialog ("更多设置") and applies what it confirmed.
    void ApplyMoreSettings();
    // What a recording's plan takes from the settings beside the choices, right before it
    // starts: the split and its interval, the microphone source and the chosen applications
    // (for a call's recording, the call's program alone when applications are chosen).
    void CompletePlan(RecordingPlan& plan) const;

    CMainDlg& Window() const { return *window_; }
    RecordingChoices& Choices() const { return *choices_; }
    // Builds every recording's plan from the choices and the settings.
    RecordingPlanner& Planner() { return planner_; }
    RecordingController& Controller() const { return *controller_; }
    MainAdapter& List() const { return *list_; }
    // Each recording's marks, kept as they are set.
    RecordingMarkStore& Marks() const { return *marks_; }
    // The list on the window, whose requests the flow carries out.
    RecordingListView& RecordingsList() const { return *listView_; }
    CTriggerTask& TaskStore() { return taskStore_; }
    GlobalHotkeys& Hotkeys() const { return *hotkeys_; }
    SDlgFlow* FlowWindow() const;
    SShellNotifyIcon* TrayIcon() const { return trayIcon_; }
    EngineRecorder& Recorder() const { return *recorder_; }
    SilenceMonitor& Silence() const { return *silence_; }
    CallWatch& Calls() const { return *callWatch_; }

private:
    void LoadSettings();
    void CreateTrayIcon();
    void AttachEngine();
    void AttachSilenceWatch();
    void AttachCallWatch();
    // "callstart" and "callignore" to the call watch.
    void ApplyCallChoices();
    void AttachRecordingsList();
    void LoadTaskStore();
    // Whether the next recording's streams should run ahead now (see CaptureAhead).
    void UpdateCaptureAhead();
    // Starts following the sound server's streams, so that the settings dialog can list the
    // applications that have played since start-up.
    void WatchServerStreams();
    void SetFlowVisible(bool visible);
    void ToggleFlow();
    void HideFlow();
    void OnCloseRequest();
    // Exits or puts the window away, as settings_.closeType says.
    void CloseAsChosen();
    void OpenTaskDialog();
    void OpenTaskList();
    // Runs the settings dialog; true when it was confirmed and its settings were taken back.
    bool RunSettingsDialog();
    // Sets or removes the autostart entry after the settings dialog, as autoRun says.
    void ApplyAutoRun();
    DesktopNotices& Notices();
    static void OpenAddress(const QString& address);

    bool exiting_ = false;
    CFileIni settingsIni_; // config.ini, section "Settings"
    // The program's choices (config.ini, section "Settings"), the one copy the program and
    // its dialogs read and change; the next recording's choices live in choices_.
    AppSettings settings_;
    std::unique_ptr<RecordingChoices> choices_;
    RecordingPlanner planner_{*choices_, settings_};
    std::unique_ptr<CMainDlg> window_;
    // The prompts over the main window; outlives the controller that asks them.
    std::unique_ptr<DialogPrompts> prompts_;
    // The flow's log in the data folder; outlives the controller that writes it.
    std::unique_ptr<FolderFlowLog> flowLog_;
    // Each recording's marks (the data folder's marks/); outlives the controller that keeps them.
    std::unique_ptr<RecordingMarkStore> marks_;
    GlobalHotkeys* hotkeys_ = nullptr;     // child
    SShellNotifyIcon* trayIcon_ = nullptr; // child of the main window: goes with it
    DesktopNotices* notices_ = nullptr;    // child of the main window, made on first use
    std::unique_ptr<FloatingWindow> flow_;
    // The program's one engine, made before its link; the flow and the window reach it only
    // through recorder_.
    std::unique_ptr<Record> engine_;
    std::unique_ptr<EngineRecorder> recorder_;
    // The bridge (a child) outlives the store, whose destruction stops the scheduler thread
    // that calls it.
    TaskStartBridge* taskBridge_ = nullptr;
    CTriggerTask taskStore_;
    TaskStoreStarts taskStarts_{taskStore_};
    std::unique_ptr<MainAdapter> list_;
    RecordingListView* listView_ = nullptr;  // a child of the window's list
    std::unique_ptr<HistoryKeeper> history_; // saves the list's entries; goes before the list
    std::unique_ptr<RecordingController> controller_;
    // The pictures of the recorded calls beside the history, and the player below the list;
    // they go before the flow and the list they follow.
    std::unique_ptr<CallPictureCache> pictures_;
    std::unique_ptr<CallPictureLoader> pictureLoader_;
    std::unique_ptr<PlayerPresenter> player_;
    // Runs the next recording's streams ahead of its start; goes before the engine.
    std::unique_ptr<CaptureAhead> captureAhead_;
    // The applications that play or have played, fed by the watch (which goes first).
    std::unique_ptr<PlayedApplications> playedApps_;
    std::unique_ptr<ServerStreamWatch> streamWatch_;
    // Reads the engine's levels; goes before the engine link and the controller.
    std::unique_ptr<SilenceMonitor> silence_;
    // The server's streams for the call watch, which goes first.
    std::unique_ptr<ServerCallStreams> callStreams_;
    std::unique_ptr<CallWatch> callWatch_;
    // The call's program while the call watch starts a recording for it.
    std::optional<QString> callProgram_;
};
