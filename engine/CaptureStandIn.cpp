/*
 * A background thread hands silence to the delivery functions of lost streams. On each wake Run
 * goes through the configured lanes, and FeedLocked works out from the time since the loss was
 * noticed how many whole buffers are owed, delivers them, and periodically tries to reopen the
 * stream. The callbacks run with lock_ held, so Stop returns only between passes, and a callback
 * that calls Stop would deadlock.
 */
#include "engine/CaptureStandIn.h"

#include <pthread.h>

namespace {
// How often the thread looks for lost streams, and how often it feeds one it stands in for.
constexpr std::chrono::milliseconds kWatchPeriod{50};
constexpr std::chrono::milliseconds kFeedPeriod{10};
} // namespace

CaptureStandIn::~CaptureStandIn() {
    Shutdown();
}

void CaptureStandIn::Configure(int lane, int sampleRate, int channels,
                               unsigned long framesPerBuffer, DeliverFn deliver, void* user,
                               std::function<bool()> isLost, std::function<bool()> reconnect) {
    // Bad values leave the lane as it was. A zero framesPerBuffer would keep FeedLocked's loop
    // from ending, since framesDelivered would not grow.
    if (lane < 0 || lane >= kLanes || sampleRate <= 0 || channels <= 0 || framesPerBuffer == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    Lane& target = lanes_[lane];
    target.configured = true;
    target.sampleRate = sampleRate;
    target.framesPerBuffer = framesPerBuffer;
    target.deliver = deliver;
    target.user = user;
    target.isLost = std::move(isLost);
    target.reconnect = std::move(reconnect);
    target.silence.assign(framesPerBuffer * static_cast<size_t>(channels), 0);
    target.standingIn = false;
}

void CaptureStandIn::Launch() {
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = false;
        running_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    pthread_setname_np(thread_.native_handle(), "sv-standin");
}

void CaptureStandIn::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = true;
    // A stream still lost after a pause is stood in for from now on, not for the pause.
    for (Lane& lane : lanes_) {
        lane.standingIn = false;
    }
}

void CaptureStandIn::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
}

void CaptureStandIn::Shutdown() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
        running_ = false;
    }
    wake_.notify_all();
    // Joined with lock_ released, because Run must take it again to leave its wait.
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (Lane& lane : lanes_) {
        lane = Lane{};
    }
}

void CaptureStandIn::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    bool feeding = false;
    while (!quit_) {
        // Only quit_ ends the wait early, so a Start is noticed at the next timeout, up to 50 ms
        // later.
        wake_.wait_for(guard, feeding ? kFeedPeriod : kWatchPeriod, [this] { return quit_; });
        if (quit_ || !running_) {
            continue;
        }
        const Clock::time_point now = Clock::now();
        feeding = false;
        for (Lane& lane : lanes_) {
            if (lane.configured) {
                FeedLocked(lane, now);
                feeding = feeding || (lane.standingIn && lane.deliver != nullptr);
            }
        }
    }
}

void CaptureStandIn::FeedLocked(Lane& lane, Clock::time_point now) {
    if (!lane.isLost || !lane.isLost()) {
        lane.standingIn = false;
        return;
    }
    // The pass that notices the loss only starts the count: silence is owed from here, and the
    // first reopening comes a full period later.
    if (!lane.standingIn) {
        lane.standingIn = true;
        lane.since = now;
        lane.framesDelivered = 0;
        lane.nextReconnect = now + kReconnectPeriod;
        return;
    }
    if (lane.reconnect && now >= lane.nextReconnect) {
        // Capture is running and Stop waits for this lock: the streams are ours to reopen.
        const bool back = lane.reconnect();
        // Read afresh because reconnect may take long: the period runs from the attempt's end.
        lane.nextReconnect = Clock::now() + kReconnectPeriod;
        if (back) {
            lane.standingIn = false;
            return;
        }
    }
    const auto elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(now - lane.since).count();
    // Counted from since as a whole, so rounding does not add up. At 48000 Hz, 25 ms owe 1200
    // frames: with 480 per buffer, two buffers go out and 240 frames wait for a later pass.
    const long long due = elapsedUs * lane.sampleRate / 1000000;
    while (due - lane.framesDelivered >= static_cast<long long>(lane.framesPerBuffer)) {
        if (lane.deliver) {
            const auto startNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(lane.since.time_since_epoch())
                    .count() +
                lane.framesDelivered * 1000000000LL / lane.sampleRate;
            lane.deliver(lane.user, lane.silence.data(), lane.framesPerBuffer, startNs);
        }
        // Grows even without a deliver function, or the loop would not end.
        lane.framesDelivered += static_cast<long long>(lane.framesPerBuffer);
    }
}
