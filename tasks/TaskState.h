#pragma once
// State of one scheduled recording, as stored under the key "状态" of the task file.
#include <cstdint>

enum class TaskState : std::int32_t {
    TaskPending = 0,  // "未执行"
    TaskRunning = 1,  // "执行中"
    TaskDone = 2,     // "已完成"
    TaskConflict = 3, // "有冲突"
};
