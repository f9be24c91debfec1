#pragma once
// The task creation dialog ("创建任务"): a name, once at a date or every day, a start time and
// a length; the recording settings are the main window's current choices, shown read-only.
// Below the inputs it lists every task, each removable. Ends with 1 when a task was added,
// 2 from "btn_cancel" and 8 from "btn_close".
#include "engine/RecordTypes.h"
#include "tasks/ITaskListItemClickListener.h"
#include "tasks/TriggerMode.h"
#include "windows/SDlgTipFrame.h"

#include <QString>

#include <memory>

namespace Ui {
class DlgTask;
}
class CTriggerTask;
class ITaskClock;
class QLineEdit;
class QSpinBox;
class TaskAdapter;
struct RecordTask;

class SDlgTask : public SDlgTipFrame, public ITaskListItemClickListener {
    Q_OBJECT
public:
    // `clock` gives today's date and the proposed start time (the real clock when null).
    SDlgTask(QWidget* parent, CTriggerTask& store, const ITaskClock* clock = nullptr);
    ~SDlgTask() override;

    // The main window's recording choices; set before Run.
    RecordSource source = RecordSource::Both;
    int sampleRate = 48000;
    int channels = 2;
    int bitrateIndex = 0;
    QString format; // extension, e.g. "mp3"

    // Shows the recording settings, fills the task list and proposes a start (once); Run
    // calls it before the dialog shows.
    void Initialize();
    int Run();

    // Whether AddTask accepted the task.
    bool Added() const { return added; }
    TriggerMode Trigger() const { return trigger; }
    const QString& HeldTime() const { return timeText; }
    const QString& HeldLength() const { return lengthText; }
    TaskAdapter* Adapter() const { return adapter; }

    bool OnTaskRemove(const std::wstring& name, const std::wstring& startText) override;

private:
    void ShowRecordingSettings();
    void ProposeStart();
    void ChooseOnce();
    void ChooseDaily();
    void StepSpin(QSpinBox* spin, int& lastValue, QString& heldText, QLineEdit* buddy,
                  int newValue);
    void ClampTimeEdit(QLineEdit* edit, const QString& text);
    void OnOk();
    // Checks the inputs and builds the task; false when a check fails.
    bool ValidateTask(RecordTask& task);
    QString Today() const;

    std::unique_ptr<Ui::DlgTask> ui;
    CTriggerTask& store;
    const ITaskClock& clock;
    TaskAdapter* adapter = nullptr;
    bool initialised = false;

    TriggerMode trigger = TriggerMode::TriggerOnce;
    QString dateText;
    QString timeText;   // held start time, stepped by "spin_time"
    QString lengthText; // held length, stepped by "spin_length"
    int lastTimeSpin = 0;
    int lastLengthSpin = 0;
    int lengthSeconds = 0;
    bool added = false;
};
