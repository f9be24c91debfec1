// The task store: the task file's layout after adds and removes, reloading, the clash rules,
// state reports and damaged files.
#include "tasks/CTriggerTask.h"
#include "tasks/TaskText.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

using namespace tasktest;

namespace {

// Drives a CTriggerTask through loads, adds, removals, scheduler passes and state reports, then
// compares the whole file text or the task lists with what they should be. Each test runs on a
// fixture of its own, so each starts in a fresh temporary folder; file is built from dir and must
// stay declared after it. A store gets its path from LoadTasks, which comes before any other call
// on it. Tests that must prove the file alone carries the result load a second store from the same
// path and look at that one.
class TaskStoreTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::filesystem::path file = dir / "usersetting.ini";
    std::wstring File() const { return file.wstring(); }
    std::wstring Text() const { return ReadUtf16File(file); }

    // Keeps the order of the tasks, so comparing the result checks which tasks are there and their
    // sequence, but none of their other fields.
    std::vector<std::wstring> StartTexts(const std::vector<RecordTask>& tasks) {
        std::vector<std::wstring> out;
        for (const auto& task : tasks) {
            out.push_back(task.startText);
        }
        return out;
    }
};

TEST_F(TaskStoreTest, OneTimeAndDailyTaskWriteTheDocumentedLayout) {
    CTriggerTask store;
    store.LoadTasks(File());
    // A missing file would read as "<no file>", so the empty text also shows that LoadTasks
    // created the file.
    EXPECT_EQ(Text(), L""); // a new file holds only its byte-order mark

    ASSERT_TRUE(store.AddTask(MakeTask(L"Task_1", L"2024-05-01", L"12:30:00")));
    ASSERT_TRUE(store.AddTask(MakeTask(L"Task_2", L"每天", L"07:00:00")));
    // The layout is spelled out here instead of being built with TaskLines, so the key names and
    // their order are checked independently of that helper. 触发模式 is 0 for the dated task and 1 for
    // the daily one, and two spaces separate date and time in the start text.
    EXPECT_EQ(
        Text(),
        Lines(
            {L"[All]",        L"size=2",        L"0=2024-05-01", L"1=每天",
             L"[2024-05-01]", L"size=1",        L"名称0=Task_1", L"开始时间0=2024-05-01  12:30:00",
             L"启动模式0=2",  L"状态0=0",       L"触发模式0=0",  L"时长0=600",
             L"比特率0=1",    L"采样率0=44100", L"声道0=2",      L"格式0=mp3",
             L"[每天]",       L"size=1",        L"名称0=Task_2", L"开始时间0=每天  07:00:00",
             L"启动模式0=2",  L"状态0=0",       L"触发模式0=1",  L"时长0=600",
             L"比特率0=1",    L"采样率0=44100", L"声道0=2",      L"格式0=mp3"}));
}

TEST_F(TaskStoreTest, SecondTaskOfADateLeavesAllUnchanged) {
    CTriggerTask store;
    store.LoadTasks(File());
    // The dates are out of calendar order on purpose: 2024-05-02 comes first in the file because
    // it was added first. Task c then joins that section at index 1, ahead of the later section
    // [2024-05-01], while "All" keeps its two entries.
    const auto a = MakeTask(L"a", L"2024-05-02", L"08:00:00");
    const auto b = MakeTask(L"b", L"2024-05-01", L"09:00:00");
    const auto c = MakeTask(L"c", L"2024-05-02", L"10:00:00");
    ASSERT_TRUE(store.AddTask(a));
    ASSERT_TRUE(store.AddTask(b));
    ASSERT_TRUE(store.AddTask(c));
    EXPECT_EQ(Text(), Lines({L"[All]", L"size=2", L"0=2024-05-02", L"1=2024-05-01", L"[2024-05-02]",
                             L"size=2"}) +
                          TaskLines(0, a) + TaskLines(1, c) + Lines({L"[2024-05-01]", L"size=1"}) +
                          TaskLines(0, b));
}

TEST_F(TaskStoreTest, RemovingTheMiddleOfThreeMovesTheLastIntoItsPlace) {
    const auto a = MakeTask(L"a", L"2024-05-01", L"08:00:00");
    const auto b = MakeTask(L"b", L"2024-05-01", L"09:00:00");
    const auto c = MakeTask(L"c", L"2024-05-01", L"10:00:00");
    {
        CTriggerTask store;
        store.LoadTasks(File());
        ASSERT_TRUE(store.AddTask(a));
        ASSERT_TRUE(store.AddTask(b));
        ASSERT_TRUE(store.AddTask(c));
        // Task c moves from index 2 to index 1, the keys of index 2 disappear and size drops from
        // 3 to 2.
        store.RemoveTask(b.startText);
        EXPECT_EQ(StartTexts(store.OnceTasks()[L"2024-05-01"]),
                  (std::vector<std::wstring>{a.startText, c.startText}));
        EXPECT_EQ(Text(),
                  Lines({L"[All]", L"size=1", L"0=2024-05-01", L"[2024-05-01]", L"size=2"}) +
                      TaskLines(0, a) + TaskLines(1, c));
    }
    // A fresh store sees only the file, so this fails if the removal was right in memory but wrong
    // on disk.
    CTriggerTask reloaded;
    reloaded.LoadTasks(File());
    EXPECT_EQ(StartTexts(reloaded.OnceTasks()[L"2024-05-01"]),
              (std::vector<std::wstring>{a.startText, c.startText}));
}

TEST_F(TaskStoreTest, RemovingTheLastOfASectionDropsOnlyItsKeys) {
    CTriggerTask store;
    store.LoadTasks(File());
    const auto a = MakeTask(L"a", L"每天", L"08:00:00");
    const auto b = MakeTask(L"b", L"每天", L"09:00:00");
    ASSERT_TRUE(store.AddTask(a));
    ASSERT_TRUE(store.AddTask(b));
    // The removed task already holds the highest index, so nothing has to move: the keys of index
    // 1 go, size becomes 1 and "All" stays as it was.
    store.RemoveTask(b.startText);
    EXPECT_EQ(Text(),
              Lines({L"[All]", L"size=1", L"0=每天", L"[每天]", L"size=1"}) + TaskLines(0, a));
}

TEST_F(TaskStoreTest, RemovingTheOnlyTaskOfTheFirstDateMovesTheSecondDateToKeyZero) {
    const auto first = MakeTask(L"first", L"2024-05-01", L"08:00:00");
    const auto second = MakeTask(L"second", L"2024-05-02", L"09:00:00");
    {
        CTriggerTask store;
        store.LoadTasks(File());
        ASSERT_TRUE(store.AddTask(first));
        ASSERT_TRUE(store.AddTask(second));
        store.RemoveTask(first.startText);
        // The freed key takes the last name; the last key is left holding "0".
        EXPECT_EQ(Text(), Lines({L"[All]", L"size=1", L"0=2024-05-02", L"1=0", L"[2024-05-02]",
                                 L"size=1"}) +
                              TaskLines(0, second));
    }
    // The leftover "1=0" lies past size=1 and must not come back as a second date.
    CTriggerTask reloaded;
    reloaded.LoadTasks(File());
    const auto once = reloaded.OnceTasks();
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(StartTexts(once.at(L"2024-05-02")), (std::vector<std::wstring>{second.startText}));
}

TEST_F(TaskStoreTest, RemovingTheOnlyDailyTaskDeletesItsSectionAndListing) {
    CTriggerTask store;
    store.LoadTasks(File());
    const auto daily = MakeTask(L"d", L"每天", L"07:00:00");
    const auto once = MakeTask(L"o", L"2024-05-01", L"08:00:00");
    ASSERT_TRUE(store.AddTask(daily));
    ASSERT_TRUE(store.AddTask(once));
    // The daily section is listed under key 0, so its removal follows the same path as a date's:
    // the remaining name moves to key 0 and key 1 is left holding "0".
    store.RemoveTask(daily.startText);
    EXPECT_TRUE(store.DailyTasks().empty());
    EXPECT_EQ(Text(),
              Lines({L"[All]", L"size=1", L"0=2024-05-01", L"1=0", L"[2024-05-01]", L"size=1"}) +
                  TaskLines(0, once));
    // With nothing left, "All" goes too.
    store.RemoveTask(once.startText);
    // Empty text, and not "<no file>", means the file stays with its byte-order mark, and the
    // leftover key 1 has gone together with its section.
    EXPECT_EQ(Text(), L"");
    EXPECT_TRUE(store.OnceTasks().empty());
}

TEST_F(TaskStoreTest, RemoveNeedsTheExactStartText) {
    CTriggerTask store;
    store.LoadTasks(File());
    ASSERT_TRUE(store.AddTask(MakeTask(L"only", L"2024-05-01", L"08:00:00")));
    const std::wstring before = Text();
    // A one-task section stays when its task has another start text.
    store.RemoveTask(L"2024-05-01  08:00:01");
    // These two name sections that do not exist; the request must neither create them nor touch
    // the one that does.
    store.RemoveTask(L"2024-05-03  08:00:00");
    store.RemoveTask(L"每天  08:00:00");
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(store.OnceTasks()[L"2024-05-01"].size(), 1u);
}

TEST_F(TaskStoreTest, ClashRules) {
    CTriggerTask store;
    store.LoadTasks(File());
    struct Case {
        const wchar_t* date;
        const wchar_t* time;
        bool accepted;
        const char* why;
    };
    // The rows run in order against one store, so an outcome depends on the rows accepted above
    // it. The one-time task at 07:00:00 on 2024-06-01, for example, is refused because the daily
    // task took that second one row earlier. Moving a row can change the expected results.
    const Case cases[] = {
        {L"2024-05-01", L"12:00:00", true, "first task"},
        {L"2024-05-02", L"12:00:00", true, "same second on another date"},
        {L"2024-05-01", L"12:00:01", true, "next second of the same date, lengths ignored"},
        {L"2024-05-01", L"12:00:00", false, "same second of the same date"},
        {L"每天", L"12:00:00", false, "daily at a second a one-time task has"},
        {L"每天", L"07:00:00", true, "daily at a free second"},
        {L"2024-06-01", L"07:00:00", false, "one-time at a daily task's second"},
        {L"每天", L"07:00:00", false, "two daily tasks at one second"},
        {L"2024-05-03", L"12:00:00", true, "any other date at 12:00:00 still fits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.AddTask(MakeTask(L"t", c.date, c.time)), c.accepted) << c.why;
    }
    // Five rows are accepted: one daily task and four one-time tasks. OnceTasks is keyed by date,
    // so its size is 3, with 2024-05-01 holding two of the four.
    EXPECT_EQ(store.DailyTasks().size(), 1u);
    EXPECT_EQ(store.OnceTasks().size(), 3u);
}

TEST_F(TaskStoreTest, RefusesDatesTheSchedulerCouldNeverMatch) {
    CTriggerTask store;
    store.LoadTasks(File());
    // MakeTask derives the trigger from the date, so a mismatched pair can only be made by
    // overwriting the trigger afterwards.
    RecordTask dailyWithDate = MakeTask(L"t", L"2024-05-01", L"07:00:00");
    dailyWithDate.trigger = TriggerMode::TriggerDaily;
    RecordTask onceEveryDay = MakeTask(L"t", L"每天", L"07:00:00");
    onceEveryDay.trigger = TriggerMode::TriggerOnce;
    EXPECT_FALSE(store.AddTask(dailyWithDate));
    EXPECT_FALSE(store.AddTask(onceEveryDay));
    // Covers missing dashes, days that do not exist in a leap and in a common year, month 13, a
    // one-digit month, an empty date and letters in place of digits.
    for (const wchar_t* date : {L"20240501", L"2024-02-30", L"2023-02-29", L"2024-13-01",
                                L"2024-5-01", L"", L"abcd-ef-gh"}) {
        EXPECT_FALSE(store.AddTask(MakeTask(L"t", date, L"07:00:00"))) << date;
    }
    // A real leap day is accepted. It also shows that the refused daily task left nothing behind,
    // since a stored daily task at 07:00:00 would clash with this one.
    EXPECT_TRUE(store.AddTask(MakeTask(L"t", L"2024-02-29", L"07:00:00")));
    EXPECT_EQ(Text().find(L"20240501"), std::wstring::npos);
}

TEST_F(TaskStoreTest, FinishedDailyTaskIsStoredPendingAndOneTimeTaskDone) {
    CTriggerTask store;
    store.LoadTasks(File());
    ASSERT_TRUE(store.AddTask(MakeTask(L"d", L"每天", L"07:00:00")));
    ASSERT_TRUE(store.AddTask(MakeTask(L"o", L"2024-05-01", L"08:00:00")));

    // The pass alone stores state 1 in the file, before any report is made. The searched text
    // starts at the section header, so the match can only be the daily task.
    ASSERT_TRUE(store.RunSchedulerPass(7 * 3600, L"2024-05-01"));
    EXPECT_NE(
        Text().find(L"[每天]\r\nsize=1\r\n名称0=d\r\n开始时间0=每天  07:00:00\r\n启动模式0=2\r\n"
                    L"状态0=1"),
        std::wstring::npos);
    // A report names no task: it goes to the one the last matching pass made current.
    store.SetCurrentTaskState(TaskState::TaskRunning);
    store.SetCurrentTaskState(TaskState::TaskDone);
    EXPECT_EQ(store.DailyTasks()[0].state, TaskState::TaskPending);
    // The text ends with the trigger line, 1 for daily, which keeps the one-time task, also in
    // state 0 here, from satisfying the search.
    EXPECT_NE(Text().find(L"启动模式0=2\r\n状态0=0\r\n触发模式0=1"), std::wstring::npos);

    // This pass makes the one-time task current, so the next two reports no longer reach the daily
    // one.
    ASSERT_TRUE(store.RunSchedulerPass(8 * 3600, L"2024-05-01"));
    store.SetCurrentTaskState(TaskState::TaskRunning);
    store.SetCurrentTaskState(TaskState::TaskDone);
    EXPECT_EQ(store.OnceTasks()[L"2024-05-01"][0].state, TaskState::TaskDone);
    EXPECT_NE(Text().find(L"启动模式0=2\r\n状态0=2\r\n触发模式0=0"), std::wstring::npos);

    CTriggerTask reloaded;
    reloaded.LoadTasks(File());
    EXPECT_EQ(reloaded.OnceTasks()[L"2024-05-01"][0].state, TaskState::TaskDone);
    EXPECT_EQ(reloaded.DailyTasks()[0].state, TaskState::TaskPending);
}

TEST_F(TaskStoreTest, StateReportForARemovedTaskWritesNothing) {
    CTriggerTask store;
    store.LoadTasks(File());
    const auto task = MakeTask(L"o", L"2024-05-01", L"08:00:00");
    ASSERT_TRUE(store.AddTask(task));
    ASSERT_TRUE(store.AddTask(MakeTask(L"p", L"2024-05-01", L"09:00:00")));
    ASSERT_TRUE(store.RunSchedulerPass(8 * 3600, L"2024-05-01"));
    store.SetCurrentTaskState(TaskState::TaskRunning);
    // Task p takes over index 0, the place the current task had. A report written by position
    // would mark p as done.
    store.RemoveTask(task.startText);
    const std::wstring before = Text();
    store.SetCurrentTaskState(TaskState::TaskDone);
    EXPECT_EQ(Text(), before);
    // The current task is kept apart from the lists, so it still takes the new state after its
    // entry is gone.
    EXPECT_EQ(store.CurrentTask().state, TaskState::TaskDone);
}

TEST_F(TaskStoreTest, AllListingTheDailySectionLoadsEachSectionOnce) {
    const auto daily = MakeTask(L"d", L"每天", L"07:00:00");
    const auto once = MakeTask(L"o", L"2024-05-01", L"08:00:00");
    // "All" names 每天 like a date and lists 2024-05-01 twice; neither may produce an extra date or
    // a doubled task.
    WriteUtf16File(file, Lines({L"[All]", L"size=3", L"0=每天", L"1=2024-05-01", L"2=2024-05-01",
                                L"[每天]", L"size=1"}) +
                             TaskLines(0, daily) + Lines({L"[2024-05-01]", L"size=1"}) +
                             TaskLines(0, once));
    CTriggerTask store;
    store.LoadTasks(File());
    EXPECT_EQ(StartTexts(store.DailyTasks()), (std::vector<std::wstring>{daily.startText}));
    const auto onceTasks = store.OnceTasks();
    ASSERT_EQ(onceTasks.size(), 1u);
    EXPECT_EQ(StartTexts(onceTasks.at(L"2024-05-01")), (std::vector<std::wstring>{once.startText}));
    // The file has no key for the start second; it is worked out from the start text, here 8 *
    // 3600 = 28800.
    EXPECT_EQ(onceTasks.at(L"2024-05-01")[0].startSecond, 8 * 3600);
    EXPECT_EQ(onceTasks.at(L"2024-05-01")[0].name, L"o");
}

TEST_F(TaskStoreTest, DamagedFileLoadsWhatItCan) {
    // Task 0 lacks its integers, task 1 lacks its start text, task 2 has text where numbers
    // belong, and "size" promises five tasks.
    WriteUtf16File(
        file,
        Lines({L"[All]", L"size=99999", L"0=2024-05-01", L"[2024-05-01]", L"size=5", L"名称0=a",
               L"开始时间0=2024-05-01  08:00:00", L"格式0=mp3", L"名称1=b", L"时长1=77", L"名称2=c",
               L"开始时间2=2024-05-01  09:00:00", L"时长2=abc", L"采样率2=12x", L"状态2=zz",
               L"开始时间3=2024-05-02  10:00:00", L"[每天]", L"size=-4"}));
    CTriggerTask store;
    store.LoadTasks(File());
    const auto tasks = store.OnceTasks()[L"2024-05-01"];
    // Indexes 0 and 2 survive. Index 3 has no name and carries a date other than its section's,
    // and index 4 has no keys at all.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, L"a");
    EXPECT_EQ(tasks[0].lengthSeconds, 0);
    EXPECT_EQ(tasks[0].sampleRate, 0);
    EXPECT_EQ(tasks[1].name, L"c");
    // Leading digits count and the rest is dropped: "abc" gives 0 and "12x" gives 12. A missing
    // number is 0 as well, and the state "zz" ends up as pending.
    EXPECT_EQ(tasks[1].lengthSeconds, 0);
    EXPECT_EQ(tasks[1].sampleRate, 12);
    EXPECT_EQ(tasks[1].state, TaskState::TaskPending);
    EXPECT_TRUE(store.DailyTasks().empty());

    // The section was written back as read: index and position agree again, so removing
    // and adding keep the file consistent.
    store.RemoveTask(tasks[0].startText);
    // Task c has moved to index 0 by now, so the new task lands at index 1, directly behind it.
    ASSERT_TRUE(store.AddTask(MakeTask(L"n", L"2024-05-01", L"10:00:00")));
    CTriggerTask reloaded;
    reloaded.LoadTasks(File());
    const auto after = reloaded.OnceTasks()[L"2024-05-01"];
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].name, L"c");
    EXPECT_EQ(after[1].name, L"n");
}

TEST_F(TaskStoreTest, GarbageFileNeverCrashes) {
    // The size is the largest 32-bit int, so loading must not loop or allocate by it unchecked.
    // The start texts are empty, a lone space and a single letter, all too short to hold a date
    // and time.
    WriteUtf16File(file, Lines({L"[All]", L"size=2147483647", L"0=", L"1=[", L"[]", L"size=3",
                                L"开始时间0=", L"开始时间1= ", L"开始时间2=x"}));
    CTriggerTask store;
    store.LoadTasks(File());
    EXPECT_TRUE(store.DailyTasks().empty());
    // A section name may show up in the map, but no task may be made from these start texts.
    for (const auto& [section, tasks] : store.OnceTasks()) {
        EXPECT_TRUE(tasks.empty()) << std::string(section.begin(), section.end());
    }
    // Second 0 with an empty date is what a half-read entry could match by accident.
    EXPECT_FALSE(store.RunSchedulerPass(0, L""));
    EXPECT_TRUE(store.AddTask(MakeTask(L"n", L"2024-05-01", L"10:00:00")));
}

} // namespace
