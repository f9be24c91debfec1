#pragma once
// One scheduled recording: when it starts, how long it runs and how it records (the main
// window's choices when the task was created).
#include "engine/RecordTypes.h"
#include "tasks/TaskState.h"
#include "tasks/TriggerMode.h"

#include <cstdint>
#include <string>

struct RecordTask {
    std::wstring name;      // as typed, at most 20 characters in the dialog
    std::wstring startText; // date text ("%4d-%02d-%02d" or "每天"), two spaces, "%02d:%02d:%02d"
    RecordSource source = RecordSource::Microphone;
    TaskState state = TaskState::TaskPending;
    int32_t lengthSeconds = 0;
    int32_t bitrateIndex = 0; // position in the bitrate list "quality_cb"
    int32_t sampleRate = 0;   // Hz
    int32_t channels = 0;     // 1 or 2
    TriggerMode trigger = TriggerMode::TriggerOnce;
    int32_t startSecond = 0; // second of the day of startText; never stored
    std::wstring format;     // file extension, lower case without the dot
};
