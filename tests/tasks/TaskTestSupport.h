#pragma once
// Helpers of the task tests: a clock the test sets, a listener that counts start requests,
// task records and the task file's text.
#include "tasks/ClockTime.h"
#include "tasks/ITaskClock.h"
#include "tasks/ITaskStartListener.h"
#include "tasks/RecordTask.h"
#include "tasks/SystemTaskClock.h"

#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace tasktest {

// A clock that stands still until the test sets it. It holds an instant and reads it in the
// process's time zone, as the real clock does, so a test that sets TZ sees that zone's
// daylight-saving changes.
class ManualClock final : public ITaskClock {
public:
    explicit ManualClock(ClockTime start = {}) {
        Set(start.year, start.month, start.day, start.hour, start.minute, start.second);
    }
    ClockTime Now() const override {
        std::lock_guard<std::mutex> guard(lock);
        return SystemTaskClock::At(instant);
    }
    // The local time given; a time the zone repeats is taken at its first pass.
    void Set(int year, int month, int day, int hour, int minute, int second);
    void SetInstant(std::time_t at) {
        std::lock_guard<std::mutex> guard(lock);
        instant = at;
    }
    void Advance(int seconds) {
        std::lock_guard<std::mutex> guard(lock);
        instant += seconds;
    }
    std::time_t Instant() const {
        std::lock_guard<std::mutex> guard(lock);
        return instant;
    }

private:
    mutable std::mutex lock;
    std::time_t instant = 0;
};

// Counts start requests; `answer` (optional) runs on every request, as the main window would.
class CountingListener final : public ITaskStartListener {
public:
    std::function<void()> answer;
    void OnTaskStartRequested() override {
        if (answer) {
            answer();
        }
        std::lock_guard<std::mutex> guard(lock);
        ++count;
        changed.notify_all();
    }
    int Count() const {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
    // Waits until `wanted` requests arrived; false after `limitMs` without them.
    bool WaitFor(int wanted, int limitMs);

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

RecordTask MakeTask(const std::wstring& name, const std::wstring& date, const std::wstring& time,
                    int lengthSeconds = 600);

// The task file's text without its byte-order mark (UTF-16LE decoded); "<no file>" when absent,
// "<bad bom>" when it does not start with FF FE.
std::wstring ReadUtf16File(const std::filesystem::path& file);
void WriteUtf16File(const std::filesystem::path& file, const std::wstring& text);

// Lines joined with CR LF, each line ended.
std::wstring Lines(std::initializer_list<std::wstring> lines);

// The ten lines of task `index`, as the store writes them.
std::wstring TaskLines(int index, const RecordTask& task);

} // namespace tasktest
