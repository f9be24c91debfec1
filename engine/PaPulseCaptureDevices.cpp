#include "engine/PaPulseCaptureDevices.h"

#include "engine/CaptureContext.h"
#include "engine/PaLock.h"
#include "engine/PulseSourceRoute.h"

#include <algorithm>

unsigned long PaPulseCaptureDevices::FramesPerBuffer(int sampleRate) {
    const long frames = static_cast<long>(sampleRate) * kBufferMs / 1000;
    // 44100 Hz gives 1764 frames. A rate under 25 Hz would round down to 0, which PortAudio takes
    // as leave to choose the size itself, hence at least 1.
    return frames > 0 ? static_cast<unsigned long>(frames) : 1UL;
}

PaPulseCaptureDevices::~PaPulseCaptureDevices() {
    Close();
}

FoundDevices PaPulseCaptureDevices::Discover(int inputDevice) {
    // PortAudio lists devices when it is initialised, so the old library goes first to get a fresh
    // list; another PaLibrary still alive in the process would keep the old one.
    Close();
    library_.emplace();
    FoundDevices found;
    std::string chosenSource;
    {
        // Copied out so that the slow search runs without the lock; a name set later counts from
        // the next Discover.
        const std::lock_guard<std::mutex> lock(sourceLock_);
        chosenSource = microphoneSource_;
    }
    if (library_->Ok()) {
        devices_ = DeviceDiscovery::Discover(inputDevice, chosenSource);
    } else {
        // Without PortAudio there is no microphone, but the sound server may still be there.
        devices_ = DiscoveredDevices{};
        devices_.monitor = DeviceDiscovery::DefaultSinkMonitor(DeviceDiscovery::kServerTimeoutMs);
    }
    const bool paReady = library_->Ok();
    // Both indices must be usable, because Open reads the first for a microphone-only recording
    // and the second for stream B.
    found.microphone = paReady && DeviceDiscovery::IsInputDevice(devices_.wasapiInputDevice) &&
                       DeviceDiscovery::IsInputDevice(devices_.inputDevice);
    found.loopback = devices_.monitor.has_value() ||
                     (paReady && DeviceDiscovery::IsInputDevice(devices_.loopbackDevice));
    return found;
}

void PaPulseCaptureDevices::SetMicrophoneSource(const std::string& sourceName) {
    const std::lock_guard<std::mutex> lock(sourceLock_);
    microphoneSource_ = sourceName;
}

bool PaPulseCaptureDevices::OpenMicrophone(PaCaptureStream& stream, int device,
                                           PaCaptureStream::DeliverFn deliver, int& channels,
                                           int& rate) {
    // The route changes the environment, which PortAudio's ALSA plugin reads in any of its
    // calls: no other thread may be in PortAudio meanwhile.
    const PaLock lock;
    // Declared after the lock, so it is destroyed while the lock is still held. The lock is
    // recursive, so PaCaptureStream::Open can take it again.
    const PulseSourceRoute route(devices_.microphoneSource);
    return OpenPortAudio(stream, device, kMaxMicrophoneChannels, deliver, channels, rate);
}

bool PaPulseCaptureDevices::OpenPortAudio(PaCaptureStream& stream, int device, int maxChannels,
                                          PaCaptureStream::DeliverFn deliver, int& channels,
                                          int& rate) {
    if (!library_ || !library_->Ok() || !DeviceDiscovery::IsInputDevice(device)) {
        return false;
    }
    double sampleRate = 0.0;
    DeviceDiscovery::CaptureFormat(device, devices_, maxChannels, channels, sampleRate);
    rate = static_cast<int>(sampleRate);
    return stream.Open(device, channels, sampleRate, FramesPerBuffer(rate), deliver, this) ==
           paNoError;
}

bool PaPulseCaptureDevices::Open(RecordSource source, CaptureContext& context) {
    CloseStreams();
    // Set after CloseStreams, which clears it, and before a stream opens, because the delivery
    // functions dereference it unchecked.
    context_ = &context;

    // Stream A: the microphone alone, or the system sound.
    bool openedA = false;
    monitorAGone_ = false;
    // Stays -1 unless a PortAudio branch below sets it; IsStreamALost and ReconnectA choose their
    // path by it.
    deviceA_ = -1;
    microphoneA_ = false;
    if (source == RecordSource::Microphone) {
        deviceA_ = devices_.wasapiInputDevice;
        microphoneA_ = true;
        openedA = OpenMicrophone(paA_, deviceA_, DeliverA, channelsA_, rateA_);
    } else if (devices_.loopbackDevice >= 0) {
        // Held until the open is done, since info points into PortAudio's own tables.
        const PaLock lock;
        const PaDeviceInfo* info =
            library_ && library_->Ok() ? Pa_GetDeviceInfo(devices_.loopbackDevice) : nullptr;
        deviceA_ = devices_.loopbackDevice;
        openedA = info && OpenPortAudio(paA_, deviceA_, info->maxInputChannels, DeliverA,
                                        channelsA_, rateA_);
    } else if (devices_.monitor) {
        channelsA_ = devices_.monitor->channels;
        rateA_ = devices_.monitor->sampleRate;
        openedA = monitorA_.Open(*devices_.monitor, FramesPerBuffer(rateA_), DeliverA, this);
    }
    // The context is prepared with the format the stream was really opened with, so this must
    // follow the open.
    if (!openedA || !context.PrepareInput(CaptureInput::A, channelsA_, rateA_, true)) {
        CloseStreams();
        return false;
    }
    context.channelsA.store(channelsA_);

    // Stream B: the microphone when recording both. It is read as an input only: the
    // sound server's monitor runs by itself, so no output is needed to keep it going, and
    // an output stream would end the microphone along with the output device.
    if (source == RecordSource::Both) {
        if (!OpenMicrophone(micB_, devices_.inputDevice, DeliverB, channelsB_, rateB_) ||
            !context.PrepareInput(CaptureInput::B, channelsB_, rateB_, true)) {
            CloseStreams();
            return false;
        }
        context.channelsB.store(channelsB_);
    }

    standIn_.Configure(
        0, rateA_, channelsA_, FramesPerBuffer(rateA_), DeliverA, this,
        [this] { return IsStreamALost(); }, [this] { return ReconnectA(); });
    if (micB_.IsOpen()) {
        standIn_.Configure(
            1, rateB_, channelsB_, FramesPerBuffer(rateB_), DeliverB, this,
            [this] { return micB_.IsLost(); }, [this] { return ReconnectB(); });
    }
    // Launched only once every slot in use has been configured.
    standIn_.Launch();
    return true;
}

void PaPulseCaptureDevices::Start() {
    if (paA_.IsOpen()) {
        paA_.Start();
    }
    if (monitorA_.IsOpen()) {
        monitorA_.Start();
    }
    if (micB_.IsOpen()) {
        micB_.Start();
    }
    // Comes last, when a PortAudio stream that could not start has already marked itself lost;
    // Start itself reports no failure.
    standIn_.Start();
}

void PaPulseCaptureDevices::Stop() {
    // Stopped first, so that a reconnect does not start a stream again behind the stops below.
    standIn_.Stop();
    paA_.Stop();
    monitorA_.Stop();
    micB_.Stop();
}

void PaPulseCaptureDevices::Close() {
    // Streams must be closed before the library they were opened under is terminated.
    CloseStreams();
    library_.reset();
}

void PaPulseCaptureDevices::CloseStreams() {
    standIn_.Shutdown();
    paA_.Close();
    monitorA_.Close();
    micB_.Close();
    channelsA_ = rateA_ = channelsB_ = rateB_ = 0;
    context_ = nullptr;
}

bool PaPulseCaptureDevices::IsStreamALost() const {
    if (deviceA_ >= 0) {
        // A failed reopen leaves the stream closed with its lost flag possibly lowered by
        // PaCaptureStream::Open, so a closed stream counts as lost too.
        return !paA_.IsOpen() || paA_.IsLost();
    }
    return monitorAGone_.load() || monitorA_.IsLost();
}

bool PaPulseCaptureDevices::ReopenPortAudio(PaCaptureStream& stream, int device,
                                            PaCaptureStream::DeliverFn deliver, int channels,
                                            int rate) {
    stream.Close();
    // The stream is read in the format it had, so that its callback reads it right; the
    // sound server converts.
    if (!library_ || !library_->Ok() || !DeviceDiscovery::IsInputDevice(device) ||
        stream.Open(device, channels, rate, FramesPerBuffer(rate), deliver, this) != paNoError) {
        return false;
    }
    stream.Start();
    // Start returns nothing; a failure shows only in the lost flag.
    return !stream.IsLost();
}

bool PaPulseCaptureDevices::ReconnectA() {
    if (deviceA_ >= 0) {
        const PaLock lock;
        const PulseSourceRoute route(microphoneA_ ? devices_.microphoneSource : std::string());
        return ReopenPortAudio(paA_, deviceA_, DeliverA, channelsA_, rateA_);
    }
    monitorA_.Close();
    // Raised before the search, so each early return below leaves stream A counted as lost and it
    // can be tried again.
    monitorAGone_ = true;
    // Asks for the default sink anew, so capture follows the user to another output device.
    std::optional<PulseSourceInfo> monitor =
        DeviceDiscovery::DefaultSinkMonitor(DeviceDiscovery::kServerTimeoutMs);
    if (!monitor) {
        return false;
    }
    // Overrides the new source's own format: if A was opened with 2 channels at 44100 Hz, a sink
    // with 6 at 48000 is still read as 2 at 44100, which is how DeliverA labels the samples.
    monitor->channels = channelsA_;
    monitor->sampleRate = rateA_;
    if (!monitorA_.Open(*monitor, FramesPerBuffer(rateA_), DeliverA, this)) {
        return false;
    }
    monitorA_.Start();
    monitorAGone_ = false;
    return !monitorA_.IsLost();
}

bool PaPulseCaptureDevices::ReconnectB() {
    const PaLock lock;
    const PulseSourceRoute route(devices_.microphoneSource);
    return ReopenPortAudio(micB_, devices_.inputDevice, DeliverB, channelsB_, rateB_);
}

// Static, because the streams take a plain function pointer; `user` is the object passed as `this`
// at opening. A frame holds one sample per channel, so 1764 frames of 2 channels are 3528 samples.
void PaPulseCaptureDevices::DeliverA(void* user, const int16_t* samples, unsigned long frames,
                                     int64_t captureTimeNs) {
    auto* self = static_cast<PaPulseCaptureDevices*>(user);
    OnCaptureA(*self->context_, samples, static_cast<int>(frames), self->channelsA_, self->rateA_,
               captureTimeNs);
}

void PaPulseCaptureDevices::DeliverB(void* user, const int16_t* samples, unsigned long frames,
                                     int64_t captureTimeNs) {
    auto* self = static_cast<PaPulseCaptureDevices*>(user);
    OnCaptureB(*self->context_, samples, static_cast<int>(frames), self->channelsB_, self->rateB_,
               captureTimeNs);
}
