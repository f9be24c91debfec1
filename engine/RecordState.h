#pragma once
// The recording state word shared by the controlling thread, the capture callbacks and the
// engine's worker.
#include <cstdint>

enum class RecordState : int32_t {
    Running = 0,  // recording (also while paused)
    Idle = 1,     // no recording: nothing open
    Stopping = 2, // a stop was requested; the worker drains what was captured
    Drained = 3,  // the worker has written everything it will write
};
