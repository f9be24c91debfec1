/*
 * Runs the dialog that turns typed values into a RecordTask and hands it to the task store.
 * Initialize prepares the recording fields, task list and proposed start once, and Run calls it
 * before the modal loop. While the dialog is open, the spin boxes and text edits keep correcting
 * the two time fields, and the radio buttons set the trigger together with its date. OnOk passes
 * everything through ValidateTask and closes the dialog only when the store accepts the task. The
 * list below works through a TaskAdapter that calls back into OnTaskRemove.
 */
#include "tasks/SDlgTask.h"

#include "tasks/CTriggerTask.h"
#include "tasks/ITaskClock.h"
#include "tasks/RecordTask.h"
#include "tasks/SystemTaskClock.h"
#include "tasks/TaskAdapter.h"
#include "tasks/TaskCaptions.h"
#include "tasks/TaskInputRules.h"
#include "tasks/TaskListPanel.h"
#include "tasks/TaskRemoval.h"
#include "tasks/TaskText.h"
#include "ui_SDlgTask.h"
#include "windows/SDlgTip.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Converts the wide text of the task code to the QString the widgets take.
QString Q(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// "%dkbps" of the bitrate items, the quality level for OGG and FLAC, nothing for WAV.
QString BitrateText(const QString& format, int bitrateIndex) {
    if (format == QLatin1String("ogg") || format == QLatin1String("flac")) {
        return QString::number(bitrateIndex);
    }
    if (format == QLatin1String("wav")) {
        return SDlgTask::tr("无可用设置");
    }
    // The index counts steps of 64 from zero, so 0 gives "64kbps" and 1 gives "128kbps".
    return QStringLiteral("%1kbps").arg(64 * (bitrateIndex + 1));
}

} // namespace

// The clock is held by reference, so one passed in must outlive the dialog; null selects the
// shared system clock.
SDlgTask::SDlgTask(QWidget* parent, CTriggerTask& taskStore, const ITaskClock* taskClock)
    : SDlgTipFrame(parent), ui(new Ui::DlgTask), store(taskStore),
      clock(taskClock ? *taskClock : SystemTaskClock::Instance()) {
    // The widgets must exist before anything below reads or connects them.
    ui->setupUi(this);
    // The frame brings the prompt dialogs' look; the layout's own rules come on top.
    const QString ownStyle = styleSheet();
    ui->caption->setAttribute(Qt::WA_StyledBackground);
    InitFrame(ui->caption, ui->btn_close);
    // Appended last because, between rules of equal specificity, a Qt style sheet lets the later
    // one win.
    setStyleSheet(styleSheet() + ownStyle);
    // Taken before the signals are connected, so the first step is compared with the value the box
    // really started from.
    lastTimeSpin = ui->spin_time->value();
    lastLengthSpin = ui->spin_length->value();
    lengthText = ui->edit_length->text();

    connect(ui->btn_ok, &QPushButton::clicked, this, &SDlgTask::OnOk);
    connect(ui->btn_cancel, &QPushButton::clicked, this, [this] { done(IdCancel); });
    // Qt emits clicked for user clicks but not for setChecked, so checking a button from code
    // changes neither trigger nor date.
    connect(ui->radio_1, &QRadioButton::clicked, this, &SDlgTask::ChooseOnce);
    connect(ui->radio_2, &QRadioButton::clicked, this, &SDlgTask::ChooseDaily);
    connect(ui->spin_time, &QSpinBox::valueChanged, this, [this](int value) {
        StepSpin(ui->spin_time, lastTimeSpin, timeText, ui->edit_start, value);
    });
    connect(ui->spin_length, &QSpinBox::valueChanged, this, [this](int value) {
        StepSpin(ui->spin_length, lastLengthSpin, lengthText, ui->edit_length, value);
    });
    // textChanged also fires for setText, so texts written by the code pass through the same limit
    // as typed ones.
    connect(ui->edit_start, &QLineEdit::textChanged, this,
            [this](const QString& text) { ClampTimeEdit(ui->edit_start, text); });
    connect(ui->edit_length, &QLineEdit::textChanged, this,
            [this](const QString& text) { ClampTimeEdit(ui->edit_length, text); });
    for (QLineEdit* edit : {ui->name_ed, ui->edit_start, ui->edit_data, ui->edit_length}) {
        edit->setContextMenuPolicy(Qt::NoContextMenu);
    }
}

// Defined here because unique_ptr needs the complete Ui::DlgTask to delete it, and the header only
// declares that type.
SDlgTask::~SDlgTask() = default;

void SDlgTask::Initialize() {
    // A second pass would create another adapter and overwrite the start already entered.
    if (initialised) {
        return;
    }
    initialised = true;
    ShowRecordingSettings();
    // The dialog is the adapter's parent and deletes it, so the raw pointer needs no cleanup.
    adapter = new TaskAdapter(ui->task_list->ListView(), this);
    adapter->SetListener(this);
    adapter->FillTaskRows(store);
    ProposeStart();
}

int SDlgTask::Run() {
    Initialize();
    CenterOverParent();
    return exec();
}

void SDlgTask::ShowRecordingSettings() {
    ui->hz_ed->setText(QStringLiteral("%1Hz").arg(sampleRate));
    ui->channel_ed->setText(channels == 2 ? tr("立体声") : tr("单声道"));
    ui->source_ed->setText(taskcaption::Source(static_cast<int>(source)));
    ui->bit_ed->setText(BitrateText(format, bitrateIndex));
}

// At 09:55:30 this proposes 10:05:30 today; at 23:55:00 it proposes 00:05:00 with tomorrow's date.
void SDlgTask::ProposeStart() {
    // Ten minutes from now; from 23:50 on that is tomorrow, and the date says so.
    const ClockTime proposed = taskinput::PlusSeconds(clock.Now(), 600);
    // The held text is set along with the edit because StepSpin counts from the held text.
    timeText = Q(tasktext::TimeText(proposed.hour, proposed.minute, proposed.second));
    dateText = Q(tasktext::DateText(proposed));
    ui->edit_data->setText(dateText);
    ui->edit_start->setText(timeText);
    ui->edit_length->setText(QStringLiteral("00:10:00"));
}

QString SDlgTask::Today() const {
    // The clock is read at each call, so a dialog left open past midnight gives the new date.
    return Q(tasktext::DateText(clock.Now()));
}

void SDlgTask::ChooseOnce() {
    trigger = TriggerMode::TriggerOnce;
    dateText = Today();
    ui->edit_data->setText(dateText);
}

void SDlgTask::ChooseDaily() {
    trigger = TriggerMode::TriggerDaily;
    // The held date keeps the stored word while the edit shows its caption; ValidateTask turns the
    // caption back with StoredDate.
    dateText = Q(std::wstring(tasktext::kDaily));
    ui->edit_data->setText(taskcaption::Daily());
}

void SDlgTask::StepSpin(QSpinBox*, int& lastValue, QString& heldText, QLineEdit* buddy,
                        int newValue) {
    // Only the direction of the change matters, not the box's value. lastValue must follow every
    // change, or the next direction would be measured from an old value.
    const int direction = taskinput::SpinDirection(lastValue, newValue);
    lastValue = newValue;
    heldText = Q(taskinput::StepTime(heldText.toStdWString(), direction));
    buddy->setText(heldText);
}

void SDlgTask::ClampTimeEdit(QLineEdit* edit, const QString& text) {
    if (const auto limited = taskinput::ClampTimeText(text.toStdWString())) {
        // Setting the text emits textChanged and enters this method again; this ends once the
        // limit returns nothing or the same text, since setText is silent for an unchanged text.
        edit->setText(Q(*limited));
    }
}

// The task is filled only after every check has passed, so a false result leaves it as the caller
// passed it.
bool SDlgTask::ValidateTask(RecordTask& task) {
    const QString time = ui->edit_start->text();
    const QString date = taskcaption::StoredDate(ui->edit_data->text());
    const QString length = ui->edit_length->text();
    dateText = date;
    // A full "hh:mm:ss" has exactly eight characters, so a partly typed time such as "8:30:00" is
    // refused before parsing.
    if (time.size() != 8 || length.size() != 8) {
        return false;
    }
    const auto start = taskinput::ParseTimeText(time.toStdWString());
    const auto duration = taskinput::ParseTimeText(length.toStdWString());
    if (!start || !duration) {
        return false;
    }
    // The date must be one the scheduler can match, and fit the chosen trigger.
    const std::wstring dateWide = date.toStdWString();
    const bool daily = taskinput::IsDailyDateText(dateWide);
    // The date field and the trigger must agree: the daily word with a one-time trigger is
    // refused, and so is a calendar date with a daily one.
    if (!taskinput::IsRealDateText(dateWide) || daily != (trigger == TriggerMode::TriggerDaily)) {
        return false;
    }
    lengthSeconds = duration->TotalSeconds();
    // "00:00:00" parses but would record nothing, so it is refused; "00:10:00" passes as 600
    // seconds.
    if (lengthSeconds == 0) {
        return false;
    }
    task.name = ui->name_ed->text().toStdWString();
    // The start text carries the time as read, so equal seconds always give equal texts.
    task.startText = tasktext::StartText(
        dateWide, tasktext::TimeText(start->hours, start->minutes, start->seconds));
    task.source = source;
    task.sampleRate = sampleRate;
    task.channels = channels;
    task.bitrateIndex = bitrateIndex;
    task.format = format.toStdWString();
    task.lengthSeconds = lengthSeconds;
    task.trigger = trigger;
    task.state = TaskState::TaskPending;
    // Comes from the same parsed time as startText, so the two agree: 08:30:00 gives 30600.
    task.startSecond = start->TotalSeconds();
    return true;
}

void SDlgTask::OnOk() {
    RecordTask task;
    // The store is asked only for a valid task. When it refuses it changes nothing, so the dialog
    // stays open and the user can correct the input and try again.
    if (ValidateTask(task) && store.AddTask(task)) {
        added = true;
        done(IdOk);
        return;
    }
    SDlgTip tip(this, tr("提示"), tr("创建失败！"), tr("开始时间与其他任务时间冲突!"), {},
                tr("确定"), tr("取消"));
    tip.Run();
}

// The store finds tasks by start text, so the name is not needed. The result tells the adapter
// whether to drop the row.
bool SDlgTask::OnTaskRemove(const std::wstring&, const std::wstring& startText) {
    return ConfirmTaskRemoval(this, store, startText);
}
