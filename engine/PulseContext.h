#pragma once
// Owns one connection (pa_context) to the PulseAudio server on a PulseMainloop, which must
// outlive it, and the subscriptions to the server's events made on it. A connection the server
// ended can be made anew (Restart) in the same object, which keeps its event watches.
// Thread: the controlling thread; every call takes the loop's lock itself unless it says so.
#include "engine/PulseMainloop.h"

#include <pulse/context.h>
#include <pulse/subscribe.h>

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

// A capture source as the server describes it.
struct PulseSourceInfo {
    std::string name; // e.g. "speakers.monitor"
    int sampleRate = 0;
    int channels = 0;
    std::string description; // what the desktop shows, e.g. "Built-in Audio Analog Stereo"
    bool isMonitor = false;  // the monitor of a sink
};

// What the desktop's volume control shows for every connection and stream of the program.
inline constexpr const char* kPulseApplicationName = "Sonaverk";
inline constexpr const char* kPulseApplicationIcon = "sonaverk";
inline constexpr const char* kPulseApplicationId = "org.sonaverk.Sonaverk";

class PulseContext {
public:
    explicit PulseContext(PulseMainloop& loop);
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Connects to the default server (PULSE_SERVER or the session's); no autospawn.
    // False when there is no server or it did not answer within the timeout.
    bool Connect(int timeoutMs);
    // True while connected; false once the server went away or refused us.
    bool IsConnected() const;

    using EventFn = void (*)(void* user);

    // Asks the server to report the events of the facilities in `mask` (e.g.
    // PA_SUBSCRIPTION_MASK_SINK_INPUT) to `event(user, type, index)`, on the loop's thread.
    // Several watchers may be added (each with its own `user`); the server is asked for all of
    // their facilities. Call with the loop's lock held (never from a callback of this context:
    // take the lock only off the loop's thread). False when the server refused.
    using SubscriptionFn = void (*)(void* user, pa_subscription_event_type_t type, uint32_t index);
    bool AddEventWatch(pa_subscription_mask_t mask, SubscriptionFn event, void* user);
    // No more reports to the watcher added with `user`. With the loop's lock held.
    void RemoveEventWatch(void* user);

    // Called on the loop's thread whenever the connection's state changed (set it before
    // Connect or Restart). Once ready again after a Restart, the event watches are renewed.
    void SetStateNotice(EventFn changed, void* user);
    // With the loop's lock held (on the loop's thread, too): the connection is ended and a new
    // one is begun, without waiting for it. Streams of the former connection keep it alive
    // until they go, but are dead.
    void Restart();
    // With the loop's lock held: the connection's state.
    pa_context_state_t State() const;

    pa_context* Get() const { return context_.get(); }
    PulseMainloop& Loop() const { return loop_; }

private:
    struct ContextDeleter {
        void operator()(pa_context* context) const;
    };
    static void OnStateChanged(pa_context* context, void* userdata);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                        void* userdata);

    struct EventWatch {
        pa_subscription_mask_t mask;
        SubscriptionFn event;
        void* user;
    };
    // Asks the server for the union of every watcher's facilities (loop's lock held).
    bool Resubscribe();
    // With the loop's lock held: a new pa_context with our properties and callbacks.
    void Create();

    PulseMainloop& loop_;
    std::unique_ptr<pa_context, ContextDeleter> context_;
    EventFn stateChanged_ = nullptr;
    void* stateChangedUser_ = nullptr;
    std::vector<EventWatch> watches_;                 // under the loop's lock
    unsigned subscribed_ = PA_SUBSCRIPTION_MASK_NULL; // facilities the server was asked for
};
