#pragma once

// CMainDlg, the program's main window: the one place where recordings are started, paused,
// resumed and stopped. Its operations are spread over several files by concern:
//
//   CMainDlg.cpp         construction from the layout, initialisation, settings (LoadSettings),
//                        the selection handling of the five lists, tags, export folder, mute
//                        buttons and gains, ApplyMoreSettings, RefreshListHeader, BringToFront
//   CMainDlgFlow.cpp     the recording flow and the window's messages: StartRecording,
//                        OnStartButton, TogglePause, StopRecording, OnRecordDone, OnDiskFull,
//                        RevealFile, the elapsed-time timer, OnCloseRequest, ExitProgram, the
//                        window-state (size) handling, OnPlaybackDone, OnFlowCommand and the
//                        recordings-list callbacks
//   CMainDlgTasks.cpp    scheduled tasks: OnTaskStart, the task dialog
//   CMainDlgDesktop.cpp  desktop integration: OnHotKey and the hotkey table, OnMenuCommand and
//                        the main menu, the floating window and its state calls
//                        (SetStartButtonState, EnableStopButton, SetFlowTime, ShowFlowWindow),
//                        the tray icon, the settings dialog
//
// Every handler runs on the UI thread.

#include "app/CSettingsStore.h"
#include "common/CFileIni.h"
#include "engine/RecordTypes.h"
#include "library/IListItemClickListener.h"
#include "tasks/CTriggerTask.h"
#include "windows/HotkeyEntry.h"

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
class EngineLink;
class LevelMeter;
class MainAdapter;
class QTimer;
class TaskStartBridge;
class SDlgFlow;
class SShellNotifyIcon;
class HotKeyRegistrar;
class DesktopNotices;
class PortalShortcuts;

class CMainDlg : public QWidget, public IListItemClickListener {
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

    // The settings as the members hold them now, and the exit's writes of them.
    AppSettings CurrentSettings() const;
    // Hands the chosen sound server source to the capture devices of the next recording.
    void ApplyMicrophoneSource();
    void WriteExitSettings();

    // Shows the main window normally and in front (second start, tray).
    void BringToFront();

    // Read access for the parts that plug into the window, and for tests.
    const RecordParams& CurrentParams() const { return currentParams; }
    RecordSource CurrentSource() const { return currentSource; }
    const QString& ExportFolderPath() const { return exportFolder; }
    const QString& Extension() const { return extension; }
    const HotkeyTable& Hotkeys() const { return hotkeys; }
    SDlgFlow* FlowWindow() const { return flowDlg.get(); }
    SShellNotifyIcon* TrayIcon() const { return trayIcon; }

    // ---- CMainDlgFlow.cpp ------------------------------------------------------------------

    // Initialisation hooks: the engine's listener and the player; the recordings list and its
    // history.
    void AttachEngine();
    void AttachRecordingsList();
    bool StartRecording();
    void OnStartButton();
    void TogglePause();
    void StopRecording();
    // wParam 0: a file is finished (path, fileSeconds); wParam 1: the recording ended, lParam 0
    // when its automatic stop was armed, 1 otherwise.
    void OnRecordDone(int wParam, int lParam, const QString& path = {}, double fileSeconds = 0.0);
    void OnDiskFull();
    // The recording ended because its file could not be written (a WriteFailure other than a
    // full disk); the file is listed.
    void OnWriteFailed(int cause);
    void RevealFile(const QString& path);
    void OnElapsedTimer(); // timer 10
    void OnCloseRequest();
    void ExitProgram();
    void OnWindowStateChanged(); // size handling: maximised / restored
    void OnPlaybackDone();
    // The end of a playback; reports of an earlier playback are ignored.
    void OnPlaybackDoneReport(int generation);
    // Floating window commands: 0 stop, 1 start or pause/resume, 2 exit, 3 hide it.
    void OnFlowCommand(int code);
    bool OnItemPlay(int index) override;
    bool OnItemRemove(int index) override;
    bool OnItemRename(int index, const QString& newName) override;
    // A split file could not be opened: the recording ended (after OnRecordDone with 1).
    void OnSplitFileFailed(const QString& path);
    // The live input levels beside the volume sliders.
    void UpdateLevelMeters();

    // The recordings list and the recording state, for the parts that plug into the window and
    // for tests.
    MainAdapter* Adapter() const { return adapter; }
    bool IsRecording() const { return recording; }
    bool IsPaused() const { return paused; }
    int PlayingRow() const { return playingRow; }

    // ---- CMainDlgTasks.cpp -----------------------------------------------------------------

    void LoadTaskStore(); // initialisation: loads the tasks and starts the scheduler
    void OnTaskStart();
    void OpenTaskDialog(); // "btn_renwu"
    void OpenTaskList();   // main menu command 8 ("任务列表")
    CTriggerTask& TaskStore() { return taskStore; }

    // ---- CMainDlgDesktop.cpp ---------------------------------------------------------------

    void OnHotKey(int id);
    void OnMenuCommand(int id);
    void ShowMainMenu(); // "btn_menu"
    void LoadHotkeys();  // reads and registers the table (part of LoadSettings)
    // Stores and re-registers the table after the settings dialog; returns the failure labels.
    QString StoreHotkeys();
    void UnregisterHotkeys();
    // True when the desktop portal, not X11 grabs, carries the global hotkeys.
    bool UsesPortalShortcuts() const { return portalShortcuts != nullptr; }
    void CreateFlowWindow();
    void CreateTrayIcon();
    // Runs the settings dialog (start with login preset from the autostart entry); true when
    // it was confirmed and its fields (flow, flowing, autoRun, micDevice, splitMinutes, split)
    // were taken back.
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
    // Queued reports from the engine, player and scheduler threads land here.
    void RecordDoneQueued(int wParam, int lParam, QString path, double fileSeconds);
    void DiskFullQueued();
    void PlaybackDoneQueued();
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
    void OnTagEdited(const std::wstring& key, QString& member, const QString& text);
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

    RecordSource currentSource = RecordSource::Both;
    RecordParams currentParams; // rate, channels, bits per sample and tags of the next recording
    QString extension;          // of the current format, e.g. "mp3"
    std::string encoderName;    // of the current format, e.g. "libmp3lame"

    // Tag texts, as the edits hold them ("title", "album", "art", "date", "genre").
    QString tagTitle;
    QString tagAlbum;
    QString tagArtist;
    QString tagDate;
    QString tagGenre;

    // Addresses of the maker's online pages (empty: the controls leading there are hidden).
    QString webUrl;
    QString serviceUrl;
    QString tutorialUrl;
    QString feedbackUrl;

    // Settings kept in members (config.ini, section "Settings").
    bool flow = true;     // show the floating window while idle or paused
    bool flowing = true;  // show the floating window while recording
    bool autoRun = false; // start with login
    bool split = false;
    double splitMinutes = 5.0;
    bool closeDlg = false; // remember the close choice
    int closeType = 0;     // 0 hide the window, 1 exit
    int micDevice = -1;    // chosen input device; -1 the default, not stored
    QString micSource;     // the sound server's source chosen for it ("micsource")
    QString exportFolder;

    // List positions.
    int sourcePos = 2;
    int formatPos = 0;
    int bitratePos = 1;
    int channelPos = 1;
    int ratePos = 6;

    // Recording state.
    bool recording = false;
    bool paused = false;
    int playingRow = -1;

    HotkeyTable hotkeys;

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

    // Recording flow (CMainDlgFlow.cpp). The link goes first when the window goes: a recording
    // still running is finished and the engine and the player forget the window.
    std::unique_ptr<EngineLink> engineLink;
    MainAdapter* adapter = nullptr;   // child object: the recordings list
    QTimer* elapsedTimer = nullptr;   // timer 10, every second while recording
    QTimer* levelTimer = nullptr;     // live input levels while recording
    LevelMeter* micMeter = nullptr;   // beside "bar_mic"
    LevelMeter* speakMeter = nullptr; // beside "bar_speak"
    bool endPromptShown = false;      // a full disk or a failed split already told the user
    int playbackGeneration = -1;      // of the playback playingRow stands for
};
