#pragma once
// The scheduled recording tasks: one-time tasks by date and daily tasks, kept in memory for
// the scheduler and the task dialogs and written to the task file ("usersetting.ini") at
// every change, so they survive a restart.
//
// Task file layout (UTF-16LE INI, values are text, integers "%d"):
//   [All]         size = number m of listed sections; keys 0..m-1 = section names (dates,
//                 and "每天" once a daily task exists) in the order they were first made
//   [<date>]      size = number n of tasks; task i under the ten keys 名称i, 开始时间i,
//   [每天]        启动模式i, 状态i, 触发模式i, 时长i, 比特率i, 采样率i, 声道i, 格式i
// A task's position in its list is its index in its section; every operation keeps both in
// step. Tasks are found by their exact start text within their section, which is unique
// there because no two tasks of a section share a start second.
//
// Threads: the UI thread calls everything here; the scheduler (a thread of its own started by
// LoadTasks, or the owner's ticks) runs RunSchedulerPass. taskLock guards the lists, currentTask
// and the task file.
#include "common/CFileIni.h"
#include "tasks/RecordTask.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ITaskClock;
class ITaskStartListener;
class TaskScheduler;

class CTriggerTask {
public:
    CTriggerTask();
    ~CTriggerTask(); // StopScheduler
    CTriggerTask(const CTriggerTask&) = delete;
    CTriggerTask& operator=(const CTriggerTask&) = delete;

    // The receiver of the scheduler's start requests and the clock the scheduler reads; set
    // before LoadTasks. Without a receiver LoadTasks starts no scheduler. Both must outlive
    // this object (or its StopScheduler).
    void SetHostWindow(ITaskStartListener* host, const ITaskClock* clock = nullptr);

    // Before LoadTasks: the scheduler gets no thread of its own; the owner calls TickScheduler
    // every TaskScheduler::kPollIntervalMs instead (the program does so from its event loop,
    // which spares the idle program a thread).
    void TickSchedulerFromOwner() { ownerTicks = true; }
    // One reading of the scheduler's clock (TaskScheduler::Tick) when the owner ticks it;
    // true when some second was matched (tick again at once then).
    bool TickScheduler();

    // Reads the task file and starts the scheduler (its thread, unless the owner ticks it).
    // Once, on the UI thread.
    // A damaged file loads what it can: a task without a start text is left out, integers
    // missing in a task read as 0, and a section whose "size" disagrees with the tasks
    // read is written back as read, so positions in memory and file stay in step.
    void LoadTasks(const std::wstring& taskFile);

    // Adds a new task (state TaskPending) and appends it to the file. False, changing
    // nothing, when its start second clashes with another task (any daily task, the
    // one-time tasks of its date, or for a daily task any one-time task) or when its date
    // text does not fit its trigger ("每天" for daily tasks, a real "%4d-%02d-%02d" date
    // for one-time tasks).
    bool AddTask(const RecordTask& task);

    // Removes the task with exactly this start text from its section; nothing happens when
    // no task has it. A section left empty is deleted and taken out of "All".
    void RemoveTask(const std::wstring& startText);

    // The main window's report on the current task: started (TaskRunning), refused or
    // failed (TaskConflict), recording ended (TaskDone). A daily task keeps only
    // TaskRunning; any other report puts it back to TaskPending so it runs again the next
    // day. The state is written to the file when the task still exists.
    void SetCurrentTaskState(TaskState state);

    // The report on one task, found by its start text (unique in its section): the same
    // rules as SetCurrentTaskState. A task reported started becomes the current task, so the
    // scheduler knows a task recording runs; a report on another task leaves the current one
    // alone. Nothing is written when the task is gone.
    void SetTaskState(const RecordTask& task, TaskState state);

    // The oldest start request not yet answered: every pass that returns true queues the task
    // it matched, and the main window takes one per request it receives, so each answer goes
    // to the task it started. Empty when no request waits.
    std::optional<RecordTask> TakeStartRequest();

    // The task the scheduler will come to within the next `seconds` seconds of its clock (the
    // first in the order a pass looks), whether or not a task recording runs now. UI thread.
    std::optional<RecordTask> TaskStartingWithin(int seconds) const;

    // Copies, taken under the lock.
    RecordTask CurrentTask() const;
    std::vector<RecordTask> DailyTasks() const;
    std::map<std::wstring, std::vector<RecordTask>> OnceTasks() const;

    // Stops the scheduler thread and waits for it. Safe to call more than once.
    void StopScheduler();
    // The scheduler's thread state: 0 not started, 1 running, 2 stop requested, 3 stopped.
    int SchedulerState() const;

    // One scheduler pass for second `secondOfDay` of the day whose date text is
    // `todayText`: a daily task starting in this second (the first in list order) wins and
    // the one-time tasks are then not looked at; otherwise the first one-time task of
    // today starting in this second. While a task recording runs (currentTask is
    // TaskRunning) a matched daily task stays TaskPending and a matched one-time task
    // becomes TaskConflict; otherwise the matched task becomes currentTask and the result
    // is true: the caller must post the start request. Scheduler thread.
    bool RunSchedulerPass(int secondOfDay, const std::wstring& todayText);

private:
    void ReadSection(const std::wstring& section, std::vector<RecordTask>& tasks, int maxTasks);
    RecordTask ReadTask(int index) const;
    void WriteTask(int index, const RecordTask& task);
    void DeleteTaskKeys(int index);
    void WriteState(const std::wstring& section, int index, TaskState state);
    void AddToSectionList(const std::wstring& section);
    void RemoveFromSectionList(const std::wstring& section);
    std::vector<RecordTask>* ListOf(const std::wstring& section);
    void SetStateLocked(RecordTask& task, TaskState state);

    mutable std::mutex taskLock;
    std::map<std::wstring, std::vector<RecordTask>> onceTasks;
    std::vector<RecordTask> dailyTasks;
    RecordTask currentTask;
    std::deque<RecordTask> startRequests; // matched by passes, not yet taken by the window
    CFileIni listIni;                     // the task file, section "All"
    CFileIni taskIni;                     // the task file, switched to the task section at hand
    ITaskStartListener* hostWindow = nullptr;
    const ITaskClock* clock = nullptr;
    std::unique_ptr<TaskScheduler> scheduler;
    bool ownerTicks = false;
};
