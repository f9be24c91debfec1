/*
 * Gives every PaLock the same recursive mutex, created on first use.
 */
#include "engine/PaLock.h"

namespace {

std::recursive_mutex& PortAudioMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace

PaLock::PaLock() : guard_(PortAudioMutex()) {}
