// Scheduled tasks as seen from the main window: loading the task store with its scheduler, the
// scheduler's start request, and the two task dialogs.
#include "app/CMainDlg.h"

#include "app/CSettingsStore.h"
#include "app/DesktopNotices.h"
#include "engine/Record.h"
#include "tasks/SDlgTask.h"
#include "tasks/SDlgTriList.h"
#include "tasks/TaskStartBridge.h"
#include "ui_XML_MAINWND.h"

#include <QComboBox>

namespace {

// Selects `position` when the list has it, otherwise the first item; the selection handling
// runs as for a choice by hand.
void SelectItem(QComboBox* list, int position) {
    if (list->count() == 0)
        return;
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : 0);
}

} // namespace

void CMainDlg::LoadTaskStore() {
    // The scheduler's request crosses threads as a queued signal; it never waits for this
    // window.
    taskBridge = new TaskStartBridge(this);
    connect(taskBridge, &TaskStartBridge::StartRequested, this, &CMainDlg::TaskStartQueued,
            Qt::QueuedConnection);
    connect(this, &CMainDlg::TaskStartQueued, this, &CMainDlg::OnTaskStart);
    taskStore.SetHostWindow(taskBridge);
    taskStore.LoadTasks(CSettingsStore::TaskFile().toStdWString());
}

void CMainDlg::OnTaskStart() {
    if (recording || playingRow != -1) {
        taskStore.SetCurrentTaskState(TaskState::TaskConflict);
        Notices().TaskConflict();
        return;
    }
    const RecordTask task = taskStore.CurrentTask();

    // The task's recording choices, each shown in its list; every selection runs the same
    // handling as a choice by hand.
    const int sourceItem = task.source == RecordSource::Microphone    ? 0
                           : task.source == RecordSource::SystemSound ? 1
                                                                      : 2;
    SelectItem(ui->source_cb, sourceItem);

    // A format the program does not know (only a damaged task file holds one) is not taken:
    // the extension would stay out of step with "type_cb" and fail every later recording.
    OutputFormat format = OutputFormat::Mp3;
    if (FormatForExtension(task.format, format)) {
        extension = QString::fromStdWString(task.format);
        SelectItem(ui->type_cb, static_cast<int>(format));
    }

    SelectItem(ui->quality_cb, task.bitrateIndex);

    SelectItem(ui->channel_cb, task.channels == 2 ? 1 : 0);
    currentParams.channels = task.channels == 2 ? 2 : 1;

    int rateItem = -1;
    for (int i = 0; i < ui->hz_cb->count(); ++i) {
        if (ui->hz_cb->itemData(i).toInt() == task.sampleRate)
            rateItem = i; // the last item carrying the rate
    }
    if (rateItem >= 0)
        ui->hz_cb->setCurrentIndex(rateItem);
    currentParams.sampleRate = task.sampleRate; // the task's rate in any case

    if (StartRecording()) {
        // The automatic stop is armed once the recording runs: armed before a start that then
        // fails, it would stay armed and cut the next recording by hand short, which would
        // then be reported as this task's. The stop counts encoded audio, so arming a moment
        // after the start still ends the recording after exactly the task's length.
        if (engine)
            engine->ArmAutoStop(task.lengthSeconds);
        ShowFlowWindow(flowing);
        SetStartButtonState(paused);
        taskStore.SetCurrentTaskState(TaskState::TaskRunning);
        Notices().TaskStarted();
    } else {
        taskStore.SetCurrentTaskState(TaskState::TaskConflict);
        Notices().TaskConflict();
    }
}

void CMainDlg::OpenTaskDialog() {
    SDlgTask dialog(this, taskStore);
    dialog.source = currentSource;
    dialog.sampleRate = currentParams.sampleRate;
    dialog.channels = currentParams.channels;
    dialog.bitrateIndex = bitratePos;
    dialog.format = extension;
    dialog.Run();
}

void CMainDlg::OpenTaskList() {
    SDlgTriList dialog(this, taskStore);
    dialog.Run();
}
