#include "engine/PulseConnection.h"

PulseConnection::~PulseConnection() {
    Reset();
}

bool PulseConnection::Ensure(int timeoutMs) {
    if (Connected()) {
        return true;
    }
    Reset();
    loop_ = std::make_unique<PulseMainloop>();
    if (!loop_->Ok()) {
        Reset();
        return false;
    }
    context_ = std::make_unique<PulseContext>(*loop_);
    if (!context_->Connect(timeoutMs)) {
        Reset();
        return false;
    }
    return true;
}

bool PulseConnection::Connected() const {
    return context_ && context_->IsConnected();
}

void PulseConnection::Reset() {
    // The context goes first, under its loop's lock; then the loop's thread ends.
    context_.reset();
    loop_.reset();
}
