/*
 * Holds one reference for each libpulse operation: Add takes it over, and a later Add, once the
 * operation has ended, or CancelAll gives it back.
 */
#include "engine/PulseOperations.h"

#include <algorithm>

PulseOperations::~PulseOperations() {
    CancelAll();
}

bool PulseOperations::Add(pa_operation* operation) {
    if (!operation) {
        return false;
    }
    // The predicate drops the reference as it picks an entry out, so erase only has to remove the
    // leftover slots.
    const auto done = std::remove_if(operations_.begin(), operations_.end(), [](pa_operation* o) {
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) {
            return false;
        }
        pa_operation_unref(o);
        return true;
    });
    operations_.erase(done, operations_.end());
    operations_.push_back(operation);
    return true;
}

void PulseOperations::CancelAll() {
    for (pa_operation* operation : operations_) {
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
    }
    operations_.clear();
}
