#pragma once
// The libpulse operations one client has asked for and whose answers have not come yet, so
// that they can be cancelled when the client goes: a cancelled operation never calls back.
// Thread: every call with the loop's lock held (or on the loop's thread, in callbacks).
#include <pulse/operation.h>

#include <vector>

class PulseOperations {
public:
    PulseOperations() = default;
    // Cancels what is still running.
    ~PulseOperations();
    PulseOperations(const PulseOperations&) = delete;
    PulseOperations& operator=(const PulseOperations&) = delete;

    // Keeps `operation` (takes over the caller's reference) until it completes; operations
    // that completed meanwhile are let go. False when `operation` is null (the request could
    // not be sent).
    bool Add(pa_operation* operation);
    // Cancels every operation still running and lets go of all of them.
    void CancelAll();

private:
    std::vector<pa_operation*> operations_;
};
