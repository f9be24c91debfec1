#pragma once
// One row of a task list, a snapshot of a task when the list was filled.
#include <cstdint>
#include <string>

struct TaskRow {
    std::wstring name;
    std::wstring start;  // the task's start text
    std::wstring length; // "%02d:%02d:%02d" of the task's length
    int32_t state = 0;
    int32_t source = 0;
};
