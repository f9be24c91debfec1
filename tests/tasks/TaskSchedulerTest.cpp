// The scheduler with a clock the test sets: which task starts in which second, the states it
// leaves behind while a task recording runs, seconds read late, and daylight-saving changes.
#include "tasks/TaskScheduler.h"
#include "tasks/CTriggerTask.h"
#include "tasks/TaskText.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace tasktest;

namespace {

class TaskSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { store.LoadTasks((dir / "usersetting.ini").wstring()); }

    // Ticks the scheduler at one moment; returns the number of start requests so far.
    int At(int year, int month, int day, int hour, int minute, int second) {
        clock.Set(year, month, day, hour, minute, second);
        scheduler.Tick();
        return listener.Count();
    }
    // Answers the pending request the way the main window does when the recording starts,
    // and later when it ends.
    void Started() { store.SetCurrentTaskState(TaskState::TaskRunning); }
    void Ended() { store.SetCurrentTaskState(TaskState::TaskDone); }

    TaskState OnceState(const std::wstring& date, std::size_t i) {
        return store.OnceTasks()[date].at(i).state;
    }

    testsupport::TempDir dir;
    ManualClock clock;
    CountingListener listener;
    CTriggerTask store; // no host window: its own thread is not started
    TaskScheduler scheduler{store, clock, listener};
};

TEST_F(TaskSchedulerTest, DailyTaskStartsEveryDayAtItsSecond) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"d", L"每天", L"08:00:00")));
    EXPECT_EQ(At(2024, 5, 1, 7, 59, 59), 0);
    EXPECT_EQ(At(2024, 5, 1, 8, 0, 0), 1);
    EXPECT_EQ(store.CurrentTask().startText, L"每天  08:00:00");
    EXPECT_EQ(store.DailyTasks()[0].state, TaskState::TaskRunning);
    EXPECT_EQ(At(2024, 5, 1, 8, 0, 0), 1) << "one pass per second";
    Started();
    EXPECT_EQ(At(2024, 5, 1, 8, 0, 1), 1);
    Ended();
    EXPECT_EQ(store.DailyTasks()[0].state, TaskState::TaskPending);
    EXPECT_EQ(At(2024, 5, 2, 7, 59, 59), 1);
    EXPECT_EQ(At(2024, 5, 2, 8, 0, 0), 2);
    Started();
    Ended();
    EXPECT_EQ(At(2024, 5, 3, 7, 59, 59), 2);
    EXPECT_EQ(At(2024, 5, 3, 8, 0, 0), 3);
}

TEST_F(TaskSchedulerTest, OneTimeTaskStartsOnlyOnItsDate) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"o", L"2024-05-01", L"12:00:00")));
    EXPECT_EQ(At(2024, 4, 30, 12, 0, 0), 0);
    EXPECT_EQ(At(2024, 5, 1, 11, 59, 59), 0);
    EXPECT_EQ(At(2024, 5, 1, 12, 0, 0), 1);
    // Until the main window answers, the task keeps its stored state.
    EXPECT_EQ(OnceState(L"2024-05-01", 0), TaskState::TaskPending);
    Started();
    EXPECT_EQ(OnceState(L"2024-05-01", 0), TaskState::TaskRunning);
    Ended();
    EXPECT_EQ(OnceState(L"2024-05-01", 0), TaskState::TaskDone);
    EXPECT_EQ(At(2024, 5, 2, 12, 0, 0), 1);
}

TEST_F(TaskSchedulerTest, PassedTimeNeverStarts) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"o", L"2024-05-01", L"12:00:00")));
    for (int second = 1; second < 120; ++second) {
        At(2024, 5, 1, 12, second / 60, second % 60);
    }
    At(2024, 5, 1, 23, 59, 59);
    At(2024, 5, 2, 12, 0, 0);
    EXPECT_EQ(listener.Count(), 0);
    EXPECT_EQ(OnceState(L"2024-05-01", 0), TaskState::TaskPending);
}

TEST_F(TaskSchedulerTest, LastSecondOfTheDayAndMidnight) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"late", L"2024-05-01", L"23:59:59")));
    ASSERT_TRUE(store.AddTask(MakeTask(L"new day", L"2024-05-02", L"00:00:00")));
    EXPECT_EQ(At(2024, 5, 1, 23, 59, 58), 0);
    EXPECT_EQ(At(2024, 5, 1, 23, 59, 59), 1);
    EXPECT_EQ(store.CurrentTask().name, L"late");
    store.SetCurrentTaskState(TaskState::TaskConflict); // say the start failed
    EXPECT_EQ(At(2024, 5, 2, 0, 0, 0), 2);
    EXPECT_EQ(store.CurrentTask().name, L"new day");
}

TEST_F(TaskSchedulerTest, MidnightTaskStartsEvenWhenTheFirstPassIsAtMidnight) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"d", L"每天", L"00:00:00")));
    EXPECT_EQ(At(2024, 5, 1, 0, 0, 0), 1);
}

TEST_F(TaskSchedulerTest, TaskWhileATaskRecordingRuns) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"first", L"2024-05-01", L"10:00:00")));
    ASSERT_TRUE(store.AddTask(MakeTask(L"second", L"2024-05-01", L"10:00:05")));
    ASSERT_TRUE(store.AddTask(MakeTask(L"daily", L"每天", L"10:00:06")));
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 0), 1);
    Started();
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 5), 1);
    EXPECT_EQ(OnceState(L"2024-05-01", 1), TaskState::TaskConflict);
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 6), 1);
    EXPECT_EQ(store.DailyTasks()[0].state, TaskState::TaskPending);
    EXPECT_EQ(store.CurrentTask().name, L"first");

    // Both states are in the file after a restart.
    CTriggerTask reloaded;
    reloaded.LoadTasks((dir / "usersetting.ini").wstring());
    EXPECT_EQ(reloaded.OnceTasks()[L"2024-05-01"][1].state, TaskState::TaskConflict);
    EXPECT_EQ(reloaded.DailyTasks()[0].state, TaskState::TaskPending);

    // Once the recording has ended, the daily task runs the next day.
    Ended();
    EXPECT_EQ(At(2024, 5, 2, 10, 0, 5), 1);
    EXPECT_EQ(At(2024, 5, 2, 10, 0, 6), 2);
    EXPECT_EQ(store.CurrentTask().name, L"daily");
}

TEST_F(TaskSchedulerTest, RefusedTasksEndConflictOrPending) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"once", L"2024-05-01", L"10:00:00")));
    ASSERT_TRUE(store.AddTask(MakeTask(L"daily", L"每天", L"11:00:00")));
    // The main window refuses both (the user records by hand).
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 0), 1);
    store.SetCurrentTaskState(TaskState::TaskConflict);
    EXPECT_EQ(OnceState(L"2024-05-01", 0), TaskState::TaskConflict);
    EXPECT_EQ(At(2024, 5, 1, 11, 0, 0), 2);
    store.SetCurrentTaskState(TaskState::TaskConflict);
    EXPECT_EQ(store.DailyTasks()[0].state, TaskState::TaskPending);
}

TEST_F(TaskSchedulerTest, DailyTaskWinsOverAOneTimeTaskOfTheSameSecond) {
    // AddTask refuses such a pair, so the file is written by hand.
    const auto daily = MakeTask(L"daily", L"每天", L"09:00:00");
    const auto once = MakeTask(L"once", L"2024-05-01", L"09:00:00");
    const auto file = dir / "both.ini";
    WriteUtf16File(
        file, Lines({L"[All]", L"size=2", L"0=2024-05-01", L"1=每天", L"[2024-05-01]", L"size=1"}) +
                  TaskLines(0, once) + Lines({L"[每天]", L"size=1"}) + TaskLines(0, daily));
    CTriggerTask both;
    both.LoadTasks(file.wstring());
    TaskScheduler bothScheduler(both, clock, listener);
    clock.Set(2024, 5, 1, 9, 0, 0);
    bothScheduler.Tick();
    EXPECT_EQ(listener.Count(), 1);
    EXPECT_EQ(both.CurrentTask().name, L"daily");
    EXPECT_EQ(both.OnceTasks()[L"2024-05-01"][0].state, TaskState::TaskPending);
}

TEST_F(TaskSchedulerTest, ThreadPostsTheRequestAndStops) {
    ManualClock threadClock;
    threadClock.Set(2024, 5, 1, 7, 59, 59);
    CountingListener host;
    CTriggerTask running;
    // The listener answers from the scheduler thread itself, outside the store's lock.
    host.answer = [&] { running.SetCurrentTaskState(TaskState::TaskRunning); };
    running.SetHostWindow(&host, &threadClock);
    running.LoadTasks((dir / "thread.ini").wstring());
    EXPECT_EQ(running.SchedulerState(), TaskScheduler::Running);
    ASSERT_TRUE(running.AddTask(MakeTask(L"d", L"每天", L"08:00:00")));
    threadClock.Set(2024, 5, 1, 8, 0, 0);
    ASSERT_TRUE(host.WaitFor(1, 10000));
    running.StopScheduler();
    EXPECT_EQ(running.SchedulerState(), TaskScheduler::Stopped);
    EXPECT_EQ(host.Count(), 1);
    EXPECT_EQ(running.CurrentTask().state, TaskState::TaskRunning);
}

// The recording of the third task (system sound) runs long; the fourth task's second comes
// while it records, but the scheduler is held up and reads the clock two seconds late. The
// fourth task is still matched and ends "有冲突", in memory and in the file.
TEST_F(TaskSchedulerTest, TaskDueWhileATaskRecordsIsInConflictEvenWhenItsSecondIsReadLate) {
    ASSERT_TRUE(store.AddTask(MakeTask(L"ogg", L"2024-05-01", L"10:00:10", 3)));
    ASSERT_TRUE(store.AddTask(MakeTask(L"flac", L"2024-05-01", L"10:00:15", 3)));
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 10), 1);
    Started();
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 14), 1);
    EXPECT_EQ(At(2024, 5, 1, 10, 0, 17), 1);
    EXPECT_EQ(OnceState(L"2024-05-01", 1), TaskState::TaskConflict);
    EXPECT_EQ(OnceState(L"2024-05-01", 0), TaskState::TaskRunning);

    CTriggerTask reloaded;
    reloaded.LoadTasks((dir / "usersetting.ini").wstring());
    EXPECT_EQ(reloaded.OnceTasks()[L"2024-05-01"][1].state, TaskState::TaskConflict);
}

// A reading up to kCatchUpSeconds late matches every second it passed over, as well as its
// own; after a longer gap (machine asleep, clock set forward) only the second read counts.
TEST_F(TaskSchedulerTest, LateReadingMatchesTheSecondsItPassedOver) {
    constexpr int kLimit = TaskScheduler::kCatchUpSeconds;
    const struct {
        const char* what;
        int lateBySeconds;
        bool passedOverStarts;
    } cases[] = {
        {"two seconds late", 2, true},       {"three seconds late", 3, true},
        {"late by the limit", kLimit, true}, {"one second past the limit", kLimit + 1, false},
        {"an hour asleep", 3600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock caseClock;
        CountingListener requests;
        CTriggerTask tasks;
        tasks.LoadTasks((dir / (std::string(c.what) + ".ini")).wstring());
        TaskScheduler caseScheduler(tasks, caseClock, requests);
        // One task in the second passed over, one in the second of the late reading.
        ASSERT_TRUE(tasks.AddTask(MakeTask(L"passed over", L"2024-05-01", L"10:00:01")));
        const int readSecond = 10 * 3600 + c.lateBySeconds;
        ASSERT_TRUE(tasks.AddTask(MakeTask(
            L"read", L"2024-05-01",
            tasktext::TimeText(readSecond / 3600, readSecond % 3600 / 60, readSecond % 60))));
        caseClock.Set(2024, 5, 1, 10, 0, 0);
        caseScheduler.Tick();
        caseClock.Advance(c.lateBySeconds);
        EXPECT_TRUE(caseScheduler.Tick());

        std::vector<std::wstring> started;
        while (const std::optional<RecordTask> request = tasks.TakeStartRequest()) {
            started.push_back(request->name);
        }
        std::vector<std::wstring> expected;
        if (c.passedOverStarts) {
            expected.push_back(L"passed over");
        }
        expected.push_back(L"read");
        EXPECT_EQ(started, expected);
        EXPECT_EQ(requests.Count(), static_cast<int>(expected.size()));
    }
}

// However irregularly the thread reads the clock (late, twice in a second, a small step back
// of the clock), every second is matched once, in order, across midnight too.
TEST_F(TaskSchedulerTest, EverySecondIsMatchedOnceWhateverTheReadings) {
    std::vector<std::wstring> expected;
    clock.Set(2024, 5, 1, 23, 59, 30);
    for (int i = 0; i < 60; ++i) {
        const ClockTime t = clock.Now();
        const std::wstring time = tasktext::TimeText(t.hour, t.minute, t.second);
        ASSERT_TRUE(store.AddTask(MakeTask(time, tasktext::DateText(t), time)));
        expected.push_back(time);
        clock.Advance(1);
    }
    clock.Set(2024, 5, 1, 23, 59, 30);
    const int steps[] = {0, 1, 3, 0, 2, 7, -2, 1, 1, 5, 10, 1, 0, 4, 9, 2, 8, 3, 4};
    for (const int step : steps) {
        clock.Advance(step);
        scheduler.Tick();
    }
    ASSERT_EQ(clock.Now().SecondOfDay(), 29) << "the readings cover the whole minute";

    std::vector<std::wstring> started;
    while (const std::optional<RecordTask> request = store.TakeStartRequest()) {
        started.push_back(request->name);
    }
    EXPECT_EQ(started, expected);
    EXPECT_EQ(listener.Count(), 60);
}

// In a zone with daylight saving (the process's TZ is set to the rule of Europe/Berlin,
// written out so that no zone database is needed): a task in the hour the clock skips starts
// right after the jump, one in the hour it repeats starts once, at the first pass.
class TaskSchedulerDaylightSavingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* zone = std::getenv("TZ")) {
            savedZone = zone;
        }
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    static void TearDownTestSuite() {
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Reads the clock every `stepSeconds` of real time from `from` to `to` with a store that
    // holds `task`; each request is answered as a recording that starts and ends at once.
    // Returns the instants at which requests came.
    std::vector<std::time_t> RequestInstants(const RecordTask& task, std::time_t from,
                                             std::time_t to, int stepSeconds) {
        ManualClock clock;
        CountingListener listener;
        CTriggerTask store;
        store.LoadTasks((dir / ("dst" + std::to_string(++files) + ".ini")).wstring());
        EXPECT_TRUE(store.AddTask(task));
        TaskScheduler scheduler(store, clock, listener);
        std::vector<std::time_t> instants;
        listener.answer = [&] {
            instants.push_back(clock.Instant());
            store.SetCurrentTaskState(TaskState::TaskRunning);
            store.SetCurrentTaskState(TaskState::TaskDone);
        };
        for (std::time_t at = from; at <= to; at += stepSeconds) {
            clock.SetInstant(at);
            scheduler.Tick();
        }
        return instants;
    }

    static inline std::optional<std::string> savedZone;
    testsupport::TempDir dir;
    int files = 0;
};

TEST_F(TaskSchedulerDaylightSavingTest, SkippedHourStartsAfterTheJumpRepeatedHourOnce) {
    // 2024-03-31 01:00:00 UTC: 02:00 CET becomes 03:00 CEST.
    const std::time_t springJump = 1711846800;
    // 2024-10-27 01:00:00 UTC: 03:00 CEST becomes 02:00 CET.
    const std::time_t autumnJump = 1729990800;
    const struct {
        const char* what;
        RecordTask task;
        std::time_t firstReading; // readings go on to an hour past startsAt
        int stepSeconds;
        std::time_t startsAt; // the one reading that must start it
    } cases[] = {
        {"one-time task in the skipped hour", MakeTask(L"o", L"2024-03-31", L"02:30:00", 3),
         springJump - 90, 1, springJump},
        {"daily task in the skipped hour", MakeTask(L"d", L"每天", L"02:00:00", 3), springJump - 90,
         1, springJump},
        // Read at 01:59:54 and 01:59:58 CET, then at 03:00:02 CEST.
        {"one-time task in the skipped hour, read late across the jump",
         MakeTask(L"o", L"2024-03-31", L"02:59:59", 3), springJump - 6, 4, springJump + 2},
        {"one-time task in the repeated hour", MakeTask(L"o", L"2024-10-27", L"02:30:00", 3),
         autumnJump - 3690, 1, autumnJump - 1800},
        {"daily task in the repeated hour", MakeTask(L"d", L"每天", L"02:00:00", 3),
         autumnJump - 3690, 1, autumnJump - 3600},
        {"one-time task after the repeated hour", MakeTask(L"o", L"2024-10-27", L"03:00:05", 3),
         autumnJump - 90, 1, autumnJump + 3605},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::time_t> instants =
            RequestInstants(c.task, c.firstReading, c.startsAt + 3700, c.stepSeconds);
        EXPECT_EQ(instants, std::vector<std::time_t>{c.startsAt});
    }
}

} // namespace
