#pragma once
// Where the scheduler and the task dialog read the local time. The program uses the real
// clock (SystemTaskClock); tests hand in a clock they set themselves.
#include "tasks/ClockTime.h"

class ITaskClock {
public:
    virtual ~ITaskClock() = default;
    // Any thread; must not block.
    virtual ClockTime Now() const = 0;
};
