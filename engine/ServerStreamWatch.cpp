#include "engine/ServerStreamWatch.h"

#include <chrono>

ServerStreamWatch::ServerStreamWatch(IServerStreamsListener* listener) : streams_(listener) {}

ServerStreamWatch::~ServerStreamWatch() {
    Stop();
}

bool ServerStreamWatch::Start() {
    Stop();
    {
        const std::lock_guard<std::mutex> lock(lock_);
        stop_ = false;
    }
    const bool attached = EnsureAttached();
    thread_ = std::thread([this] { Run(); });
    return attached;
}

void ServerStreamWatch::Stop() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    streams_.Detach();
    connection_.Reset();
    const std::lock_guard<std::mutex> lock(lock_);
    connected_ = false;
}

bool ServerStreamWatch::Connected() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return connected_;
}

bool ServerStreamWatch::EnsureAttached() {
    bool ok = connection_.Connected() && streams_.Attached();
    if (!ok) {
        // The server went (or never came): its streams went with it. They are reported
        // removed before the connection that knew them goes.
        streams_.Detach();
        connection_.Reset();
        ok = connection_.Ensure(kServerTimeoutMs);
        if (ok) {
            // A reading cut short by a slow server still keeps the watch: what was not read
            // comes with its next events.
            streams_.Attach(connection_.Context(), kServerTimeoutMs);
            ok = streams_.Attached();
        }
    }
    const std::lock_guard<std::mutex> lock(lock_);
    connected_ = ok;
    return ok;
}

void ServerStreamWatch::Run() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_) {
        // Every second while connected; every other second while trying to connect.
        const auto wait = std::chrono::milliseconds(connected_ ? kCheckMs : 2 * kCheckMs);
        if (wake_.wait_for(lock, wait, [this] { return stop_; })) {
            break;
        }
        lock.unlock();
        EnsureAttached();
        lock.lock();
    }
}
