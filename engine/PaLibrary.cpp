/*
 * Ties a successful Pa_Initialize to one Pa_Terminate, with error_ doubling as the mark of
 * ownership that a move hands over.
 */
#include "engine/PaLibrary.h"

#include "engine/PaLock.h"

#include <utility>

PaLibrary::PaLibrary() {
    const PaLock lock;
    error_ = Pa_Initialize();
}

PaLibrary::~PaLibrary() {
    Release();
}

PaLibrary::PaLibrary(PaLibrary&& other) noexcept
    : error_(std::exchange(other.error_, paNotInitialized)) {}

PaLibrary& PaLibrary::operator=(PaLibrary&& other) noexcept {
    if (this != &other) {
        Release();
        error_ = std::exchange(other.error_, paNotInitialized);
    }
    return *this;
}

void PaLibrary::Release() {
    if (error_ == paNoError) {
        const PaLock lock;
        Pa_Terminate();
    }
    // Drops the ownership mark, so a second Release does nothing.
    error_ = paNotInitialized;
}
