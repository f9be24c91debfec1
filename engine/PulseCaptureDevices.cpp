/*
 * Opens, runs and reopens the captures of a recording: the microphone, the system sound (a whole
 * monitor or chosen applications) and the echo canceller's reference. FindDevices fills devices_,
 * Open turns them into streams and prepared lanes, Start sets them going, and the static Deliver
 * functions pass each block to its lane with its format and capture time. Warm can open streams
 * before a recording; the next Open takes them over, and Close can leave them running for another.
 * standIn_ is given a Lost and a Reconnect function for each opened lane. context_ is set only
 * while a recording holds the streams, which tells the two states apart.
 */
#include "engine/PulseCaptureDevices.h"

#include "engine/CaptureContext.h"

#include <algorithm>

unsigned long PulseCaptureDevices::FramesPerBuffer(int sampleRate) {
    // Multiplied before dividing, so that fractions of a second are not lost. If kBufferMs were
    // 10, 44100 Hz would give 441 frames, while 50 Hz would give 0 and be raised to 1.
    const long frames = static_cast<long>(sampleRate) * kBufferMs / 1000;
    return frames > 0 ? static_cast<unsigned long>(frames) : 1UL;
}

PulseCaptureDevices::PulseCaptureDevices() {
    // Set once, as system_ and reference_ are reopened rather than replaced. The microphone's
    // stream is made anew each time and gets its callbacks in OpenMicrophone; apps_ receives its
    // own with each Open.
    system_.SetSkippedCallback(SystemSkipped);
    system_.SetMovedNotice(SystemMoved, this);
    reference_.SetSkippedCallback(ReferenceSkipped);
    reference_.SetMovedNotice(ReferenceMoved, this);
}

PulseCaptureDevices::~PulseCaptureDevices() {
    Close();
}

bool PulseCaptureDevices::OpenSystem(const PulseSourceInfo& monitor) {
    // Both ways feed the same lane through DeliverSystem. The applications are opened in
    // systemRate_ and systemChannels_ and ignore `monitor`, so the caller must set those two
    // first.
    if (!activeApps_.empty()) {
        return apps_.Open(*server_, activeApps_, systemRate_, systemChannels_,
                          FramesPerBuffer(systemRate_), DeliverSystem, SystemSkipped, this);
    }
    return system_.Open(Server(), monitor, FramesPerBuffer(systemRate_), DeliverSystem, this);
}

FoundDevices PulseCaptureDevices::FindDevices(const std::string& microphoneSource) {
    // Cleared first, so that after a failed connection no device of an earlier search is left to
    // be opened.
    devices_ = DiscoveredDevices{};
    FoundDevices found;
    {
        const std::lock_guard<std::mutex> lock(sourceLock_);
        // Kept for ReconnectMicrophone, which looks the choice up again under the same lock.
        microphoneSource_ = microphoneSource;
    }
    if (!server_) {
        server_ = SoundServer::Acquire();
    }
    if (!server_->WaitConnected(kServerTimeoutMs) || !server_->Sync(kServerTimeoutMs)) {
        return found;
    }
    const ServerStreams& model = server_->Model();
    devices_.monitor = model.DefaultSinkMonitor();
    std::optional<PulseSourceInfo> chosenSource = model.SourceNamed(microphoneSource);
    devices_.requestedSource = microphoneSource;
    // A chosen source that the server does not have falls back to the default one;
    // microphoneSource then stays empty while requestedSource still holds the choice. The name is
    // copied before the source is moved from.
    if (chosenSource) {
        devices_.microphoneSource = chosenSource->name;
        devices_.serverSource = std::move(chosenSource);
    } else {
        devices_.serverSource = model.DefaultSourceInfo();
    }
    found.microphone = devices_.serverSource.has_value();
    found.loopback = devices_.monitor.has_value();
    return found;
}

// Compares the running streams with devices_, so FindDevices must have run just before. If the
// default sink has changed from A to B, system_ still reads A's monitor and the answer is false. A
// stream that is not open does not count against the fit, since Open opens what is missing.
bool PulseCaptureDevices::WarmStreamsFit(const CaptureRequest& request) {
    // The chosen applications' streams never run ahead (see Warm), so they need not match.
    if (!warm_ || request.microphoneSource != warmRequest_.microphoneSource) {
        return false;
    }
    if (microphone_ && (microphone_->IsLost() || !devices_.serverSource ||
                        microphone_->SourceName() != devices_.serverSource->name)) {
        return false;
    }
    return !system_.IsOpen() || (!system_.IsLost() && devices_.monitor &&
                                 system_.SourceName() == devices_.monitor->name);
}

FoundDevices PulseCaptureDevices::Discover(const CaptureRequest& request) {
    // Streams that run ahead are kept during the search, because only its result tells whether
    // they still fit.
    const bool hadWarm = warm_;
    if (!hadWarm) {
        CloseStreams();
    }
    const FoundDevices found = FindDevices(request.microphoneSource);
    if (hadWarm && !WarmStreamsFit(request)) {
        // Opened ahead for other devices or another choice: the recording opens its own.
        CloseStreams();
        warm_ = false;
    }
    return found;
}

bool PulseCaptureDevices::Warm(const CaptureRequest& request) {
    if (context_ != nullptr) {
        // A recording reads the streams: they run on after it for this request.
        warmAfter_ = request;
        return true;
    }
    if (!server_) {
        server_ = SoundServer::Acquire();
    }
    if (!server_->Connected()) {
        return false; // not waited for here: the caller asks again later
    }
    const FoundDevices found = FindDevices(request.microphoneSource);
    // Streams that fit are left running, as reopening them would lose the sound they hold.
    if (WarmStreamsFit(request) && (microphone_ || system_.IsOpen())) {
        return true;
    }
    CloseStreams();
    warm_ = false;
    const bool wantMicrophone = request.source != RecordSource::SystemSound && found.microphone;
    // The chosen applications' streams are attached as their programs play; only the whole
    // system sound's monitor can run ahead.
    const bool wantSystem =
        request.source != RecordSource::Microphone && found.loopback && request.captureApps.empty();
    if (wantSystem) {
        systemChannels_ = devices_.monitor->channels;
        systemRate_ = devices_.monitor->sampleRate;
        if (system_.Open(Server(), *devices_.monitor, FramesPerBuffer(systemRate_), DeliverSystem,
                         this)) {
            // Listen rather than Start: context_ is null here and DeliverSystem dereferences it,
            // so no block may be handed on before Open has set it.
            system_.Listen();
        }
    }
    if (wantMicrophone && OpenMicrophone(*devices_.serverSource)) {
        microphone_->Listen(kServerTimeoutMs);
    }
    // One stream is enough. If the microphone failed to open, the monitor runs ahead alone and
    // Open tries the microphone again.
    warm_ = microphone_ != nullptr || system_.IsOpen();
    warmRequest_ = request;
    return warm_;
}

CaptureLevels PulseCaptureDevices::TakeLevelsAhead() {
    CaptureLevels levels;
    // Only streams that run ahead are asked; during a recording the levels stay as constructed.
    if (warm_ && context_ == nullptr) {
        levels.microphone = microphone_ ? microphone_->TakeHeldPeak() : 0;
        levels.systemSound = system_.TakeHeldPeak();
    }
    return levels;
}

void PulseCaptureDevices::Cool() {
    // This also reaches a running recording: without a request here, its Close() closes the
    // streams instead of keeping them.
    warmAfter_.reset();
    if (context_ != nullptr) {
        return; // the recording's streams close with it
    }
    if (warm_) {
        CloseStreams();
        server_.reset();
    }
    warm_ = false;
}

bool PulseCaptureDevices::OpenMicrophone(const PulseSourceInfo& source) {
    PulseSourceInfo format = source;
    format.channels = std::min(format.channels, kMaxMicrophoneChannels);
    // The former stream goes before the new one is made, together with the mute watch attached to
    // it.
    DropMicrophone();
    microphone_ = std::make_unique<PulseCaptureStream>(Server());
    microphone_->SetSkippedCallback(MicrophoneSkipped);
    {
        PulseLock lock(server_->Loop());
        microphone_->SetMovedCallback(MicrophoneMoved, this);
    }
    if (!microphone_->Open(format, FramesPerBuffer(format.sampleRate), DeliverMicrophone, this,
                           kServerTimeoutMs, "Microphone")) {
        microphone_.reset();
        return false;
    }
    // Set before the caller starts the stream, since DeliverMicrophone describes each block with
    // these values. They hold the capped channel count, not the source's own.
    micChannels_ = format.channels;
    micRate_ = format.sampleRate;
    microphoneMute_.Attach(*server_, *microphone_);
    return true;
}

void PulseCaptureDevices::DropMicrophone() {
    // Detached while the stream still exists, as microphoneMute_ was attached to that very object.
    microphoneMute_.Detach();
    microphone_.reset();
}

bool PulseCaptureDevices::Open(const CaptureRequest& request, CaptureContext& context) {
    const RecordSource source = request.source;
    // Streams that ran ahead for this request (Discover kept them only if they still fit) are
    // taken over: what they kept of the last second that plays from the start on comes first.
    const bool adopt = warm_;
    // Cleared before anything can fail: CloseStreams leaves warm_ alone, so after a failed Open it
    // would still announce streams that are closed.
    warm_ = false;
    if (!adopt) {
        CloseStreams();
    }
    if (!server_ || !server_->Connected()) {
        CloseStreams();
        return false;
    }
    context_ = &context;
    const bool wantMicrophone = source != RecordSource::SystemSound;
    const bool wantSystem = source != RecordSource::Microphone;
    microphoneGone_ = false;
    systemGone_ = false;
    referenceGone_ = false;
    // Empty names are left out. A request holding nothing else ends with an empty list and records
    // the whole system sound.
    activeApps_.clear();
    for (const std::string& binary : request.captureApps) {
        if (!binary.empty()) {
            activeApps_.push_back(binary);
        }
    }

    if (wantSystem) {
        if (!devices_.monitor) {
            CloseStreams();
            return false;
        }
        // Only the whole monitor can be taken over. It keeps the rate and channels Warm gave it,
        // because its blocks come in that format; otherwise both are read from the monitor found
        // now.
        const bool running = adopt && activeApps_.empty() && system_.IsOpen();
        if (!running) {
            system_.Close();
            systemChannels_ = devices_.monitor->channels;
            systemRate_ = devices_.monitor->sampleRate;
        }
        if ((!running && !OpenSystem(*devices_.monitor)) ||
            !context.PrepareInput(CaptureLane::System, systemChannels_, systemRate_, true)) {
            CloseStreams();
            return false;
        }
        systemOpen_ = true;
    } else {
        // Closes a monitor that ran ahead but is not wanted by this recording.
        system_.Close();
    }
    if (wantMicrophone) {
        const bool running = adopt && microphone_ != nullptr;
        if (!devices_.serverSource || (!running && !OpenMicrophone(*devices_.serverSource)) ||
            !context.PrepareInput(CaptureLane::Microphone, micChannels_, micRate_, true)) {
            CloseStreams();
            return false;
        }
        micOpen_ = true;
    } else {
        DropMicrophone();
    }
    // The echo canceller's reference is the whole system sound: read on a stream of its own
    // when the system lane holds the chosen applications alone, or is not recorded. Without it
    // the recording goes on, its echo kept.
    if (context.wantsReference && (!wantSystem || !activeApps_.empty()) && devices_.monitor) {
        // The result is not looked at, because OpenReference undoes its own failure and the
        // recording does not depend on it.
        OpenReference(*devices_.monitor, context);
    }

    // Lane 0 of the stand-in is the microphone's stream, lane 1 the system sound's, lane 2
    // the reference's, which is only opened again (nothing stands in for it).
    if (systemOpen_) {
        standIn_.Configure(
            1, systemRate_, systemChannels_, FramesPerBuffer(systemRate_), DeliverSystem, this,
            [this] { return SystemLost(); }, [this] { return ReconnectSystem(); });
    }
    if (micOpen_) {
        standIn_.Configure(
            0, micRate_, micChannels_, FramesPerBuffer(micRate_), DeliverMicrophone, this,
            [this] { return MicrophoneLost(); }, [this] { return ReconnectMicrophone(); });
    }
    if (reference_.IsOpen()) {
        standIn_.Configure(
            2, referenceRate_, referenceChannels_, FramesPerBuffer(referenceRate_), nullptr, this,
            [this] { return ReferenceLost(); }, [this] { return ReconnectReference(); });
    }
    standIn_.Launch();
    return true;
}

void PulseCaptureDevices::Start() {
    // Of system_ and apps_ only one is open in a recording, so at most one of these two starts.
    if (systemOpen_ && system_.IsOpen()) {
        system_.Start();
    }
    if (systemOpen_ && apps_.IsOpen()) {
        apps_.Start();
    }
    if (microphone_) {
        microphone_->Start(kServerTimeoutMs);
    }
    if (reference_.IsOpen()) {
        reference_.Start();
    }
    standIn_.Start();
}

void PulseCaptureDevices::Stop() {
    // Stopped before the streams: a reconnect of its own ends by starting a stream, which could
    // otherwise happen behind the Stop calls below.
    standIn_.Stop();
    system_.Stop();
    apps_.Stop();
    reference_.Stop();
    if (microphone_) {
        microphone_->Stop(kServerTimeoutMs);
    }
}

void PulseCaptureDevices::Close() {
    if (warmAfter_ && context_ != nullptr && server_ && server_->Connected()) {
        // The streams run on for the next recording: a sink that renders far ahead would
        // otherwise take its long blocks up again at once, and a recording that follows
        // within two seconds would miss what they hold. The microphone and the whole system
        // sound's monitor stay, handing nothing on; the rest closes.
        const CaptureRequest request = *warmAfter_;
        warmAfter_.reset();
        // First, because its reconnect functions open and replace the very streams handled below.
        standIn_.Shutdown();
        apps_.Close();
        reference_.Close();
        // The monitor stays only if this recording used it and the next one wants the whole system
        // sound; chosen applications on either side close it.
        if (!activeApps_.empty() || !request.captureApps.empty()) {
            system_.Close();
        }
        if (microphone_) {
            // Both streams are stopped before context_ becomes null, since their Deliver functions
            // dereference it.
            microphone_->Stop(kServerTimeoutMs);
        }
        system_.Stop();
        micOpen_ = systemOpen_ = false;
        // Only the reference's format is cleared. The microphone's and the system sound's stay,
        // unlike in CloseStreams, because the streams that run on still deliver in them.
        referenceChannels_ = referenceRate_ = 0;
        activeApps_.clear();
        context_ = nullptr;
        warm_ = microphone_ != nullptr || system_.IsOpen();
        warmRequest_ = request;
        // With neither stream left there is nothing to keep, and the full close below also
        // releases the session.
        if (warm_) {
            return;
        }
    }
    warmAfter_.reset();
    CloseStreams();
    warm_ = false;
    server_.reset();
}

void PulseCaptureDevices::CloseStreams() {
    standIn_.Shutdown();
    DropMicrophone();
    system_.Close();
    apps_.Close();
    reference_.Close();
    micOpen_ = systemOpen_ = false;
    micChannels_ = micRate_ = systemChannels_ = systemRate_ = 0;
    referenceChannels_ = referenceRate_ = 0;
    context_ = nullptr;
}

bool PulseCaptureDevices::MicrophoneLost() const {
    // The flag covers the time in which a reconnect has a new stream that is not started yet; the
    // stream alone would already look alive.
    return microphoneGone_.load() || !microphone_ || microphone_->IsLost();
}

bool PulseCaptureDevices::SystemLost() const {
    if (!activeApps_.empty()) {
        return systemGone_.load() || !apps_.IsOpen() || apps_.IsLost();
    }
    return systemGone_.load() || !system_.IsOpen() || system_.IsLost();
}

bool PulseCaptureDevices::ReferenceLost() const {
    return referenceGone_.load() || !reference_.IsOpen() || reference_.IsLost();
}

bool PulseCaptureDevices::EnsureConnection() {
    // After the server went away, the streams of the former connection are dead: each
    // lane's stand-in opens its own again once the session is connected anew.
    return server_ && server_->WaitConnected(kServerTimeoutMs) && server_->Sync(kServerTimeoutMs);
}

bool PulseCaptureDevices::ReconnectMicrophone() {
    // Stays set on each early return, so the lane still counts as lost after a failed attempt.
    microphoneGone_ = true;
    if (!EnsureConnection()) {
        return false;
    }
    DropMicrophone();
    std::string chosen;
    {
        const std::lock_guard<std::mutex> lock(sourceLock_);
        chosen = microphoneSource_;
    }
    const ServerStreams& model = server_->Model();
    // Looked up anew each time: a chosen microphone that is back is used again, otherwise the
    // default source of this moment.
    std::optional<PulseSourceInfo> source = model.SourceNamed(chosen);
    if (!source) {
        source = model.DefaultSourceInfo();
    }
    if (!source) {
        return false;
    }
    // Read in the format it had, so that its callback reads it right; the server converts.
    source->channels = micChannels_;
    source->sampleRate = micRate_;
    const int channels = micChannels_;
    const int rate = micRate_;
    if (!OpenMicrophone(*source)) {
        micChannels_ = channels;
        micRate_ = rate;
        return false;
    }
    // A new stream: its capture times owe nothing to the lost one's, nor to the silence that
    // stood in for it, so the lane takes it as a stream moved to another source.
    OnCaptureMoved(*context_, CaptureLane::Microphone);
    // Started after the lane has been told of the move, so that the first new block is not
    // measured against the old stream's times.
    microphone_->Start(kServerTimeoutMs);
    microphoneGone_ = false;
    // Asked again, as the new stream may have been lost while it was being started.
    return !microphone_->IsLost();
}

bool PulseCaptureDevices::ReconnectSystem() {
    systemGone_ = true;
    if (!EnsureConnection()) {
        return false;
    }
    // Both are closed, whichever was in use, before OpenSystem opens the one that activeApps_
    // selects.
    system_.Close();
    apps_.Close();
    std::optional<PulseSourceInfo> monitor = server_->Model().DefaultSinkMonitor();
    // Chosen applications can do without a default sink, as each is read on the monitor of its own
    // sink.
    if (!monitor && activeApps_.empty()) {
        return false;
    }
    if (!monitor) {
        // The applications' streams are read in the lane's format whatever their sinks'.
        monitor = PulseSourceInfo{};
    }
    // The lane was prepared for this format in Open and keeps it. A lane at 48000 Hz stays there
    // even if the new default sink runs at 44100.
    monitor->channels = systemChannels_;
    monitor->sampleRate = systemRate_;
    if (!OpenSystem(*monitor)) {
        return false;
    }
    OnCaptureMoved(*context_, CaptureLane::System); // a new stream (see ReconnectMicrophone)
    if (!activeApps_.empty()) {
        apps_.Start();
        systemGone_ = false;
        return !apps_.IsLost();
    }
    system_.Start();
    systemGone_ = false;
    return !system_.IsLost();
}

bool PulseCaptureDevices::ReconnectReference() {
    referenceGone_ = true;
    if (!EnsureConnection()) {
        return false;
    }
    reference_.Close();
    std::optional<PulseSourceInfo> monitor = server_->Model().DefaultSinkMonitor();
    if (!monitor) {
        return false;
    }
    // The format the reference lane was prepared with, whatever the new sink's own is.
    monitor->channels = referenceChannels_;
    monitor->sampleRate = referenceRate_;
    if (!reference_.Open(Server(), *monitor, FramesPerBuffer(referenceRate_), DeliverReference,
                         this)) {
        return false;
    }
    OnCaptureMoved(*context_, CaptureLane::Reference); // a new stream (see ReconnectMicrophone)
    reference_.Start();
    referenceGone_ = false;
    return !reference_.IsLost();
}

void PulseCaptureDevices::DeliverMicrophone(void* user, const int16_t* samples,
                                            unsigned long frames, int64_t captureTimeNs) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    // The format is read from the members for each block, so they must match the open stream as
    // long as it delivers.
    OnCapture(*self->context_, CaptureLane::Microphone, samples, static_cast<int>(frames),
              self->micChannels_, self->micRate_, captureTimeNs);
}

void PulseCaptureDevices::DeliverSystem(void* user, const int16_t* samples, unsigned long frames,
                                        int64_t captureTimeNs) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    OnCapture(*self->context_, CaptureLane::System, samples, static_cast<int>(frames),
              self->systemChannels_, self->systemRate_, captureTimeNs);
}

bool PulseCaptureDevices::OpenReference(const PulseSourceInfo& monitor, CaptureContext& context) {
    referenceChannels_ = monitor.channels;
    referenceRate_ = monitor.sampleRate;
    if (!reference_.Open(Server(), monitor, FramesPerBuffer(referenceRate_), DeliverReference,
                         this) ||
        !context.PrepareInput(CaptureLane::Reference, referenceChannels_, referenceRate_, true)) {
        reference_.Close();
        // Tells the context that there is no reference, also when the lane had been touched before
        // the failure.
        context.reference.channels = 0;
        referenceChannels_ = referenceRate_ = 0;
        return false;
    }
    return true;
}

void PulseCaptureDevices::DeliverReference(void* user, const int16_t* samples, unsigned long frames,
                                           int64_t captureTimeNs) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    OnCapture(*self->context_, CaptureLane::Reference, samples, static_cast<int>(frames),
              self->referenceChannels_, self->referenceRate_, captureTimeNs);
}

void PulseCaptureDevices::ReferenceSkipped(void* user, int64_t frames) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    OnCaptureSkipped(*self->context_, CaptureLane::Reference, frames);
}

void PulseCaptureDevices::ReferenceMoved(void* user) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    // A stream that runs ahead can be moved while no recording is there to be told.
    if (self->context_ != nullptr) {
        OnCaptureMoved(*self->context_, CaptureLane::Reference);
    }
}

void PulseCaptureDevices::MicrophoneSkipped(void* user, int64_t frames) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    OnCaptureSkipped(*self->context_, CaptureLane::Microphone, frames);
}

void PulseCaptureDevices::SystemSkipped(void* user, int64_t frames) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    OnCaptureSkipped(*self->context_, CaptureLane::System, frames);
}

void PulseCaptureDevices::MicrophoneMoved(void* user) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    // Before the test for a context, because the mute state belongs to the source now read, also
    // while the stream only runs ahead.
    self->microphoneMute_.Refresh();
    if (self->context_ != nullptr) {
        OnCaptureMoved(*self->context_, CaptureLane::Microphone);
    }
}

void PulseCaptureDevices::SystemMoved(void* user) {
    auto* self = static_cast<PulseCaptureDevices*>(user);
    // Null while the monitor runs ahead; a recording that takes it over later prepares its lane
    // afresh.
    if (self->context_ != nullptr) {
        OnCaptureMoved(*self->context_, CaptureLane::System);
    }
}
