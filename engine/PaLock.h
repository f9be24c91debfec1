#pragma once
// PortAudio is not thread-safe: its library count, device tables and streams are shared by
// the whole process without locks of their own. Every call into PortAudio (Pa_Initialize and
// Pa_Terminate included) is made while holding this process-wide lock, and so is every use
// of what PortAudio hands out (device and host API descriptions), since a Pa_Terminate on
// another thread frees them. The lock may be taken again by the thread holding it.
// PortAudio's own callbacks never take it: Pa_StopStream and Pa_CloseStream wait for them
// while it is held.
#include <mutex>

class PaLock {
public:
    PaLock();
    ~PaLock() = default;
    PaLock(const PaLock&) = delete;
    PaLock& operator=(const PaLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> guard_;
};
