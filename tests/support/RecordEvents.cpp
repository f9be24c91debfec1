/*
 * Turns each listener callback into a RecordEvent and appends it to one list that tests query or
 * wait on. The handlers set just the fields their kind uses and go through Add(), which stores the
 * event under lock_ and then signals changed_ for WaitForEnd(). Readers take the same lock, so
 * reports may come from another thread than the test's.
 */
#include "tests/support/RecordEvents.h"

#include <algorithm>
#include <chrono>

namespace testsupport {

// Without a default case the compiler can warn about a new kind that has no name here.
void PrintTo(RecordEvent::Kind kind, std::ostream* os) {
    switch (kind) {
    case RecordEvent::Kind::FileFinished:
        *os << "FileFinished";
        break;
    case RecordEvent::Kind::RecordEnded:
        *os << "RecordEnded";
        break;
    case RecordEvent::Kind::DiskFull:
        *os << "DiskFull";
        break;
    case RecordEvent::Kind::OutputFailed:
        *os << "OutputFailed";
        break;
    case RecordEvent::Kind::WriteFailed:
        *os << "WriteFailed";
        break;
    case RecordEvent::Kind::MarksNotWritten:
        *os << "MarksNotWritten";
        break;
    }
}

void RecordEvents::Add(RecordEvent event) {
    {
        // The inner scope releases the lock before the notify, so a woken waiter does not run
        // straight into a mutex still held here.
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

void RecordEvents::OnFileFinished(const std::wstring& path, double seconds) {
    RecordEvent event;
    event.kind = RecordEvent::Kind::FileFinished;
    event.path = path;
    event.seconds = seconds;
    Add(std::move(event));
}

void RecordEvents::OnRecordEnded(bool autoStopArmed) {
    RecordEvent event;
    event.kind = RecordEvent::Kind::RecordEnded;
    event.autoStopArmed = autoStopArmed;
    Add(std::move(event));
}

void RecordEvents::OnDiskFull() {
    RecordEvent event;
    event.kind = RecordEvent::Kind::DiskFull;
    Add(std::move(event));
}

void RecordEvents::OnMarksNotWritten(const std::wstring& path, const std::string& reasonUtf8) {
    RecordEvent event;
    event.kind = RecordEvent::Kind::MarksNotWritten;
    event.path = path;
    event.reason = reasonUtf8;
    Add(std::move(event));
}

void RecordEvents::OnOutputFailed(const std::wstring& path) {
    RecordEvent event;
    event.kind = RecordEvent::Kind::OutputFailed;
    event.path = path;
    Add(std::move(event));
}

void RecordEvents::OnWriteFailed(WriteFailure cause) {
    RecordEvent event;
    event.kind = RecordEvent::Kind::WriteFailed;
    event.cause = cause;
    Add(std::move(event));
}

// Hands out a copy made under the lock, so the caller can walk it while further events arrive.
std::vector<RecordEvent> RecordEvents::Events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<RecordEvent::Kind> RecordEvents::Kinds() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RecordEvent::Kind> kinds;
    for (const RecordEvent& event : events_) {
        kinds.push_back(event.kind);
    }
    return kinds;
}

int RecordEvents::Count(RecordEvent::Kind kind) const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                          [kind](const RecordEvent& e) { return e.kind == kind; }));
}

bool RecordEvents::WaitForEnd(int timeoutMs) const {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked before the first sleep, so an end reported earlier returns true at
    // once. It is checked again on each wake, since other kinds notify too. The wait releases
    // lock_ while sleeping, which lets Add() in.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] {
        return std::any_of(events_.begin(), events_.end(), [](const RecordEvent& e) {
            return e.kind == RecordEvent::Kind::RecordEnded;
        });
    });
}

// Needed between two recordings watched by one object: a RecordEnded left from the first would
// satisfy WaitForEnd() for the second.
void RecordEvents::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
}

} // namespace testsupport
