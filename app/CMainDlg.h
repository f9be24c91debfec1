#pragma once

// CMainDlg, the program's main window: it shows the recording flow and forwards what the user
// does to the RecordingController, which owns the flow. Its operations are spread over several
// files by concern:
//
//   CMainDlg.cpp         construction from the layout, initialisation, settings (LoadSettings),
//                        the selection handling of the five lists, tags, export folder, mute
//                        buttons and gains, ApplyMoreSettings, RefreshListHeader, BringToFront
//   CMainDlgFlow.cpp     the recording flow as the window shows it (IRecordingView), the
//                        forwards to the controller, the elapsed-time timer, OnCloseRequest,
//                        ExitProgram, the window-state (size) handling, OnFlowCommand
//   CMainDlgTasks.cpp    scheduled tasks: the task store and its start requests, the task
//                        dialogs, a task's choices shown in the lists
//   CMainDlgDesktop.cpp  desktop integration: OnHotKey and the hotkey table, OnMenuCommand and
//                        the main menu, the floating window and its state calls
//                        (SetStartButtonState, EnableStopButton, SetFlowTime, ShowFlowWindow),
//                        the tray icon, the settings dialog
//
// Every handler runs on the UI thread.

#include "app/CSettingsStore.h"
#include "app/IRecordingView.h"
#include "common/CFileIni.h"
#include "engine/RecordTypes.h"
#include "tasks/CTriggerTask.h"
#include "windows/HotkeyEntry.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class MainWnd;
}

class QComboBox;
class QLineEdit;
class QSlider;
class QAbstractButton;
class Record;
class RecordingController;
class LevelMeter;
class MainAdapter;
class QTimer;
class TaskStartBridge;
class SDlgFlow;
class SShellNotifyIcon;
class HotKeyRegistrar;
class DesktopNotices;
class PortalShortcuts;

class CMainDlg : public QWidget, public IRecordingView {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // ---- CMainDlg.cpp ----------------------------------------------------------------------

    // The window's initialisation: looks up the controls, reads the settings, creates the
    // floating window, configures the engine, loads the history and the tasks.
    bool OnInitDialog();
    void LoadSettings();

    void ChooseExportFolder();
    // Makes `folder` the export folder: the subfolder appended when missing, doubled
    // separators removed, the folder created; "edit_path" shows it.
    void ApplyExportFolder(const QString& folder);
    // Applies the choices of the settings dialog ("更多设置").
    void ApplyMoreSettings();
    void RefreshListHeader();
    // Mute toggle of the microphone ("btn_mic") or the system sound ("btn_speak").
    void ToggleMicMute();
    void ToggleSpeakMute();

    // The settings as the window holds them now, and the exit's writes of them.
    const AppSettings& CurrentSettings() const { return settings; }
    // Hands the chosen sound server source to the capture devices of the next recording.
    void ApplyMicrophoneSource();
    void WriteExitSettings();

    // Shows the main window normally and in front (second start, tray).
    void BringToFront();

    // Read access for the parts that plug into the window, and for tests.
    const RecordParams& CurrentParams() const { return currentParams; }
    RecordSource CurrentSource() const { return currentSource; }
    const QString& ExportFolderPath() const { return settings.exportFolder; }
    const QString& Extension() const { return extension; }
    const HotkeyTable& Hotkeys() const { return hotkeys; }
    SDlgFlow* FlowWindow() const { return flowDlg.get(); }
    SShellNotifyIcon* TrayIcon() const { return trayIcon; }

    // ---- CMainDlgFlow.cpp ------------------------------------------------------------------

    // Initialisation hooks: the recording controller with the engine; the recordings list and
    // its history.
    void AttachEngine();
    void AttachRecordingsList();
    // The flow's operations, forwarded to the controller (buttons, tests).
    bool StartRecording();
    void OnStartButton();
    void TogglePause();
    void StopRecording();
    // wParam 0: a file is finished (path, fileSeconds); wParam 1: the recording ended, lParam 0
    // when its automatic stop was armed, 1 otherwise.
    void OnRecordDone(int wParam, int lParam, const QString& path = {}, double fileSeconds = 0.0);
    void OnElapsedTimer(); // timer 10
    void OnCloseRequest();
    // Ends the program: FinishSession, then the event loop ends. Once; later calls do nothing.
    void ExitProgram();
    // What every end of the program does, also when the session ends it (logout, shutdown):
    // a running recording finished and listed, playback stopped, history and settings
    // written. May run more than once.
    void FinishSession();
    bool IsExiting() const { return exiting; }
    void OnWindowStateChanged(); // size handling: maximised / restored
    // Floating window commands (SDlgFlow::kStop, kStartOrPause, kExit, kHide).
    void OnFlowCommand(int code);
    bool OnItemPlay(int index);
    // The live input levels beside the volume sliders.
    void UpdateLevelMeters();

    // IRecordingView
    QWidget* PromptParent() override { return this; }
    RecordParams NextRecording(const QDateTime& now) override;
    void ShowTaskChoices(const RecordTask& task) override;
    void ShowState(RecordingState state) override;
    void ListChanged() override { RefreshListHeader(); }
    void RevealFile(const QString& path) override;

    // The recording flow, the recordings list and the recording state, for the parts that
    // plug into the window (command line, portal shortcuts) and for tests.
    RecordingController& Controller() { return *controller; }
    MainAdapter* Adapter() const { return adapter; }
    bool IsRecording() const;
    bool IsPaused() const;
    int PlayingRow() const;

    // ---- CMainDlgTasks.cpp -----------------------------------------------------------------

    void LoadTaskStore(); // initialisation: loads the tasks and starts the scheduler
    // The scheduler's start request, answered by the controller.
    void OnTaskStart();
    void OpenTaskDialog(); // "btn_renwu"
    void OpenTaskList();   // main menu command 8 ("任务列表")
    CTriggerTask& TaskStore() { return taskStore; }

    // ---- CMainDlgDesktop.cpp ---------------------------------------------------------------

    // A hotkey press. Start/stop and pause are refused while a prompt is open, and a press of
    // the same one within kHotkeyRepeatMs of the one before is ignored.
    void OnHotKey(int id);
    static constexpr int kHotkeyRepeatMs = 300;
    void OnMenuCommand(int id);
    void ShowMainMenu(); // "btn_menu"
    void LoadHotkeys();  // reads and registers the table (part of LoadSettings)
    // Stores and re-registers the table after the settings dialog; returns the failure labels.
    QString StoreHotkeys();
    // True when the desktop portal, not X11 grabs, carries the global hotkeys.
    bool UsesPortalShortcuts() const { return portalShortcuts != nullptr; }
    void CreateFlowWindow();
    void CreateTrayIcon();
    // Runs the settings dialog (start with login preset from the autostart entry); true when
    // it was confirmed and its fields (flow, flowing, autoRun, micDevice, splitMinutes, split)
    // were taken back into the settings.
    bool RunSettingsDialog();
    // Sets or removes the autostart entry after the settings dialog, as autoRun says.
    void ApplyAutoRun();
    // The floating window's state, forwarded to it when it exists.
    void SetStartButtonState(bool paused);
    void EnableStopButton(bool enabled);
    void SetFlowTime(const QString& text);
    void ShowFlowWindow(bool visible);
    bool IsFlowWindowVisible() const;

signals:
    // The scheduler's start requests land here, queued from its thread.
    void TaskStartQueued();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectControls();
    void OnSourceSelected(int index);
    void OnFormatSelected(int index);
    void OnBitrateSelected(int index);
    void OnChannelSelected(int index);
    void OnRateSelected(int index);
    void OnTagEdited(const std::wstring& key, QString& setting, const QString& text);
    void OnMicBarMoved(int position);
    void OnSpeakBarMoved(int position);
    void ApplyOnlineAddresses();
    static void OpenAddress(const QString& address);

    std::unique_ptr<Ui::MainWnd> ui;
    bool initialised = false;
    bool exiting = false; // set by ExitProgram: the window may close for real
    QPoint captionDragOffset;

    Record* engine = nullptr; // the process's one engine
    CFileIni settingsIni;     // config.ini, section "Settings"

    // The program's choices (config.ini, section "Settings"), the one copy the window and its
    // dialogs read and change.
    AppSettings settings;
    int micDevice = -1; // chosen input device; -1 the default, not stored

    // The next recording as the lists and edits make it.
    RecordSource currentSource = RecordSource::Both;
    RecordParams currentParams; // rate, channels, bits per sample and tags of the next recording
    QString extension;          // of the current format, e.g. "mp3"

    HotkeyTable hotkeys;
    // The last recording hotkey pressed and when, to ignore its repeats.
    int lastHotkeyId = -1;
    QElapsedTimer lastHotkeyClock;

    // Desktop integration (CMainDlgDesktop.cpp). The floating window is a top-level window of
    // its own (no parent), kept until the main window goes; declared before the recording
    // flow's members so it outlives what they may still report while they go.
    struct FlowDeleter {
        void operator()(SDlgFlow* flowWindow) const;
    };
    std::unique_ptr<SDlgFlow, FlowDeleter> flowDlg;
    HotKeyRegistrar* hotkeyRegistrar = nullptr; // child object: the grabs end with the window
    SShellNotifyIcon* trayIcon = nullptr;       // child object: the icon goes with the window
    DesktopNotices* notices = nullptr;          // child object, made on first use
    PortalShortcuts* portalShortcuts = nullptr; // child object in a Wayland session with a portal
    DesktopNotices& Notices();

    // Scheduled tasks. The bridge (a child object) outlives the store, whose destruction
    // stops the scheduler thread that calls it.
    TaskStartBridge* taskBridge = nullptr;
    CTriggerTask taskStore;

    // Recording flow (CMainDlgFlow.cpp). The controller goes first when the window goes: a
    // recording still running is finished and the engine and the player forget it.
    MainAdapter* adapter = nullptr;   // child object: the recordings list
    QTimer* elapsedTimer = nullptr;   // timer 10, every second while recording
    QTimer* levelTimer = nullptr;     // live input levels while recording
    LevelMeter* micMeter = nullptr;   // beside "bar_mic"
    LevelMeter* speakMeter = nullptr; // beside "bar_speak"
    std::unique_ptr<RecordingController> controller;
};
