// The scheduler with a clock the test sets: which task starts in which second, and the
// states it leaves behind while a task recording runs.
#include "tasks/TaskScheduler.h"
#include "tasks/CTriggerTask.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
