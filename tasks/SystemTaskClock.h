#pragma once
// The local wall clock of the machine.
#include "tasks/ITaskClock.h"

#include <ctime>

class SystemTaskClock final : public ITaskClock {
public:
    ClockTime Now() const override;
    // The local reading of an instant, in the process's time zone (TZ).
    static ClockTime At(std::time_t instant);
    // The one shared instance; it holds no state.
    static const SystemTaskClock& Instance();
};
