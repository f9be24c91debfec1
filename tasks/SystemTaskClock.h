#pragma once
// The local wall clock of the machine.
#include "tasks/ITaskClock.h"

class SystemTaskClock final : public ITaskClock {
public:
    ClockTime Now() const override;
    // The one shared instance; it holds no state.
    static const SystemTaskClock& Instance();
};
