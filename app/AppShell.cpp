/*
 * Builds the program's objects, connects them and carries out the user's commands. The constructor
 * makes the main window and its prompts; Start then makes the rest in a fixed order, since later
 * steps take references to what earlier ones made. Commands from the window, the tray, the hotkeys
 * and the floating window arrive in Execute, which hands recording commands to the controller. The
 * controller's signals flow back to both windows, the tray menu, the notices and the silence
 * monitor. settings_ is the shared state: loaded in Start, changed by toggles and dialogs, and
 * written after the settings dialog and at exit.
 */
#include "app/AppShell.h"

#include "app/CMainDlg.h"
#include "app/CallWatch.h"
#include "app/CaptureAhead.h"
#include "app/DesktopNotices.h"
#include "app/DesktopNotifier.h"
#include "app/DialogPrompts.h"
#include "app/EngineRecorder.h"
#include "app/FloatingWindow.h"
#include "app/FolderFlowLog.h"
#include "app/GlobalHotkeys.h"
#include "app/PlayerPresenter.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "app/ServerCallStreams.h"
#include "app/SilenceMonitor.h"
#include "common/CWinStartRun.h"
#include "common/PathHelpers.h"
#include "engine/AppLevelMeters.h"
#include "engine/PlayedApplications.h"
#include "engine/Record.h"
#include "engine/ServerStreamWatch.h"
#include "library/CallPictureCache.h"
#include "library/CallPictureLoader.h"
#include "library/HistoryKeeper.h"
#include "library/MainAdapter.h"
#include "library/PlayerPanel.h"
#include "library/RecordingListView.h"
#include "library/RecordingMarks.h"
#include "tasks/SDlgTask.h"
#include "tasks/SDlgTriList.h"
#include "tasks/TaskScheduler.h"
#include "tasks/TaskStartBridge.h"
#include "windows/AppVersion.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SShellNotifyIcon.h"
#include "windows/TrayHost.h"
#include "windows/TrayIconMenu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace {

// The name of the autostart entry.
const std::wstring kAutoRunName = L"Sonaverk.App";

} // namespace

// Members are initialised in the order the header declares them, whatever the order here. planner_
// comes between choices_ and window_ and dereferences choices_ in its own initialiser, so choices_
// must stay declared before it.
AppShell::AppShell()
    : choices_(std::make_unique<RecordingChoices>()),
      window_(std::make_unique<CMainDlg>(*choices_)),
      prompts_(std::make_unique<DialogPrompts>(window_.get())) {
    // Puts the folder choices_ begins with into settings_ before Start reads the settings file.
    settings_.exportFolder = choices_->ExportFolder();
    connect(window_.get(), &CMainDlg::commandRequested, this, &AppShell::Execute);
}

// Defaulted here rather than in the header: the header only forward-declares the types its
// unique_ptr members hold, and deleting them needs the complete types.
AppShell::~AppShell() = default;

// The order matters. The settings are loaded before FloatingWindow takes them, and the floating
// window must exist before AttachEngine connects the controller's signals to it. The recordings
// list needs the controller, and the call watch needs the stream watch.
void AppShell::Start() {
    CreateTrayIcon();
    LoadSettings();
    flow_ = std::make_unique<FloatingWindow>(settings_);
    connect(flow_.get(), &FloatingWindow::commandRequested, this, &AppShell::Execute);

    engine_ = std::make_unique<Record>();
    AttachEngine();
    // The connections made in AttachEngine report later slider moves only, so the positions the
    // sliders have now are passed on once by hand. Without this the engine would not follow them
    // until a slider is moved.
    recorder_->SetMicGain(window_->MicPosition());
    recorder_->SetSystemGain(window_->SpeakPosition());
    SetFlowVisible(settings_.flow);

    AttachRecordingsList();
    LoadTaskStore();
    window_->RefreshListHeader();
    WatchServerStreams();
    AttachCallWatch();
}

void AppShell::WatchServerStreams() {
    playedApps_ = std::make_unique<PlayedApplications>();
    streamWatch_ = std::make_unique<ServerStreamWatch>(playedApps_.get());
    // Without a sound server now the watch connects once one comes.
    streamWatch_->Start();
}

// Bind has to come before the reads and before the hotkeys load, since they all work on
// settingsIni_. The store itself is a local; later writes make a new one over the same
// settingsIni_ without binding again.
void AppShell::LoadSettings() {
    CSettingsStore::EnsureDataFolder();
    CSettingsStore store(settingsIni_);
    store.Bind(CSettingsStore::SettingsFile());

    store.ReadWindowChoices(settings_);
    // Made and connected once. A second connection would run Execute twice for each hotkey, so a
    // start/stop press would toggle twice and cancel itself.
    if (hotkeys_ == nullptr) {
        hotkeys_ = new GlobalHotkeys(this);
        connect(hotkeys_, &GlobalHotkeys::commandRequested, this, &AppShell::Execute);
    }
    const std::vector<int32_t> taken = hotkeys_->Load(settingsIni_);
    // A combination another program holds is told once, in a desktop notification; the
    // settings dialog marks it.
    if (hotkeys_->HasDisplay()) {
        Notices().HotkeysTaken(hotkeys_->Table(), taken);
    }
    store.ReadRecordingChoices(settings_);
    window_->SetOnlineAddresses(settings_.webUrl, settings_.serviceUrl);
    // Comes after ReadRecordingChoices, which fills the fields handed over here. From now on
    // choices_ holds the current values, and CurrentSettings copies them back when they are
    // needed.
    choices_->Load(settings_);
}

// Connected before the engine and the controller exist, so a click or menu choice can reach
// Execute early; its null checks on the controller cover that. A second call keeps the icon
// already there.
void AppShell::CreateTrayIcon() {
    if (trayIcon_ != nullptr) {
        return;
    }
    trayIcon_ = new SShellNotifyIcon(window_.get());
    connect(trayIcon_, &SShellNotifyIcon::commandChosen, this, [this](int id) {
        // An id that ForMenu does not know gives nullopt and is dropped here.
        if (const auto command = AppCommands::ForMenu(id)) {
            Execute(*command);
        }
    });
    connect(trayIcon_, &SShellNotifyIcon::clicked, this,
            [this] { Execute(AppCommand::TrayClick); });
    trayIcon_->Show();
}

// Creates the object on the first call. That may be a hotkey notice while the settings load, and
// is at the latest AttachCallWatch, which asks for the notifier.
DesktopNotices& AppShell::Notices() {
    if (notices_ == nullptr) {
        notices_ = new DesktopNotices(window_.get());
        connect(notices_, &DesktopNotices::showMainWindowRequested, window_.get(),
                &CMainDlg::BringToFront);
    }
    return *notices_;
}

// The controller takes references to the recorder, the window, the prompts, the log, the planner
// and the task starts, so all of them must exist before it and outlive it. taskStarts_ can be
// passed although no task is loaded yet, because it refers to the taskStore_ member itself.
void AppShell::AttachEngine() {
    recorder_ = std::make_unique<EngineRecorder>(*engine_);
    flowLog_ = std::make_unique<FolderFlowLog>(CSettingsStore::DataFolder());
    marks_ = std::make_unique<RecordingMarkStore>(
        QDir(CSettingsStore::DataFolder()).filePath(QStringLiteral("marks")));
    controller_ = std::make_unique<RecordingController>(*recorder_, *window_, *prompts_, *flowLog_,
                                                        planner_, taskStarts_);
    RecordingController* controller = controller_.get();
    controller->SetMarkStore(marks_.get());

    // The engine's and the player's reports, queued from their threads.
    RecordBridge* bridge = &recorder_->Bridge();
    // Queued is stated rather than left to Qt's automatic choice, so the slot runs from the UI
    // thread's event loop even if the bridge emits on the UI thread. The controller is thus not
    // re-entered from inside an engine call, and reports from one thread arrive in the order they
    // were sent.
    connect(bridge, &RecordBridge::FileFinished, controller, &RecordingController::OnFileFinished,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::RecordEnded, controller, &RecordingController::OnRecordEnded,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::DiskFull, controller, &RecordingController::OnDiskFull,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::OutputFailed, controller, &RecordingController::OnOutputFailed,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::WriteFailed, controller, &RecordingController::OnWriteFailed,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::PlaybackDone, controller, &RecordingController::OnPlaybackDone,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::MarksNotWritten, controller,
            &RecordingController::OnMarksNotWritten, Qt::QueuedConnection);

    // Everyone who shows the flow follows its state.
    connect(controller, &RecordingController::StateChanged, window_.get(), &CMainDlg::ShowState);
    // flow_ must be set by now: connecting to a null receiver fails with just a runtime warning,
    // and the floating window would then miss every state change.
    connect(controller, &RecordingController::StateChanged, flow_.get(),
            &FloatingWindow::ShowState);
    connect(controller, &RecordingController::StateChanged, this, [this](RecordingState state) {
        if (trayIcon_ != nullptr) {
            trayIcon_->Menu()->EnableMark(state != RecordingState::Idle);
        }
    });
    connect(controller, &RecordingController::ElapsedChanged, window_.get(),
            &CMainDlg::ShowElapsed);
    connect(controller, &RecordingController::ElapsedChanged, flow_.get(),
            &FloatingWindow::ShowElapsed);

    // What the desktop is told while the window is hidden.
    connect(controller, &RecordingController::TaskStarted, this,
            [this] { Notices().TaskStarted(); });
    connect(controller, &RecordingController::TaskFinished, this,
            [this] { Notices().TaskFinished(); });
    connect(controller, &RecordingController::TaskConflict, this,
            [this] { Notices().TaskConflict(); });
    connect(controller, &RecordingController::StoppedByFullDisk, this,
            [this] { Notices().StoppedByFullDisk(); });
    connect(controller, &RecordingController::StoppedByWriteError, this,
            [this] { Notices().StoppedByWriteError(); });

    // The gains follow the sliders; the levels beside them come from the engine.
    connect(window_.get(), &CMainDlg::micPositionChanged, this,
            [this](int position) { recorder_->SetMicGain(position); });
    connect(window_.get(), &CMainDlg::speakPositionChanged, this,
            [this](int position) { recorder_->SetSystemGain(position); });
    // The peak reader is fetched once and moved into the lambda, so the window's level display
    // does not go through recorder_ each time.
    window_->SetLevelSource([peaks = recorder_->PeakReader()] {
        const auto [microphone, systemSound] = peaks();
        return CMainDlg::Levels{microphone, systemSound};
    });
    // Holds a reference to the engine object, not to engine_, so engine_ must not be given another
    // engine while the window keeps this source.
    window_->SetIdleLevelSource([&engine = *engine_] {
        const CaptureLevels levels = engine.TakeLevelsAhead();
        return CMainDlg::Levels{levels.microphone, levels.systemSound};
    });
    AttachSilenceWatch();
}

// Runs at the end of AttachEngine because it connects to controller_ and its callbacks read
// recorder_. The monitor gets its readings through these callbacks and does not know the recorder.
// What it finds goes to both windows as marks and to the desktop as a notice.
void AppShell::AttachSilenceWatch() {
    silence_ = std::make_unique<SilenceMonitor>(
        [this](CaptureLane lane) {
            // Only the microphone lane can be reported as muted. For the other lane the && stops
            // at its first test and gives false, even while the microphone is muted.
            return SilenceMonitor::Reading{recorder_->TakeLoudest(lane),
                                           lane == CaptureLane::Microphone &&
                                               recorder_->MicrophoneMuted()};
        },
        [this] { return recorder_->ActiveSource(); });
    silence_->SetEnabled(settings_.silenceWatch);
    SilenceMonitor* silence = silence_.get();
    connect(controller_.get(), &RecordingController::StateChanged, silence,
            &SilenceMonitor::ShowState);
    connect(silence, &SilenceMonitor::MarksChanged, window_.get(), &CMainDlg::ShowSilence);
    connect(silence, &SilenceMonitor::MarksChanged, flow_.get(), &FloatingWindow::ShowSilence);
    connect(silence, &SilenceMonitor::SideSilent, this,
            [this](CaptureLane lane) { Notices().SideSilent(lane); });
}

// Has to follow WatchServerStreams, since ServerCallStreams takes a reference to the stream watch
// made there.
void AppShell::AttachCallWatch() {
    callStreams_ = std::make_unique<ServerCallStreams>(*streamWatch_);
    callWatch_ =
        std::make_unique<CallWatch>(*callStreams_, *controller_, planner_, *Notices().Notifier());
    ApplyCallChoices();
}

// Called at start-up and after each confirmed settings dialog. The ignored programs go in before
// the mode, so a newly chosen mode does not begin with the old list.
void AppShell::ApplyCallChoices() {
    if (callWatch_) {
        callWatch_->SetIgnored(settings_.callIgnore);
        callWatch_->SetMode(settings_.callStart);
    }
}

// The history is read into the list before the controller and the view receive it, so both begin
// with a filled list. The view carries out nothing itself: its play, remove and rename requests go
// to the controller.
void AppShell::AttachRecordingsList() {
    list_ = std::make_unique<MainAdapter>();
    list_->setObjectName(QStringLiteral("recordings_adapter"));
    history_ = std::make_unique<HistoryKeeper>(*list_, CSettingsStore::HistoryFile());
    history_->Load();
    controller_->SetList(list_.get());
    listView_ = new RecordingListView(*window_->RecordingsView(), *list_);
    RecordingController* flow = controller_.get();
    connect(listView_, &RecordingListView::PlayRequested, flow, &RecordingController::PlayEntry);
    connect(listView_, &RecordingListView::RemoveRequested, flow,
            &RecordingController::RemoveEntry);
    connect(listView_, &RecordingListView::RenameRequested, flow,
            &RecordingController::RenameEntry);
    pictures_ = std::make_unique<CallPictureCache>(
        QDir(CSettingsStore::DataFolder()).filePath(QStringLiteral("pictures")));
    pictureLoader_ = std::make_unique<CallPictureLoader>(*pictures_);
    player_ = std::make_unique<PlayerPresenter>(*window_->Player(), *window_->RecordingsView(),
                                                *list_, *flow, *pictureLoader_);
}

void AppShell::LoadTaskStore() {
    // The scheduler's request crosses threads as a queued signal; it never waits for the UI.
    taskBridge_ = new TaskStartBridge(this);
    connect(taskBridge_, &TaskStartBridge::StartRequested, controller_.get(),
            &RecordingController::StartRequestedTask, Qt::QueuedConnection);
    // The bridge is connected and set as the host before any task is loaded, so a task that is due
    // at once already has somewhere to send its request.
    taskStore_.SetHostWindow(taskBridge_);
    // The scheduler reads the clock from the event loop (twice a second, as its own thread
    // would), so the idle program needs no thread for it; a second matched late (the UI
    // thread was held up) is still matched at the next reading.
    taskStore_.TickSchedulerFromOwner();
    taskStore_.LoadTasks(CSettingsStore::TaskFile().toStdWString());
    // The next recording's streams run ahead of its start while the main window shows and
    // before a task's start; the same ticks look whether they should.
    captureAhead_ = std::make_unique<CaptureAhead>(*engine_, planner_);
    auto* ticks = new QTimer(this);
    connect(ticks, &QTimer::timeout, this, [this] {
        // Repeats until TickScheduler returns false, so one timeout works off everything that is
        // waiting instead of one step per timeout.
        while (taskStore_.TickScheduler()) {
        }
        UpdateCaptureAhead();
    });
    ticks->start(TaskScheduler::kPollIntervalMs);
    // The first pass is made now rather than at the first timeout. A task it starts still reaches
    // the controller only when the event loop runs, because StartRequested is queued.
    while (taskStore_.TickScheduler()) {
    }
}

// Gathers what CaptureAhead needs to decide: whether the window shows, whether no recording runs,
// whether a task starts within the lead time, and the present time in milliseconds. The time comes
// from the steady clock, so setting the system clock does not disturb intervals measured with it.
void AppShell::UpdateCaptureAhead() {
    if (!captureAhead_ || !controller_) {
        return;
    }
    // Qt counts a minimised window as visible, so isVisible alone would keep the streams running
    // ahead for a window nobody sees.
    const bool shown = window_->isVisible() && !window_->isMinimized();
    const bool idle = !controller_->IsRecording();
    captureAhead_->Update(shown, idle,
                          taskStore_.TaskStartingWithin(CaptureAhead::kTaskLeadSeconds),
                          std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

// ---- Commands ----------------------------------------------------------------------------------

void AppShell::Execute(AppCommand command) {
    // Null until AttachEngine has run. Recording commands that arrive before then are dropped,
    // while those for the window or the dialogs need no controller and are carried out.
    RecordingController* controller = controller_.get();
    switch (command) {
    case AppCommand::StartStop:
        if (controller) {
            controller->ToggleStartStop();
        }
        break;
    case AppCommand::Start:
        // Uses the same toggle as StartStop, but only while nothing records. Given twice, Start
        // leaves the first recording running, where a second StartStop would end it.
        if (controller && !controller->IsRecording()) {
            controller->ToggleStartStop();
        }
        break;
    case AppCommand::StartButton:
    case AppCommand::FlowStartOrPause:
        if (controller) {
            controller->StartButton();
        }
        break;
    case AppCommand::PauseResume:
        if (controller) {
            controller->TogglePause();
        }
        break;
    case AppCommand::Stop:
        if (controller) {
            controller->Stop();
        }
        break;
    case AppCommand::Mark:
        if (controller) {
            controller->Mark();
        }
        break;
    case AppCommand::ToggleFlow:
        ToggleFlow();
        break;
    case AppCommand::HideFlow:
        HideFlow();
        break;
    case AppCommand::ShowMain:
        window_->BringToFront();
        break;
    case AppCommand::ToggleMain:
        window_->ToggleShown();
        break;
    case AppCommand::TrayClick:
        // The icon that was clicked brings the window back, so it is hidden, not minimised.
        if (window_->isVisible()) {
            window_->hide();
        } else {
            window_->BringToFront();
        }
        break;
    case AppCommand::Exit:
        ExitProgram();
        break;
    case AppCommand::Tutorial:
        OpenAddress(settings_.tutorialUrl);
        break;
    case AppCommand::CheckUpdate:
        // The update service is the maker's and is not built: this version is the one installed.
        SDlgTip(window_.get(), tr("检查更新"), tr("当前已是最新版本"),
                tr("当前版本：v%1").arg(AppVersion::Text()), {}, tr("确定"))
            .Run();
        break;
    case AppCommand::Feedback:
        OpenAddress(settings_.feedbackUrl);
        break;
    case AppCommand::About:
        prompts_->ShowAbout(settings_.webUrl, settings_.serviceUrl);
        break;
    case AppCommand::TaskList:
        OpenTaskList();
        break;
    case AppCommand::TaskDialog:
        OpenTaskDialog();
        break;
    case AppCommand::MoreSettings:
        ApplyMoreSettings();
        break;
    case AppCommand::Close:
        OnCloseRequest();
        break;
    }
}

// With an empty address nothing opens, so the tutorial and feedback entries do nothing when their
// setting is empty.
void AppShell::OpenAddress(const QString& address) {
    if (!address.isEmpty()) {
        QDesktopServices::openUrl(QUrl(address));
    }
}

// ---- Floating window ---------------------------------------------------------------------------

SDlgFlow* AppShell::FlowWindow() const {
    // Null until Start has made the floating window, so callers have to check.
    return flow_ ? flow_->Window() : nullptr;
}

void AppShell::SetFlowVisible(bool visible) {
    if (flow_) {
        flow_->SetVisible(visible);
    }
}

// "flow" changes in memory only; the settings dialog is what stores it.
void AppShell::ToggleFlow() {
    // A floating window that does not exist counts as hidden: show is then true, SetFlowVisible
    // does nothing and only the setting changes.
    const bool show = !(flow_ && flow_->IsVisible());
    SetFlowVisible(show);
    settings_.flow = show;
}

// Clears both choices because ApplyMoreSettings goes by flow and, during a recording, by flowing.
// If flowing stayed true, confirming the settings dialog while recording could bring the window
// back.
void AppShell::HideFlow() {
    SetFlowVisible(false);
    settings_.flow = false;
    settings_.flowing = false;
}

// ---- Closing and exiting -------------------------------------------------------------------

void AppShell::OnCloseRequest() {
    // closeDlg set means that an earlier answer was to be remembered: closeType is followed
    // without asking.
    if (settings_.closeDlg) {
        CloseAsChosen();
        return;
    }
    prompts_->ChooseClose(settings_.closeType, [this](std::optional<CloseChoice> choice) {
        if (!choice) {
            return; // closed without a choice: the window stays
        }
        settings_.closeDlg = choice->remember;
        // Kept even when the answer is not to be remembered; the next prompt is then passed this
        // choice.
        settings_.closeType = choice->closeType;
        CloseAsChosen();
    });
}

void AppShell::CloseAsChosen() {
    // Only 1 ends the program. Any other value, including an unexpected one from the settings
    // file, puts the window away and leaves the program running.
    if (settings_.closeType == 1) {
        ExitProgram();
    } else {
        TrayHost::PutAway(window_.get()); // minimised instead when no tray icon can bring it back
    }
}

// Finish comes before Save so that the recording it ends is already in the list when the history
// is written. The settings are written last, and also when no controller exists.
void AppShell::FinishSession() {
    // A recording still running is finished and listed first, so no file is left unfinished
    // and the task it ran for ends done.
    if (controller_) {
        controller_->Finish();
        if (history_) {
            history_->Save(); // the list as the session leaves it, even when nothing changed
        }
    }
    WriteExitSettings();
}

void AppShell::ExitProgram() {
    if (exiting_) {
        return; // a second request to end (a signal during the exit) changes nothing
    }
    FinishSession();
    exiting_ = true;
    // Comes before quit, since Qt may send the windows close events there and keep running if one
    // refuses.
    window_->AcceptClose();
    window_->hide();
    QApplication::quit();
}

// ---- Settings ------------------------------------------------------------------------------

AppSettings AppShell::CurrentSettings() const {
    // Works on a copy, so settings_ stays as it is. Where both hold a value, the one Store writes
    // from choices_ wins.
    AppSettings settings = settings_;
    choices_->Store(settings);
    return settings;
}

void AppShell::WriteExitSettings() {
    // Writes the merged copy instead of settings_, whose recording choices may be out of date once
    // the user has changed them in the main window.
    CSettingsStore(settingsIni_).WriteOnExit(CurrentSettings());
}

// Nothing is applied or written unless the dialog was confirmed. After that each part takes its
// new values from settings_, which RunSettingsDialog has already updated.
void AppShell::ApplyMoreSettings() {
    if (!RunSettingsDialog()) {
        return;
    }
    // Returns the text of what could not be registered, empty when there is nothing to report. A
    // failure is shown but does not stop the other settings from being applied and stored.
    const QString failures = hotkeys_ ? hotkeys_->StoreAndRegister(settingsIni_) : QString();
    if (!failures.isEmpty()) {
        SDlgTip(window_.get(), tr("提示"), failures, tr("设置失败"), {}, tr("确定"), tr("取消"))
            .Run();
    }
    // The split, the microphone, the applications, the tracks and the sound go into the next
    // recording's plan, read from the settings when it starts.
    if (silence_) {
        silence_->SetEnabled(settings_.silenceWatch);
    }
    ApplyCallChoices();
    SetFlowVisible(settings_.flow);
    // During a recording flowing overrides flow. With flow true and flowing false, the line above
    // shows the window and this one hides it again, so it ends hidden; when idle it would stay
    // shown.
    if (controller_ && controller_->IsRecording()) {
        SetFlowVisible(settings_.flowing);
    }
    CSettingsStore(settingsIni_).WriteMoreSettings(settings_);
    ApplyAutoRun();
}

// Gives the dialog the settings and, on IdOk, takes back only their MoreSettings part, so the
// other fields of settings_ keep their values. Any other result returns false and leaves that part
// alone.
bool AppShell::RunSettingsDialog() {
    // The live levels beside the applications, only while the dialog is open.
    AppLevelMeters levels;
    levels.Start();
    std::wstring programPath;
    // Asked from the system each time instead of trusting the stored value, so the dialog shows an
    // entry that was added or removed outside the program. If the program's own path cannot be
    // found, the && gives false without looking.
    settings_.autoRun =
        GetModulePath(programPath) && CWinStartRun().IsAutoRun(kAutoRunName, programPath);

    SDlgOther dialog(window_.get(), hotkeys_->Table(), settings_);
    dialog.ShowHotkeyState(hotkeys_->TakenIds(), hotkeys_->ByDesktop());
    CaptureAppsPanel::AppsFn listApplications;
    if (playedApps_) {
        // Takes a new snapshot at each call, so an application that starts playing while the
        // dialog is open can still be listed.
        listApplications = [apps = playedApps_.get()] { return apps->Snapshot(); };
    }
    // The second lambda refers to the local levels. That holds because levels is declared before
    // dialog and therefore destroyed after it.
    dialog.SetApplicationSources(
        listApplications, [&levels](const std::string& binary) { return levels.Level(binary); });
    // A close without confirmation puts the hotkey table back as it was (the dialog does).
    if (dialog.Run() != SDlgOther::IdOk) {
        return false;
    }
    // The dialog's choices, taken back whole.
    static_cast<MoreSettings&>(settings_) = dialog.Settings();
    return true;
}

// Runs after every confirmed dialog, not just when the choice changed, so an entry that should
// exist is written again with the program's present path.
void AppShell::ApplyAutoRun() {
    CWinStartRun startRun;
    if (settings_.autoRun) {
        std::wstring programPath;
        // Without a path the entry is left as it was, since there is nothing valid to write into
        // it.
        if (GetModulePath(programPath)) {
            startRun.SetAutoRun(kAutoRunName, programPath);
        }
    } else {
        startRun.RemoveAutoRun(kAutoRunName);
    }
}

// ---- Tasks -------------------------------------------------------------------------------------

void AppShell::OpenTaskDialog() {
    // A new task begins with the source, format and sound values now chosen in the main window.
    // They are set before Run, which shows the dialog. No result is read back, because the dialog
    // is given the task store itself.
    SDlgTask dialog(window_.get(), taskStore_);
    dialog.source = choices_->Source();
    dialog.sampleRate = choices_->Params().sampleRate;
    dialog.channels = choices_->Params().channels;
    dialog.bitrateIndex = choices_->BitratePosition();
    dialog.format = choices_->Extension();
    dialog.Run();
}

void AppShell::OpenTaskList() {
    // Also works directly on taskStore_, the store the scheduler ticks, so no separate copy has to
    // be merged back afterwards.
    SDlgTriList dialog(window_.get(), taskStore_);
    dialog.Run();
}
