#pragma once
// The real capture devices of a recording: the microphone through PortAudio, the system
// sound from the monitor of the PulseAudio server's default sink (or from a PortAudio input
// named as the default output's loopback, where the library lists one). Every captured
// buffer goes to OnCaptureA / OnCaptureB of the recording's CaptureContext.
//
// A stream whose device or server goes away in the middle of a recording is replaced by
// silence at its own pace (PaStandIn), so the other source is still recorded, the clock
// keeps going and Stop finishes the file with everything captured.
//
// Threads: Record serialises every operation (see ICaptureDevices). The callbacks run on
// PortAudio's callback thread, the PulseAudio loop's thread and the stand-in's thread; none
// of them allocates or waits on anything but a FIFO's lock.
#include "engine/DeviceDiscovery.h"
#include "engine/ICaptureDevices.h"
#include "engine/PaCaptureStream.h"
#include "engine/PaLibrary.h"
#include "engine/PaStandIn.h"
#include "engine/PulseMonitorCapture.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class PaPulseCaptureDevices : public ICaptureDevices {
public:
    // Length of a captured buffer, for every stream. Recording does not need a short delay
    // from the device; longer buffers mean fewer wake-ups of every capture thread. The level
    // meters show the peak of the latest buffer, so this also bounds how often they can
    // move (25 times a second).
    static constexpr int kBufferMs = 40;
    // Frames of one captured buffer at `sampleRate` Hz.
    static unsigned long FramesPerBuffer(int sampleRate);
    // A microphone is read with at most this many channels (the mixer's output has one or
    // two; the sound server's ALSA devices report their plugin's limit, 32).
    static constexpr int kMaxMicrophoneChannels = 2;

    PaPulseCaptureDevices() = default;
    ~PaPulseCaptureDevices() override;
    PaPulseCaptureDevices(const PaPulseCaptureDevices&) = delete;
    PaPulseCaptureDevices& operator=(const PaPulseCaptureDevices&) = delete;

    FoundDevices Discover(int inputDevice) override;
    // The sound server's source the microphone is read from, by its name (kept across
    // re-plugging, where the server's index changes); empty for the server's default source.
    // A name the server does not have at the start of a recording gives the default source.
    void SetMicrophoneSource(const std::string& sourceName);
    bool Open(RecordSource source, CaptureContext& context) override;
    void Start() override;
    void Stop() override;
    void Close() override;

    // What the last Discover found.
    const DiscoveredDevices& Devices() const { return devices_; }
    // Whether the open stream A (B) was lost, and is being stood in for.
    bool IsStreamALost() const;
    bool IsStreamBLost() const { return micB_.IsLost(); }
    // The sound server's source the system sound is read from now (empty when it is not
    // read from the sound server's monitor).
    std::string SystemSourceName() { return monitorA_.SourceName(); }
    // The format stream A / B was opened with.
    int ChannelsA() const { return channelsA_; }
    int SampleRateA() const { return rateA_; }
    int ChannelsB() const { return channelsB_; }
    int SampleRateB() const { return rateB_; }

private:
    static void DeliverA(void* user, const int16_t* samples, unsigned long frames,
                         int64_t captureTimeNs);
    static void DeliverB(void* user, const int16_t* samples, unsigned long frames,
                         int64_t captureTimeNs);
    // Opens `device` as a PortAudio capture; fills channels and rate. False on failure.
    bool OpenPortAudio(PaCaptureStream& stream, int device, int maxChannels,
                       PaCaptureStream::DeliverFn deliver, int& channels, int& rate);
    void CloseStreams();
    // On the stand-in's thread, with capture running: open and start a lost stream again
    // in the format it had. True when it runs.
    bool ReconnectA();
    bool ReconnectB();
    bool ReopenPortAudio(PaCaptureStream& stream, int device, PaCaptureStream::DeliverFn deliver,
                         int channels, int rate);

    // Opens the microphone `device` routed to the found microphone source.
    bool OpenMicrophone(PaCaptureStream& stream, int device, PaCaptureStream::DeliverFn deliver,
                        int& channels, int& rate);

    std::mutex sourceLock_;
    std::string microphoneSource_; // under sourceLock_
    std::optional<PaLibrary> library_;
    DiscoveredDevices devices_;
    CaptureContext* context_ = nullptr;
    // Stream A is either a PortAudio stream or the PulseAudio monitor.
    PaCaptureStream paA_;
    PulseMonitorCapture monitorA_;
    PaCaptureStream micB_;
    int channelsA_ = 0;
    int rateA_ = 0;
    int channelsB_ = 0;
    int rateB_ = 0;
    int deviceA_ = -1;         // PortAudio device of stream A (-1: the sound server's monitor)
    bool microphoneA_ = false; // stream A reads the microphone
    // Stream A's monitor could not be opened again after it was lost.
    std::atomic<bool> monitorAGone_{false};
    // Declared last: its thread ends before the streams and the context go.
    PaStandIn standIn_;
};
