#pragma once
// A recording listener for tests: keeps every report of the engine in order and lets a test
// wait for the end of a recording.
#include "engine/IRecordListener.h"

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

struct RecordEvent {
    enum class Kind {
        FileFinished,
        RecordEnded,
        DiskFull,
        OutputFailed,
        WriteFailed,
        MarksNotWritten
    };
    Kind kind = Kind::FileFinished;
    std::wstring path;                        // FileFinished, OutputFailed, MarksNotWritten
    std::string reason;                       // MarksNotWritten
    double seconds = 0.0;                     // FileFinished
    bool autoStopArmed = false;               // RecordEnded
    WriteFailure cause = WriteFailure::Other; // WriteFailed
};

// Names the kind in test failure messages.
void PrintTo(RecordEvent::Kind kind, std::ostream* os);

class RecordEvents : public IRecordListener {
public:
    void OnFileFinished(const std::wstring& path, double seconds) override;
    void OnRecordEnded(bool autoStopArmed) override;
    void OnDiskFull() override;
    void OnOutputFailed(const std::wstring& path) override;
    void OnWriteFailed(WriteFailure cause) override;
    void OnMarksNotWritten(const std::wstring& path, const std::string& reasonUtf8) override;

    std::vector<RecordEvent> Events() const;
    std::vector<RecordEvent::Kind> Kinds() const;
    int Count(RecordEvent::Kind kind) const;
    // Waits until the end of a recording was reported (at most timeoutMs, so a broken engine
    // fails the test instead of hanging it). True when it was.
    bool WaitForEnd(int timeoutMs = 120000) const;
    void Clear();

private:
    void Add(RecordEvent event);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<RecordEvent> events_;
};

} // namespace testsupport
