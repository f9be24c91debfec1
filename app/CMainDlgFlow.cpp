// The recording flow and the main window's messages, closing and list callbacks.
//
// The engine and the player report on their own threads through the RecordBridge; its signals
// reach this window queued, in order, and never make those threads wait. When Stop returns,
// what is still queued is handled at once, so the last file is listed before the prompt.
#include "app/CMainDlg.h"

#include "app/CSettingsStore.h"
#include "app/DesktopNotices.h"
#include "app/EngineLink.h"
#include "app/ExportFolder.h"
#include "app/FileReveal.h"
#include "app/LevelMeter.h"
#include "app/RecordBridge.h"
#include "app/RecordingFailureText.h"
#include "app/SkinIcon.h"
#include "app/StartFailureLog.h"
#include "engine/Record.h"
#include "library/MainAdapter.h"
#include "library/RecordingFiles.h"
#include "library/RecordingName.h"
#include "library/RecordingTexts.h"
#include "windows/SDlgClose.h"
#include "windows/SDlgItemdel.h"
#include "windows/SDlgTip.h"
#include "windows/TrayHost.h"

#include "ui_XML_MAINWND.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kElapsedTimerMs = 1000; // timer 10
constexpr int kLevelTimerMs = 50;

// Read when shown, so they come in the language of the interface.
QString TipTitle() {
    return CMainDlg::tr("提示");
}
QString OkCaption() {
    return CMainDlg::tr("确定");
}
QString CancelCaption() {
    return CMainDlg::tr("取消");
}
QString RevealCaption() {
    return CMainDlg::tr("前往导出文件位置");
}
const QString kIconYes = QStringLiteral("skin.icon.yes");
const QString kZeroTime = QStringLiteral("00:00:00");

// A prompt with the title "提示" and the buttons "确定" and "取消".
int AskOkCancel(QWidget* parent, const QString& mainText, const QString& secondText = {}) {
    return SDlgTip(parent, TipTitle(), mainText, secondText, {}, OkCaption(), CancelCaption())
        .Run();
}

} // namespace

// ---- Initialisation hooks ------------------------------------------------------------------

void CMainDlg::AttachEngine() {
    engineLink = std::make_unique<EngineLink>(*engine);
    ApplyMicrophoneSource();
    RecordBridge* bridge = &engineLink->Bridge();
    connect(
        bridge, &RecordBridge::FileFinished, this,
        [this](const QString& path, double seconds) { OnRecordDone(0, 0, path, seconds); },
        Qt::QueuedConnection);
    connect(
        bridge, &RecordBridge::RecordEnded, this,
        [this](bool autoStopArmed) { OnRecordDone(1, autoStopArmed ? 0 : 1); },
        Qt::QueuedConnection);
    connect(bridge, &RecordBridge::DiskFull, this, &CMainDlg::OnDiskFull, Qt::QueuedConnection);
    connect(bridge, &RecordBridge::OutputFailed, this, &CMainDlg::OnSplitFileFailed,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::WriteFailed, this, &CMainDlg::OnWriteFailed,
            Qt::QueuedConnection);
    connect(bridge, &RecordBridge::PlaybackDone, this, &CMainDlg::OnPlaybackDoneReport,
            Qt::QueuedConnection);

    elapsedTimer = new QTimer(this);
    elapsedTimer->setObjectName(QStringLiteral("timer_10"));
    elapsedTimer->setInterval(kElapsedTimerMs);
    connect(elapsedTimer, &QTimer::timeout, this, &CMainDlg::OnElapsedTimer);

    // A meter beside each volume slider.
    micMeter = new LevelMeter(ui->control_bar);
    micMeter->setObjectName(QStringLiteral("meter_mic"));
    micMeter->setToolTip(tr("麦克风输入电平"));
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
    adapter = new MainAdapter(ui->lv_test, this);
    adapter->setObjectName(QStringLiteral("recordings_adapter"));
    adapter->SetListener(this);
    adapter->SetHistoryFile(CSettingsStore::HistoryFile());
    adapter->LoadHistory();
}

// ---- Starting, pausing, stopping -----------------------------------------------------------

bool CMainDlg::StartRecording() {
    if (recording || !engine || !engineLink) {
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    exportFolder = ExportFolder::Normalize(exportFolder);
    ExportFolder::Ensure(exportFolder);
    const QString path = RecordingName::NewRecordingPath(exportFolder, now, extension);

    RecordParams params = currentParams;
    params.outputPath = path.toStdWString();
    params.bitrateValue = BitrateValueFor(bitratePos, ExtensionOf(params.outputPath));
    params.source = currentSource;
    engine->SetParams(params);

    const StartResult result = engine->Start();
    if (result != StartResult::Ok) {
        // The devices are looked up only after the output file opened.
        const DiscoveredDevices* devices =
            result == StartResult::OutputFailed ? nullptr : &engineLink->Devices().Devices();
        StartFailureLog::Write(
            CSettingsStore::DataFolder(),
            StartFailureLog::Describe(StartFailureLog::Stage::Start, result, params, devices));
        switch (result) {
        case StartResult::NoMicrophone:
            AskOkCancel(this, tr("找不到麦克风设备！"), tr("请尝试更换录制声源或联系客服!"));
            break;
        case StartResult::NoSpeaker:
            AskOkCancel(this, tr("找不到扬声器设备！"), tr("请尝试更换录制声源或联系客服!"));
            break;
        default:
            AskOkCancel(
                this, tr("初始化失败，请联系客服！"),
                RecordingFailureText::OutputFolderLine(exportFolder, engine->StartOutputError()));
            break;
        }
        return false;
    }
    if (!engine->StartCapture()) {
        StartFailureLog::Write(CSettingsStore::DataFolder(),
                               StartFailureLog::Describe(StartFailureLog::Stage::StartCapture,
                                                         result, params,
                                                         &engineLink->Devices().Devices()));
        AskOkCancel(this, tr("启动失败，请联系客服！"));
        return false;
    }

    elapsedTimer->start();
    levelTimer->start();
    SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_pause"));
    ui->btn_start->setToolTip(tr("暂停"));
    ui->txt_state->setText(tr("暂停"));
    ui->btn_stop->setEnabled(true);
    EnableStopButton(true);
    recording = true;
    paused = false;
    ShowFlowWindow(flowing);
    return true;
}

void CMainDlg::OnStartButton() {
    if (playingRow != -1) {
        AskOkCancel(this, tr("播放过程中无法录制！"));
        return;
    }
    if (recording) {
        TogglePause();
    } else {
        if (!StartRecording()) {
            return;
        }
        ShowFlowWindow(flowing);
    }
    SetStartButtonState(paused);
}

void CMainDlg::TogglePause() {
    if (!recording || !engine) {
        return;
    }
    if (paused) {
        engine->Resume();
        paused = false;
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_pause"));
        ui->btn_start->setToolTip(tr("暂停"));
        ui->txt_state->setText(tr("暂停"));
        ShowFlowWindow(flowing);
    } else {
        engine->Pause();
        paused = true;
        SkinIcon::Apply(ui->btn_start, QStringLiteral("_skin.btn_kaisi"));
        ui->btn_start->setToolTip(tr("开始"));
        ui->txt_state->setText(tr("开始"));
        ShowFlowWindow(flow);
    }
    SetStartButtonState(paused);
}

void CMainDlg::StopRecording() {
    if (!recording || !engine) {
        return;
    }
    endPromptShown = false;
    engine->Stop();
    // The last file and the end of the recording were reported before Stop returned; they
    // are handled now, so the list holds the file before the prompt offers it.
    RecordBridge::DeliverQueued(this);
    if (endPromptShown) {
        return; // the recording had already ended for a full disk or a failed split file
    }
    const int answer =
        SDlgTip(this, TipTitle(), tr("录制成功！"), {}, kIconYes, RevealCaption(), {}).Run();
    if (answer == SDlgTip::IdOk) {
        RevealFile(adapter ? adapter->EntryAt(0).path : QString());
    }
}

// ---- The engine's reports ------------------------------------------------------------------

void CMainDlg::OnRecordDone(int wParam, int lParam, const QString& path, double fileSeconds) {
    if (wParam != 1) {
        const std::uintmax_t bytes = RecordingFiles::SizeOf(path).value_or(0);
        if (adapter) {
            adapter->AddRecording(path, RecordingTexts::DurationText(fileSeconds),
                                  RecordingTexts::SizeText(bytes),
                                  RecordingTexts::DateText(QDateTime::currentDateTime()));
            // A recording started by the hotkey may run while a list entry plays; the entry
            // moved down by one.
            if (playingRow != -1) {
                playingRow = adapter->Playing();
            }
        }
        RefreshListHeader();
        return;
    }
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
    recording = false;
    paused = false;
    ui->btn_stop->setEnabled(false);
    ShowFlowWindow(flow);
    if (lParam == 0) {
        taskStore.SetCurrentTaskState(TaskState::TaskDone);
        Notices().TaskFinished();
    }
}

void CMainDlg::OnDiskFull() {
    endPromptShown = true;
    Notices().StoppedByFullDisk();
    const int answer =
        SDlgTip(this, TipTitle(), tr("磁盘空间不足，录制结束！"), {}, kIconYes, RevealCaption(), {})
            .Run();
    if (answer == SDlgTip::IdOk) {
        RevealFile(adapter ? adapter->EntryAt(0).path : QString());
    }
}

void CMainDlg::OnWriteFailed(int cause) {
    endPromptShown = true;
    const auto failure = static_cast<WriteFailure>(cause);
    const int answer =
        SDlgTip(this, TipTitle(), RecordingFailureText::WriteFailedMain(failure),
                RecordingFailureText::WriteFailedDetail(failure), kIconYes, RevealCaption(), {})
            .Run();
    if (answer == SDlgTip::IdOk) {
        RevealFile(adapter ? adapter->EntryAt(0).path : QString());
    }
}

void CMainDlg::OnSplitFileFailed(const QString& path) {
    endPromptShown = true;
    StartFailureLog::Write(CSettingsStore::DataFolder(),
                           QStringLiteral("The next part of a split recording could not be "
                                          "opened: %1; the recording ended")
                               .arg(path));
    Notices().StoppedByWriteError();
    AskOkCancel(this, tr("初始化失败，请联系客服！"));
}

void CMainDlg::RevealFile(const QString& path) {
    if (path.isEmpty()) {
        FileReveal::OpenFolder(exportFolder); // the list holds no file to show
        return;
    }
    FileReveal::Reveal(path, this);
}

void CMainDlg::OnElapsedTimer() {
    if (!engine) {
        return;
    }
    // Labels of a window that is not shown take the text without repainting.
    const QString text = RecordingTexts::DurationText(engine->TotalSeconds());
    ui->txt_time->setText(text);
    SetFlowTime(text);
}

void CMainDlg::UpdateLevelMeters() {
    if (!isVisible() || isMinimized()) {
        return; // nothing to repaint; the meters catch up when the window shows again
    }
    if (!engine || !recording || paused) {
        micMeter->Reset();
        speakMeter->Reset();
        return;
    }
    micMeter->SetPeak(currentSource == RecordSource::SystemSound ? 0 : engine->MicPeak());
    speakMeter->SetPeak(currentSource == RecordSource::Microphone ? 0 : engine->SystemPeak());
}

// ---- Closing and exiting -------------------------------------------------------------------

void CMainDlg::OnCloseRequest() {
    if (!closeDlg) {
        SDlgClose dialog(this);
        dialog.closeType = closeType;
        dialog.remember = false;
        if (dialog.Run() == SDlgClose::IdClose) {
            return;
        }
        closeDlg = dialog.remember;
        closeType = dialog.closeType;
    }
    if (closeType == 1) {
        ExitProgram();
    } else {
        TrayHost::PutAway(this); // minimised instead when no tray icon can bring it back
    }
}

void CMainDlg::ExitProgram() {
    // A recording still running is finished and listed first, so no file is left unfinished.
    if (recording && engine) {
        engine->Stop();
        RecordBridge::DeliverQueued(this);
    }
    if (playingRow != -1 && engineLink) {
        engineLink->Player().Stop();
        playingRow = -1;
    }
    if (adapter) {
        adapter->SaveHistory();
    }
    WriteExitSettings();
    exiting = true;
    hide();
    QApplication::quit();
}

void CMainDlg::OnWindowStateChanged() {
    if (!initialised) {
        return;
    }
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
    case 0:
        StopRecording();
        break;
    case 1:
        OnStartButton();
        break;
    case 2:
        ExitProgram();
        break;
    case 3:
        ShowFlowWindow(false);
        flow = false;
        flowing = false;
        break;
    default:
        break;
    }
}

// ---- Playback and the recordings list ------------------------------------------------------

void CMainDlg::OnPlaybackDoneReport(int generation) {
    if (generation == playbackGeneration && playingRow != -1) {
        OnPlaybackDone();
    }
}

void CMainDlg::OnPlaybackDone() {
    if (adapter) {
        adapter->PlaybackEnded();
    }
    playingRow = -1;
}

bool CMainDlg::OnItemPlay(int index) {
    if (!adapter || !engineLink) {
        return false;
    }
    MusicPlay& player = engineLink->Player();
    if (index == playingRow) {
        player.Stop();
        playingRow = -1;
        return true;
    }
    if (playingRow != -1) {
        player.Stop();
        playingRow = -1;
    }
    if (recording) {
        AskOkCancel(this, tr("录制过程中无法播放！"));
        return false;
    }
    const QString path = adapter->EntryAt(index).path;
    if (!RecordingFiles::Exists(path)) {
        AskOkCancel(this, tr("找不到音频文件！"));
        adapter->RemoveEntry(index);
        RefreshListHeader();
        return true;
    }
    const int generation = engineLink->Bridge().BeginPlayback();
    if (!player.Open(path.toStdWString()) || !player.Play()) {
        player.Stop();
        return false;
    }
    playbackGeneration = generation;
    playingRow = index;
    return true;
}

bool CMainDlg::OnItemRemove(int index) {
    if (!adapter || !adapter->IsValidIndex(index)) {
        return false;
    }
    SDlgItemdel dialog(this);
    if (dialog.Run() != SDlgItemdel::IdOk) {
        return false;
    }
    const QString path = adapter->EntryAt(index).path;
    adapter->RemoveEntry(index);
    if (index == playingRow) {
        if (engineLink) {
            engineLink->Player().Stop();
        }
        playingRow = -1;
    } else if (playingRow > index) {
        --playingRow; // the playing entry moved up with the list
    }
    if (dialog.deleteFile) {
        RecordingFiles::Delete(path);
    }
    RefreshListHeader();
    return true;
}

bool CMainDlg::OnItemRename(int index, const QString& newName) {
    if (!adapter || !adapter->IsValidIndex(index)) {
        return false;
    }
    const QString path = adapter->EntryAt(index).path;
    if (!RecordingFiles::Exists(path)) {
        AskOkCancel(this, tr("找不到音频文件！"));
        adapter->RemoveEntry(index);
        if (playingRow == index) {
            playingRow = -1;
        } else if (playingRow > index) {
            --playingRow;
        }
        RefreshListHeader();
        return false;
    }
    const QString newPath = QFileInfo(path).dir().filePath(newName);
    return RecordingFiles::MoveNoReplace(path, newPath);
}
