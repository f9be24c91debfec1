#pragma once
// Captures the sound of chosen applications only, as the system sound: every playback stream
// (sink input) whose `application.process.binary` is chosen gets a record stream of its own
// on its sink's monitor that carries that sink input alone (pa_stream_set_monitor_stream,
// PA_STREAM_DONT_MOVE). Their blocks, each with its capture time, are summed (CaptureSum)
// and handed on as one stream. It follows the server's streams in the sound server session's
// model (SoundServer): a new
// stream of a chosen application is attached within a second, a stream that ends is
// dropped, one moved to another sink is recorded again on that sink's monitor. While none
// plays, nothing is handed on: the lane, which keeps time, stands in silence.
//
// Never the wrong sound: a record stream is started only after the server has confirmed that
// it carries the sink input alone: PulseAudio reports it on the sink's monitor (and refuses it
// when the sink input is gone); PipeWire links it to the sink input itself and reports it on
// no source at all, but falls back to the default source, the microphone, when the sink input
// is gone. One that the server reports anywhere else, at the start or later, is muted at once
// and closed.
//
// Threads: Open/Start/Stop/Close on the controlling thread (Stop also on the engine's worker),
// as PulseMonitorCapture. A thread of its own attaches and drops streams (it waits on the
// server, which the loop's thread must never do). The delivery runs on the loop's thread.
#include "engine/CaptureSum.h"
#include "engine/PeriodicWorker.h"
#include "engine/PulseCaptureStream.h"
#include "engine/ServerStreams.h"
#include "engine/SoundServer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class PulseAppCapture : private IServerStreamsListener {
public:
    // How long the server may take to answer each question.
    static constexpr int kServerTimeoutMs = 3000;
    // How often the streams are looked over besides the server's events (also how often
    // the sum hands on what stalled streams held).
    static constexpr int kCheckMs = 200;
    // A sink input whose record stream could not be attached is tried again after this.
    static constexpr int kRetryMs = 1000;
    // On PipeWire, how often and at what interval a new stream is checked before it starts.
    static constexpr int kLinkChecks = 3;
    static constexpr int kLinkCheckMs = 100;

    PulseAppCapture() = default;
    ~PulseAppCapture() override;
    PulseAppCapture(const PulseAppCapture&) = delete;
    PulseAppCapture& operator=(const PulseAppCapture&) = delete;

    // Opens the capture on `server`'s connection (the session outlives it) for the applications
    // whose process binaries are `binaries`, in the given format (the server converts every
    // application's sound to it); the chosen applications' streams that play now are attached,
    // corked. False when the server cannot be watched.
    bool Open(SoundServer& server, const std::vector<std::string>& binaries, int sampleRate,
              int channels, unsigned long framesPerBuffer, PulseCaptureStream::DeliverFn deliver,
              CaptureSum::SkippedFn skipped, void* user);
    void Start();
    // When it returns, nothing is being or will be delivered until the next Start.
    void Stop();
    void Close();

    bool IsOpen() const { return context_ != nullptr; }
    // True once the connection it was opened on is gone (also when the session has connected
    // again since: the streams are dead).
    bool IsLost() const;
    // The sink inputs whose sound is recorded now (started or not).
    std::vector<uint32_t> RecordedInputs() const;
    // Test seam: called with a sink input's index just before its record stream is opened
    // (on the thread that attaches it), e.g. to end the stream in between. Before Open.
    void SetBeforeAttach(std::function<void(uint32_t)> hook) { beforeAttach_ = std::move(hook); }

private:
    struct AppStream {
        PulseAppCapture* owner = nullptr;
        uint32_t sinkInput = PA_INVALID_INDEX;
        std::string target; // the monitor source it must read
        // Where the server must report it: the target's index (PulseAudio), or no source
        // (PipeWire). Set before it is started.
        uint32_t expectedSource = PA_INVALID_INDEX;
        uint32_t output = PA_INVALID_INDEX; // its source output's index
        int slot = -1;                      // in the sum; under the loop's lock
        std::unique_ptr<PulseCaptureStream> stream;
        std::atomic<bool> misplaced{false}; // the server moved it
    };

    // IServerStreamsListener (loop's thread): wake the attacher.
    void StreamAdded(const ServerStream& stream) override;
    void StreamChanged(const ServerStream& stream) override;
    void StreamRemoved(const ServerStream& stream) override;

    static void Deliver(void* user, const int16_t* samples, unsigned long frames,
                        int64_t captureTimeNs);
    static void Skipped(void* user, int64_t frames);
    static void Moved(void* user);

    void Poke();
    // On the attacher's thread: Reconcile, and the sum hands on what its streams left.
    void Attach();
    // Attaches what is wanted and drops what is not (appLock_ held).
    void Reconcile();
    // Opens, checks and adds the record stream of `input` (appLock_ held); false on failure.
    bool Attach(const ServerStream& input);
    // Whether the server says `app`'s stream carries its sink input alone (waits for its
    // answers); sets the app's expected source.
    bool Landed(AppStream& app);
    // Loop's thread: the server reported one of our streams on `device`; a stream of an
    // application that is not where it belongs is muted and dropped.
    void CheckReported(const ServerStream& stream);
    void Drop(AppStream& app);
    bool Wanted(const ServerStream& stream) const;

    std::function<void(uint32_t)> beforeAttach_;
    SoundServer* server_ = nullptr;
    PulseContext* context_ = nullptr;
    uint64_t generation_ = 0; // the session's connection it was opened on
    bool pipeWire_ = false;   // the server is PipeWire's
    std::set<std::string> binaries_;
    int sampleRate_ = 0;
    int channels_ = 0;
    unsigned long framesPerBuffer_ = 0;
    PulseCaptureStream::DeliverFn deliver_ = nullptr;
    void* user_ = nullptr;
    CaptureSum sum_;                  // under the loop's lock
    std::vector<AppStream*> started_; // attached streams, checked on reports; the loop's lock

    mutable std::mutex appLock_; // guards what follows; never taken on the loop's thread
    std::vector<std::unique_ptr<AppStream>> apps_;
    std::vector<std::pair<uint32_t, int64_t>> failed_; // sink input, when it may be tried again
    bool running_ = false;

    PeriodicWorker attacher_; // runs Attach; stopped before the members above go
};
