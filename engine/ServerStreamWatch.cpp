/*
 * Lends its owner the shared sound server session from Start to Stop. The listener joins and
 * leaves under the loop's lock, and until Start and after Stop the queries give empty answers.
 */
#include "engine/ServerStreamWatch.h"

ServerStreamWatch::ServerStreamWatch(IServerStreamsListener* listener) : listener_(listener) {}

ServerStreamWatch::~ServerStreamWatch() {
    Stop();
}

bool ServerStreamWatch::Start() {
    Stop();
    server_ = SoundServer::Acquire();
    const bool connected = server_->WaitConnected(kServerTimeoutMs);
    if (listener_) {
        PulseLock lock(server_->Loop());
        server_->AddListener(listener_, true);
    }
    return connected;
}

void ServerStreamWatch::Stop() {
    if (!server_) {
        return;
    }
    if (listener_) {
        PulseLock lock(server_->Loop());
        server_->RemoveListener(listener_, true);
    }
    // Let go after the lock is released, since this may be the last reference to the session that
    // provides the loop.
    server_.reset();
}

bool ServerStreamWatch::Connected() const {
    return server_ && server_->Connected();
}

std::vector<ServerStream> ServerStreamWatch::Snapshot() const {
    return server_ ? server_->Model().Snapshot() : std::vector<ServerStream>{};
}

std::string ServerStreamWatch::DefaultSource() const {
    return server_ ? server_->Model().DefaultSource() : std::string();
}
