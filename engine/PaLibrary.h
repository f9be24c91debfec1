#pragma once
// Owns one initialisation of the PortAudio library: Pa_Initialize on construction,
// the matching Pa_Terminate on destruction. PortAudio counts initialisations, so the
// recorder and the player may each hold one. Streams opened under an owner must be
// closed before the owner goes away (declare the owner before the stream members).
// Thread: any; initialising and terminating take PaLock (see there for the other calls).
#include <portaudio.h>

class PaLibrary {
public:
    PaLibrary();
    ~PaLibrary();
    PaLibrary(PaLibrary&& other) noexcept;
    PaLibrary& operator=(PaLibrary&& other) noexcept;
    PaLibrary(const PaLibrary&) = delete;
    PaLibrary& operator=(const PaLibrary&) = delete;

    bool Ok() const { return error_ == paNoError; }
    PaError Error() const { return error_; }

private:
    void Release();

    PaError error_ = paNotInitialized;
};
