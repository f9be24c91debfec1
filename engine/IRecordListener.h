#pragma once
// What the recording engine reports. The application adapts these calls to queued signals.
// Calls may come from the engine's worker thread or from the thread calling Record::Stop;
// the engine never waits for the listener's thread, so an implementation must return
// promptly and must not call back into Record.
#include "engine/WriteFailure.h"

#include <string>

class IRecordListener {
public:
    virtual ~IRecordListener() = default;
    // A file is finished: its full path and the seconds of audio encoded into it.
    virtual void OnFileFinished(const std::wstring& path, double seconds) = 0;
    // The recording ended; autoStopArmed tells whether its automatic stop was armed.
    virtual void OnRecordEnded(bool autoStopArmed) = 0;
    // The recording was ended for lack of disk space (comes after OnRecordEnded).
    virtual void OnDiskFull() = 0;
    // The recording was ended because writing the file failed for another `cause` than a
    // full disk; the file keeps what was written (comes after OnRecordEnded).
    virtual void OnWriteFailed(WriteFailure cause) = 0;
    // The marks that fall in the file at `path` could not be written into it, nor beside it
    // for a kind that holds no chapters, for the reason `reasonUtf8`; the file stays exactly as
    // it was recorded. Comes before that file's OnFileFinished.
    virtual void OnMarksNotWritten(const std::wstring& path, const std::string& reasonUtf8) {
        (void)path;
        (void)reasonUtf8;
    }
    // The next file of a split recording could not be opened at `path`; the recording ended
    // (comes after OnRecordEnded).
    virtual void OnOutputFailed(const std::wstring& path) = 0;
};
