// The recording flow as the main window shows it, the forwards of its buttons to the recording
// controller, closing and exiting.
#include "app/CMainDlg.h"

#include "app/CSettingsStore.h"
#include "app/DesktopNotices.h"
#include "app/ExportFolder.h"
#include "app/FileReveal.h"
#include "app/LevelMeter.h"
#include "app/RecordingController.h"
#include "app/SkinIcon.h"
#include "engine/Record.h"
#include "library/MainAdapter.h"
#include "library/RecordingName.h"
#include "library/RecordingTexts.h"
#include "windows/SDlgClose.h"
#include "windows/SDlgFlow.h"
#include "windows/TrayHost.h"

#include "ui_XML_MAINWND.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

namespace {

constexpr int kElapsedTimerMs = 1000; // timer 10
constexpr int kLevelTimerMs = 50;

const QString kZeroTime = QStringLiteral("00:00:00");

} // namespace

// ---- Initialisation hooks ------------------------------------------------------------------

void CMainDlg::AttachEngine() {
    // Dereferences engine, so the engine has to exist before this runs. Until the controller is
    // set, the forwards below answer false or -1, or do nothing.
    controller = std::make_unique<RecordingController>(*engine, *this, taskStore);
    // What the desktop is told while the window is hidden.
    connect(controller.get(), &RecordingController::TaskStarted, this,
            [this] { Notices().TaskStarted(); });
    connect(controller.get(), &RecordingController::TaskFinished, this,
            [this] { Notices().TaskFinished(); });
    connect(controller.get(), &RecordingController::TaskConflict, this,
            [this] { Notices().TaskConflict(); });
    connect(controller.get(), &RecordingController::StoppedByFullDisk, this,
            [this] { Notices().StoppedByFullDisk(); });
    connect(controller.get(), &RecordingController::StoppedByWriteError, this,
            [this] { Notices().StoppedByWriteError(); });
    ApplyMicrophoneSource();

    elapsedTimer = new QTimer(this);
    elapsedTimer->setObjectName(QStringLiteral("timer_10"));
    elapsedTimer->setInterval(kElapsedTimerMs);
    connect(elapsedTimer, &QTimer::timeout, this, &CMainDlg::OnElapsedTimer);

    // A meter beside each volume slider.
    micMeter = new LevelMeter(ui->control_bar);
    micMeter->setObjectName(QStringLiteral("meter_mic"));
    micMeter->setToolTip(tr("麦克风输入电平"));
    // The index after the slider puts the meter right behind it: a slider at index 3 gives 4. For
    // a widget outside the layout indexOf returns -1, which would put the meter at the front.
    ui->control_layout->insertWidget(ui->control_layout->indexOf(ui->bar_mic) + 1, micMeter);
    speakMeter = new LevelMeter(ui->control_bar);
    speakMeter->setObjectName(QStringLiteral("meter_speak"));
    speakMeter->setToolTip(tr("系统声音输入电平"));
    ui->control_layout->insertWidget(ui->control_layout->indexOf(ui->bar_speak) + 1, speakMeter);
    levelTimer = new QTimer(this);
    levelTimer->setInterval(kLevelTimerMs);
    connect(levelTimer, &QTimer::timeout, this, &CMainDlg::UpdateLevelMeters);
}

void CMainDlg::AttachRecordingsList() {
    // Has to run after AttachEngine, since controller is used here without a null test. The
    // history file is named before it is loaded, and the controller gets the list only after that.
    adapter = new MainAdapter(ui->lv_test, this);
    adapter->setObjectName(QStringLiteral("recordings_adapter"));
    adapter->SetHistoryFile(CSettingsStore::HistoryFile());
    adapter->LoadHistory();
    controller->SetList(adapter);
}

// ---- The flow's operations -------------------------------------------------------------------

bool CMainDlg::StartRecording() {
    return controller && controller->Start();
}

void CMainDlg::OnStartButton() {
    if (controller) {
        controller->StartButton();
    }
}

void CMainDlg::TogglePause() {
    if (controller) {
        controller->TogglePause();
    }
}

void CMainDlg::StopRecording() {
    if (controller) {
        controller->Stop();
    }
}

// wParam 1 reports the end of the recording, and path and fileSeconds then go unused; any other
// wParam reports one finished file. So (1, 0) calls OnRecordEnded(true), (1, 5) calls
// OnRecordEnded(false), and (0, 0) calls OnFileFinished.
void CMainDlg::OnRecordDone(int wParam, int lParam, const QString& path, double fileSeconds) {
    if (!controller) {
        return;
    }
    if (wParam != 1) {
        controller->OnFileFinished(path, fileSeconds);
    } else {
        controller->OnRecordEnded(lParam == 0);
    }
}

bool CMainDlg::OnItemPlay(int index) {
    return controller && controller->OnItemPlay(index);
}

bool CMainDlg::IsRecording() const {
    return controller && controller->IsRecording();
}

bool CMainDlg::IsPaused() const {
    return controller && controller->IsPaused();
}

int CMainDlg::PlayingRow() const {
    return controller ? controller->PlayingRow() : -1;
}

// ---- What the controller asks of the window ----------------------------------------------------

RecordParams CMainDlg::NextRecording(const QDateTime& now) {
    // The normalised folder is stored back, so RevealFile works with the same form of it. It is
    // ensured before a path inside it is made.
    settings.exportFolder = ExportFolder::Normalize(settings.exportFolder);
    ExportFolder::Ensure(settings.exportFolder);
    const QString path = RecordingName::NewRecordingPath(settings.exportFolder, now, extension);
    // A copy, so the path, bitrate and source of this recording do not reach currentParams.
    // outputPath has to be filled before bitrateValue, which is looked up by the list position
    // together with the extension of that path.
    RecordParams params = currentParams;
    params.outputPath = path.toStdWString();
    params.bitrateValue = BitrateValueFor(settings.bitratePos, ExtensionOf(params.outputPath));
    params.source = currentSource;
    return params;
}

void CMainDlg::ShowState(RecordingState state) {
    switch (state) {
    case RecordingState::Recording:
        // A resumed recording comes here with the timers still running, and starting them again
        // would restart their intervals. Testing one timer is enough, as the two start and stop
        // together.
        if (!elapsedTimer->isActive()) {
            elapsedTimer->start();
            levelTimer->start();
        }
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_pause"));
        ui->btn_start->setToolTip(tr("暂停"));
        ui->txt_state->setText(tr("暂停"));
        ui->btn_stop->setEnabled(true);
        EnableStopButton(true);
        ShowFlowWindow(settings.flowing);
        SetStartButtonState(false);
        break;
    case RecordingState::Paused:
        // The timers and the stop button stay as they are: a paused recording can still be
        // stopped, and the next level tick in a visible window clears the meters because the state
        // is no longer Recording.
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
        ui->btn_start->setToolTip(tr("开始"));
        ui->txt_state->setText(tr("开始"));
        ShowFlowWindow(settings.flow);
        SetStartButtonState(true);
        break;
    case RecordingState::Idle:
        // No tick follows once the timers stop, so the meters and both time displays are reset
        // here; otherwise they would keep their last values.
        elapsedTimer->stop();
        levelTimer->stop();
        micMeter->Reset();
        speakMeter->Reset();
        ui->txt_time->setText(kZeroTime);
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
        ui->btn_start->setToolTip(tr("开始"));
        ui->txt_state->setText(tr("开始"));
        SetStartButtonState(true);
        SetFlowTime(kZeroTime);
        EnableStopButton(false);
        ui->btn_stop->setEnabled(false);
        ShowFlowWindow(settings.flow);
        break;
    }
}

void CMainDlg::RevealFile(const QString& path) {
    if (path.isEmpty()) {
        FileReveal::OpenFolder(settings.exportFolder); // the list holds no file to show
        return;
    }
    FileReveal::Reveal(path, this);
}

void CMainDlg::OnElapsedTimer() {
    if (!controller) {
        return;
    }
    // The seconds come from the controller at each tick and are not counted here, so late ticks
    // cannot add up to a wrong time.
    const QString text = RecordingTexts::DurationText(controller->ElapsedSeconds());
    ui->txt_time->setText(text);
    SetFlowTime(text);
}

void CMainDlg::UpdateLevelMeters() {
    if (!isVisible() || isMinimized()) {
        return; // nothing to repaint; the meters catch up when the window shows again
    }
    if (!engine || controller->State() != RecordingState::Recording) {
        micMeter->Reset();
        speakMeter->Reset();
        return;
    }
    // The side that is not recorded is held at 0: with SystemSound the microphone meter gets 0 and
    // the other one SystemPeak(). A source that is neither of the two named here feeds both
    // meters.
    micMeter->SetPeak(currentSource == RecordSource::SystemSound ? 0 : engine->MicPeak());
    speakMeter->SetPeak(currentSource == RecordSource::Microphone ? 0 : engine->SystemPeak());
}

// ---- Closing and exiting -------------------------------------------------------------------

void CMainDlg::OnCloseRequest() {
    if (!settings.closeDlg) {
        SDlgClose dialog(this);
        // The dialog opens on the last choice, while remember starts off and has to be chosen
        // anew.
        dialog.closeType = settings.closeType;
        dialog.remember = false;
        // Leaving by IdClose keeps the window open and the settings untouched.
        if (dialog.Run() == SDlgClose::IdClose) {
            return;
        }
        settings.closeDlg = dialog.remember;
        settings.closeType = dialog.closeType;
    }
    if (settings.closeType == 1) {
        ExitProgram();
    } else {
        TrayHost::PutAway(this); // minimised instead when no tray icon can bring it back
    }
}

void CMainDlg::FinishSession() {
    // A recording still running is finished and listed first, so no file is left unfinished
    // and the task it ran for ends done.
    if (controller) {
        controller->Finish();
    }
    WriteExitSettings();
}

void CMainDlg::ExitProgram() {
    if (exiting) {
        return; // a second request to end (a signal during the exit) changes nothing
    }
    // The session is finished before the window is hidden, and quit() comes last; it only asks the
    // event loop to end, so this method still returns to its caller.
    FinishSession();
    exiting = true;
    hide();
    QApplication::quit();
}

void CMainDlg::OnWindowStateChanged() {
    if (!initialised) {
        return;
    }
    // A window that is minimised and not maximised matches neither branch and keeps its buttons.
    if (isMaximized()) {
        ui->btn_restore->show();
        ui->btn_max->hide();
        RefreshListHeader();
    } else if (!isMinimized()) {
        ui->btn_restore->hide();
        ui->btn_max->show();
        RefreshListHeader();
    }
}

void CMainDlg::OnFlowCommand(int code) {
    switch (code) {
    case SDlgFlow::kStop:
        // Refused by the controller while a prompt is open, like the other triggers.
        if (controller) {
            controller->Stop();
        }
        break;
    case SDlgFlow::kStartOrPause:
        if (!RecordingController::PromptOpen()) {
            OnStartButton();
        }
        break;
    case SDlgFlow::kExit:
        ExitProgram();
        break;
    case SDlgFlow::kHide:
        ShowFlowWindow(false);
        // Both flags are cleared because ShowState shows the flow window by flowing while
        // recording and by flow when paused or idle; with either left set, a later state change
        // would bring the window back.
        settings.flow = false;
        settings.flowing = false;
        break;
    default:
        break;
    }
}
