#include "tasks/CTriggerTask.h"

#include "common/BatchWrite.h"
#include "common/PathHelpers.h"
#include "tasks/ITaskStartListener.h"
#include "tasks/SystemTaskClock.h"
#include "tasks/TaskInputRules.h"
#include "tasks/TaskScheduler.h"
#include "tasks/TaskText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const std::wstring kAllSection = L"All";
const std::wstring kSizeKey = L"size";
const std::wstring kDaily(tasktext::kDaily);

// The ten key stems of a task, in the order a task is written.
const std::wstring kName = L"名称";
const std::wstring kStart = L"开始时间";
const std::wstring kSource = L"启动模式";
const std::wstring kState = L"状态";
const std::wstring kTrigger = L"触发模式";
const std::wstring kLength = L"时长";
const std::wstring kBitrate = L"比特率";
const std::wstring kSampleRate = L"采样率";
const std::wstring kChannels = L"声道";
const std::wstring kFormat = L"格式";

std::wstring Key(const std::wstring& stem, int index) {
    return stem + std::to_wstring(index);
}

// Upper bound for a count read from the file: no file holds more entries than it has room
// for, so a damaged count cannot make the reader loop for ages. A task needs at least the
// line "开始时间0=x" (more than 16 bytes in UTF-8 and in UTF-16); a listed section name at
// least "0=x" and a line end.
int CountLimit(const std::wstring& file, int bytesPerEntry) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(ToFsPath(file), error);
    if (error) {
        return 0;
    }
    const auto limit = bytes / static_cast<std::uintmax_t>(bytesPerEntry) + 1;
    return static_cast<int>(std::min<std::uintmax_t>(limit, 1u << 24));
}

int IndexOfStart(const std::vector<RecordTask>& tasks, const std::wstring& startText) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i].startText == startText) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int IndexOfSecond(const std::vector<RecordTask>& tasks, int second) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i].startSecond == second) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

CTriggerTask::CTriggerTask() = default;

CTriggerTask::~CTriggerTask() {
    StopScheduler();
}

void CTriggerTask::SetHostWindow(ITaskStartListener* host, const ITaskClock* taskClock) {
    hostWindow = host;
    clock = taskClock;
}

void CTriggerTask::LoadTasks(const std::wstring& taskFile) {
    if (scheduler) {
        return;
    }
    listIni.SetFile(taskFile);
    listIni.SetSection(kAllSection);
    taskIni.SetFile(taskFile);

    const int maxSections = CountLimit(taskFile, 4);
    const int maxTasks = CountLimit(taskFile, 16);
    int sections = 0;
    listIni.GetInt(kSizeKey, sections);
    const bool damagedCount = sections < 0 || sections > maxSections;
    sections = std::clamp(sections, 0, maxSections);
    std::vector<std::wstring> listed;
    for (int i = 0; i < sections; ++i) {
        std::wstring section;
        if (listIni.GetString(std::to_wstring(i), section)) {
            listed.push_back(section);
            if (section != kDaily) {
                onceTasks.try_emplace(section);
            }
        }
    }
    if (damagedCount) {
        // A count no file could hold: list the names found, so later additions and
        // removals work on a list of sane length.
        const BatchWrite write(listIni);
        listIni.SetInt(kSizeKey, static_cast<int>(listed.size()));
        for (std::size_t i = 0; i < listed.size(); ++i) {
            listIni.SetString(std::to_wstring(i), listed[i]);
        }
    }
    for (auto& [section, tasks] : onceTasks) {
        ReadSection(section, tasks, maxTasks);
    }
    // The daily section is read whether or not "All" lists it.
    ReadSection(kDaily, dailyTasks, maxTasks);

    if (hostWindow) {
        scheduler = std::make_unique<TaskScheduler>(
            *this, clock ? *clock : SystemTaskClock::Instance(), *hostWindow);
        if (!ownerTicks) {
            scheduler->Start();
        }
    }
}

void CTriggerTask::ReadSection(const std::wstring& section, std::vector<RecordTask>& tasks,
                               int maxTasks) {
    taskIni.SetSection(section);
    int count = 0;
    taskIni.GetInt(kSizeKey, count);
    count = std::clamp(count, 0, maxTasks);
    const TriggerMode trigger =
        section == kDaily ? TriggerMode::TriggerDaily : TriggerMode::TriggerOnce;
    for (int i = 0; i < count; ++i) {
        RecordTask task = ReadTask(i);
        // A task is found by its start text within its section: one without a start text
        // of this section could never be shown right, updated or removed.
        if (task.startText.empty() || tasktext::SectionOf(task.startText) != section) {
            continue;
        }
        task.trigger = trigger; // the section decides how the scheduler treats it
        tasks.push_back(std::move(task));
    }
    const int kept = static_cast<int>(tasks.size());
    if (kept == count) {
        return;
    }
    // Some entries were left out: write the section back as read, so that index i in the
    // file is task i in memory again.
    const BatchWrite write(taskIni);
    taskIni.SetInt(kSizeKey, kept);
    for (int i = 0; i < kept; ++i) {
        WriteTask(i, tasks[static_cast<std::size_t>(i)]);
    }
    for (int i = kept; i < count; ++i) {
        DeleteTaskKeys(i);
    }
}

RecordTask CTriggerTask::ReadTask(int index) const {
    // Every field starts at its empty value, so a key missing here never inherits the value
    // of another task.
    RecordTask task;
    int source = 0;
    int state = 0;
    int trigger = 0;
    taskIni.GetString(Key(kName, index), task.name);
    taskIni.GetString(Key(kStart, index), task.startText);
    taskIni.GetInt(Key(kSource, index), source);
    taskIni.GetInt(Key(kState, index), state);
    taskIni.GetInt(Key(kTrigger, index), trigger);
    taskIni.GetInt(Key(kLength, index), task.lengthSeconds);
    taskIni.GetInt(Key(kBitrate, index), task.bitrateIndex);
    taskIni.GetInt(Key(kSampleRate, index), task.sampleRate);
    taskIni.GetInt(Key(kChannels, index), task.channels);
    taskIni.GetString(Key(kFormat, index), task.format);
    task.source = static_cast<RecordSource>(source);
    task.state = static_cast<TaskState>(state);
    task.trigger = static_cast<TriggerMode>(trigger);
    task.startSecond = tasktext::SecondOfDay(task.startText);
    return task;
}

void CTriggerTask::WriteTask(int index, const RecordTask& task) {
    taskIni.SetString(Key(kName, index), task.name);
    taskIni.SetString(Key(kStart, index), task.startText);
    taskIni.SetInt(Key(kSource, index), static_cast<int>(task.source));
    taskIni.SetInt(Key(kState, index), static_cast<int>(task.state));
    taskIni.SetInt(Key(kTrigger, index), static_cast<int>(task.trigger));
    taskIni.SetInt(Key(kLength, index), task.lengthSeconds);
    taskIni.SetInt(Key(kBitrate, index), task.bitrateIndex);
    taskIni.SetInt(Key(kSampleRate, index), task.sampleRate);
    taskIni.SetInt(Key(kChannels, index), task.channels);
    taskIni.SetString(Key(kFormat, index), task.format);
}

void CTriggerTask::DeleteTaskKeys(int index) {
    for (const std::wstring* stem : {&kName, &kStart, &kSource, &kState, &kTrigger, &kLength,
                                     &kBitrate, &kSampleRate, &kChannels, &kFormat}) {
        taskIni.DeleteKey(Key(*stem, index));
    }
}

void CTriggerTask::WriteState(const std::wstring& section, int index, TaskState state) {
    taskIni.SetSection(section);
    taskIni.SetInt(Key(kState, index), static_cast<int>(state));
}

std::vector<RecordTask>* CTriggerTask::ListOf(const std::wstring& section) {
    if (section == kDaily) {
        return &dailyTasks;
    }
    const auto found = onceTasks.find(section);
    return found == onceTasks.end() ? nullptr : &found->second;
}

void CTriggerTask::AddToSectionList(const std::wstring& section) {
    int count = 0;
    listIni.GetInt(kSizeKey, count);
    count = std::clamp(count, 0, CountLimit(listIni.GetFile(), 4));
    // A section already listed (a damaged file can list one whose tasks are gone) is not
    // listed twice.
    for (int i = 0; i < count; ++i) {
        std::wstring listed;
        if (listIni.GetString(std::to_wstring(i), listed) && listed == section) {
            return;
        }
    }
    // "size" first: in a new file it then heads the section, as the layout shows it.
    listIni.SetInt(kSizeKey, count + 1);
    listIni.SetString(std::to_wstring(count), section);
}

void CTriggerTask::RemoveFromSectionList(const std::wstring& section) {
    int count = 0;
    listIni.GetInt(kSizeKey, count);
    count = std::clamp(count, 0, CountLimit(listIni.GetFile(), 4));
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        std::wstring listed;
        if (listIni.GetString(std::to_wstring(i), listed) && listed == section) {
            found = i;
        }
    }
    if (found < 0) {
        return; // not listed: "All" stays as it is (its other names still matter)
    }
    const int last = count - 1;
    if (last == 0) {
        listIni.DeleteSection();
        return;
    }
    if (found != last) {
        std::wstring lastName;
        listIni.GetString(std::to_wstring(last), lastName);
        listIni.SetString(std::to_wstring(found), lastName);
    }
    listIni.SetString(std::to_wstring(last), L"0");
    listIni.SetInt(kSizeKey, last);
}

bool CTriggerTask::AddTask(const RecordTask& newTask) {
    std::lock_guard<std::mutex> guard(taskLock);
    RecordTask task = newTask;
    task.startSecond = tasktext::SecondOfDay(task.startText);
    const std::wstring section = tasktext::Trim(tasktext::SectionOf(task.startText));
    const bool daily = task.trigger == TriggerMode::TriggerDaily;
    // The section decides which list the scheduler and a later load put the task in, so it
    // must agree with the trigger and be a date the scheduler can match.
    if (daily != (section == kDaily) || !taskinput::IsRealDateText(section)) {
        return false;
    }
    if (IndexOfSecond(dailyTasks, task.startSecond) >= 0) {
        return false;
    }
    std::vector<RecordTask>* list = nullptr;
    if (daily) {
        for (const auto& entry : onceTasks) {
            if (IndexOfSecond(entry.second, task.startSecond) >= 0) {
                return false;
            }
        }
        list = &dailyTasks;
    } else {
        list = &onceTasks[section];
        if (IndexOfSecond(*list, task.startSecond) >= 0) {
            return false;
        }
    }
    const int index = static_cast<int>(list->size());
    list->push_back(task);

    // "All" is written before the section, so a new file lists its sections first.
    const BatchWrite sectionWrite(taskIni);
    const BatchWrite listWrite(listIni);
    taskIni.SetSection(section);
    if (index == 0) {
        AddToSectionList(section);
    }
    taskIni.SetInt(kSizeKey, index + 1);
    WriteTask(index, task);
    return true;
}

void CTriggerTask::RemoveTask(const std::wstring& startText) {
    std::lock_guard<std::mutex> guard(taskLock);
    const std::wstring section = tasktext::SectionOf(startText);
    std::vector<RecordTask>* list = ListOf(section);
    if (!list) {
        return;
    }
    const int index = IndexOfStart(*list, startText);
    if (index < 0) {
        return;
    }
    const int count = static_cast<int>(list->size());
    const BatchWrite sectionWrite(taskIni);
    const BatchWrite listWrite(listIni);
    taskIni.SetSection(section);
    if (count == 1) {
        if (section == kDaily) {
            dailyTasks.clear();
        } else {
            onceTasks.erase(section);
        }
        taskIni.DeleteSection();
        RemoveFromSectionList(section);
        return;
    }
    const int last = count - 1;
    if (index != last) {
        (*list)[static_cast<std::size_t>(index)] = (*list)[static_cast<std::size_t>(last)];
    }
    list->pop_back();
    if (index != last) {
        WriteTask(index, (*list)[static_cast<std::size_t>(index)]);
    }
    taskIni.SetInt(kSizeKey, last);
    DeleteTaskKeys(last);
}

void CTriggerTask::SetCurrentTaskState(TaskState state) {
    std::lock_guard<std::mutex> guard(taskLock);
    SetStateLocked(currentTask, state);
}

void CTriggerTask::SetTaskState(const RecordTask& task, TaskState state) {
    std::lock_guard<std::mutex> guard(taskLock);
    const bool current =
        currentTask.startText == task.startText && currentTask.trigger == task.trigger;
    if (current || state == TaskState::TaskRunning) {
        if (!current) {
            currentTask = task;
        }
        SetStateLocked(currentTask, state);
        return;
    }
    RecordTask other = task;
    SetStateLocked(other, state);
}

std::optional<RecordTask> CTriggerTask::TakeStartRequest() {
    std::lock_guard<std::mutex> guard(taskLock);
    if (startRequests.empty()) {
        return std::nullopt;
    }
    RecordTask task = startRequests.front();
    startRequests.pop_front();
    return task;
}

void CTriggerTask::SetStateLocked(RecordTask& task, TaskState state) {
    const std::wstring section = tasktext::SectionOf(task.startText);
    TaskState value = state;
    std::vector<RecordTask>* list = nullptr;
    if (task.trigger == TriggerMode::TriggerDaily) {
        value = state == TaskState::TaskRunning ? TaskState::TaskRunning : TaskState::TaskPending;
        list = &dailyTasks;
    } else {
        list = section == kDaily ? nullptr : ListOf(section);
    }
    task.state = value;
    if (!list) {
        return;
    }
    const int index = IndexOfStart(*list, task.startText);
    if (index < 0) {
        return; // the task was removed meanwhile
    }
    (*list)[static_cast<std::size_t>(index)].state = value;
    WriteState(list == &dailyTasks ? kDaily : section, index, value);
}

RecordTask CTriggerTask::CurrentTask() const {
    std::lock_guard<std::mutex> guard(taskLock);
    return currentTask;
}

std::vector<RecordTask> CTriggerTask::DailyTasks() const {
    std::lock_guard<std::mutex> guard(taskLock);
    return dailyTasks;
}

std::map<std::wstring, std::vector<RecordTask>> CTriggerTask::OnceTasks() const {
    std::lock_guard<std::mutex> guard(taskLock);
    return onceTasks;
}

void CTriggerTask::StopScheduler() {
    if (scheduler) {
        scheduler->Stop();
    }
}

bool CTriggerTask::TickScheduler() {
    return ownerTicks && scheduler && scheduler->Tick();
}

int CTriggerTask::SchedulerState() const {
    return scheduler ? scheduler->State() : TaskScheduler::NotStarted;
}

std::optional<RecordTask> CTriggerTask::TaskStartingWithin(int seconds) const {
    const ITaskClock& readClock = clock ? *clock : SystemTaskClock::Instance();
    const std::int64_t now = readClock.Now().WallSeconds();
    std::lock_guard<std::mutex> guard(taskLock);
    for (std::int64_t second = now + 1; second <= now + seconds; ++second) {
        const ClockTime moment = ClockTime::FromWallSeconds(second);
        const int daily = IndexOfSecond(dailyTasks, moment.SecondOfDay());
        if (daily >= 0) {
            return dailyTasks[static_cast<std::size_t>(daily)];
        }
        const auto today = onceTasks.find(tasktext::DateText(moment));
        if (today == onceTasks.end()) {
            continue;
        }
        const int once = IndexOfSecond(today->second, moment.SecondOfDay());
        if (once >= 0) {
            return today->second[static_cast<std::size_t>(once)];
        }
    }
    return std::nullopt;
}

bool CTriggerTask::RunSchedulerPass(int secondOfDay, const std::wstring& todayText) {
    std::lock_guard<std::mutex> guard(taskLock);
    const bool taskRecording = currentTask.state == TaskState::TaskRunning;

    const int daily = IndexOfSecond(dailyTasks, secondOfDay);
    if (daily >= 0) {
        RecordTask& task = dailyTasks[static_cast<std::size_t>(daily)];
        bool post = false;
        if (taskRecording) {
            task.state = TaskState::TaskPending; // it runs again tomorrow
        } else {
            task.state = TaskState::TaskRunning;
            currentTask = task;
            startRequests.push_back(task);
            post = true;
        }
        WriteState(kDaily, daily, task.state);
        return post; // no one-time task is looked at in this second
    }

    const auto today = onceTasks.find(todayText);
    if (today == onceTasks.end()) {
        return false;
    }
    const int once = IndexOfSecond(today->second, secondOfDay);
    if (once < 0) {
        return false;
    }
    RecordTask& task = today->second[static_cast<std::size_t>(once)];
    if (taskRecording) {
        task.state = TaskState::TaskConflict;
        WriteState(todayText, once, task.state);
        return false;
    }
    // The main window's answer sets the state (TaskRunning or TaskConflict).
    currentTask = task;
    startRequests.push_back(task);
    return true;
}
