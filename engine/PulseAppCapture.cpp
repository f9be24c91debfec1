/*
 * Records each wanted sink input through a monitor stream of its own and mixes the streams into
 * one delivery. Open stores the format, registers for the server's stream events and starts a
 * worker, whose pass (Reconcile) compares the model's snapshot with the attached streams and drops
 * or attaches until they match. Samples go from each record stream through Deliver into the sum.
 * Two locks divide the state: appLock_ guards the list of streams and is taken first, and the
 * loop's lock, taken inside it, guards the sum, the slots and started_. Event callbacks therefore
 * only set flags, mute and wake the worker.
 */
#include "engine/PulseAppCapture.h"

#include "engine/MonotonicClock.h"
#include "engine/PulseQuery.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

PulseAppCapture::~PulseAppCapture() {
    Close();
}

bool PulseAppCapture::Open(SoundServer& server, const std::vector<std::string>& binaries,
                           int sampleRate, int channels, unsigned long framesPerBuffer,
                           PulseCaptureStream::DeliverFn deliver, CaptureSum::SkippedFn skipped,
                           void* user) {
    Close();
    PulseContext& context = server.Context();
    if (!context.Get() || binaries.empty()) {
        return false;
    }
    binaries_ = std::set<std::string>(binaries.begin(), binaries.end());
    sampleRate_ = sampleRate;
    channels_ = channels;
    framesPerBuffer_ = framesPerBuffer;
    deliver_ = deliver;
    user_ = user;
    {
        PulseLock lock(context.Loop());
        if (!sum_.Prepare(sampleRate, channels, framesPerBuffer, deliver, skipped, user)) {
            return false;
        }
    }
    // The last step that can fail. server_ and context_ are set only after it, so a false return
    // leaves IsOpen() false with nothing to undo.
    if (!server.WaitConnected(kServerTimeoutMs)) {
        return false;
    }
    server_ = &server;
    context_ = &context;
    generation_ = server.Generation();
    pipeWire_ = server.Model().ServerName().find("PipeWire") != std::string::npos;
    {
        PulseLock lock(context.Loop());
        server.AddListener(this, false);
    }
    {
        const std::lock_guard<std::mutex> lock(appLock_);
        // The first pass attaches its streams corked, because Attach(input) starts a stream only
        // while running_ is set; Start() starts them later.
        running_ = false;
        Reconcile();
    }
    // Started last, since the worker's pass reads server_ and context_ and takes appLock_.
    attacher_.Start([this] { Attach(); }, std::chrono::milliseconds(kCheckMs), false);
    return true;
}

void PulseAppCapture::Start() {
    const std::lock_guard<std::mutex> lock(appLock_);
    // Set under the lock that also covers the loop below: a stream the worker attaches is either
    // in apps_ already and started here, or finds running_ set and is started by Attach(input).
    running_ = true;
    for (const auto& app : apps_) {
        app->stream->Start(kServerTimeoutMs);
    }
}

void PulseAppCapture::Stop() {
    const std::lock_guard<std::mutex> lock(appLock_);
    if (!context_) {
        return;
    }
    running_ = false;
    for (const auto& app : apps_) {
        app->stream->Stop(kServerTimeoutMs);
    }
    // The sum is paused after its streams have stopped, and under the loop's lock, so no Deliver
    // is writing to it at that moment.
    PulseLock loop(context_->Loop());
    sum_.Pause();
}

void PulseAppCapture::Close() {
    // Before appLock_ is taken: the worker's pass needs that lock, so waiting for a pass while
    // holding it would never end.
    attacher_.Stop();
    const std::lock_guard<std::mutex> lock(appLock_);
    for (const auto& app : apps_) {
        Drop(*app);
    }
    apps_.clear();
    failed_.clear();
    // Null when Open did not get that far or Close has run before, which makes a repeated Close
    // harmless. The pointers are cleared after the streams, as Drop returns at once without
    // context_.
    if (server_ != nullptr) {
        PulseLock loop(server_->Loop());
        server_->RemoveListener(this, false);
    }
    server_ = nullptr;
    context_ = nullptr;
    running_ = false;
}

bool PulseAppCapture::IsLost() const {
    // A capture that is not open is not lost. Opened at generation 4, it stays lost once the
    // session has come back as 5, although Connected() is true again.
    return server_ != nullptr && (!server_->Connected() || server_->Generation() != generation_);
}

std::vector<uint32_t> PulseAppCapture::RecordedInputs() const {
    const std::lock_guard<std::mutex> lock(appLock_);
    std::vector<uint32_t> inputs;
    for (const auto& app : apps_) {
        inputs.push_back(app->sinkInput);
    }
    return inputs;
}

void PulseAppCapture::StreamAdded(const ServerStream& stream) {
    if (stream.kind == ServerStream::Kind::Playback) {
        Poke();
    } else if (stream.ours) {
        CheckReported(stream);
    }
}

void PulseAppCapture::StreamChanged(const ServerStream& stream) {
    // Reconcile compares whole states, so it does not matter which kind of event woke it.
    StreamAdded(stream);
}

void PulseAppCapture::CheckReported(const ServerStream& stream) {
    for (AppStream* app : started_) {
        // On PulseAudio a stream expected on source 7 but reported on 3 is muted here, without
        // waiting for the worker to close it. On PipeWire the expected value is PA_INVALID_INDEX,
        // so a report on any real source counts as misplaced. The flag keeps repeated reports from
        // doing this twice.
        if (app->output == stream.index && stream.device != app->expectedSource &&
            !app->misplaced.load()) {
            app->misplaced.store(true);
            app->stream->SetMuted(true);
            Poke();
        }
    }
}

void PulseAppCapture::StreamRemoved(const ServerStream& stream) {
    if (stream.kind == ServerStream::Kind::Playback) {
        Poke();
    }
}

void PulseAppCapture::Poke() {
    attacher_.Poke();
}

void PulseAppCapture::Attach() {
    const std::lock_guard<std::mutex> lock(appLock_);
    // After the connection is lost the pass changes nothing; the dead streams stay listed until
    // Close.
    if (!IsLost()) {
        Reconcile();
        PulseLock loop(context_->Loop());
        sum_.Flush(MonotonicClock::Now());
    }
}

bool PulseAppCapture::Wanted(const ServerStream& stream) const {
    return stream.kind == ServerStream::Kind::Playback && !stream.ours &&
           !stream.monitorSource.empty() && binaries_.count(stream.processBinary) > 0;
}

// Drops come before attaches, so a moved stream is handled in one pass: input 42 recorded on
// monitor A and now on B matches no wanted entry with target A, is dropped, and is then attached
// anew on B.
void PulseAppCapture::Reconcile() {
    std::vector<ServerStream> wanted;
    for (ServerStream& stream : server_->Model().Snapshot()) {
        if (Wanted(stream)) {
            wanted.push_back(std::move(stream));
        }
    }
    // Drop what ended, moved, was lost or read the wrong source.
    for (auto it = apps_.begin(); it != apps_.end();) {
        AppStream& app = **it;
        const auto still = std::find_if(wanted.begin(), wanted.end(), [&](const ServerStream& s) {
            return s.index == app.sinkInput && s.monitorSource == app.target;
        });
        if (still == wanted.end() || app.misplaced.load() || app.stream->IsLost()) {
            Drop(app);
            it = apps_.erase(it);
        } else {
            ++it;
        }
    }
    const int64_t now = MonotonicClock::Now();
    // An entry in failed_ holds its input back. It goes when its time has come or the input is no
    // longer wanted, so the list cannot grow with ended streams.
    std::erase_if(failed_, [&](const auto& entry) {
        return entry.second <= now ||
               std::none_of(wanted.begin(), wanted.end(),
                            [&](const ServerStream& s) { return s.index == entry.first; });
    });
    for (const ServerStream& input : wanted) {
        const bool attached = std::any_of(apps_.begin(), apps_.end(), [&](const auto& app) {
            return app->sinkInput == input.index;
        });
        const bool waiting = std::any_of(failed_.begin(), failed_.end(), [&](const auto& entry) {
            return entry.first == input.index;
        });
        if (!attached && !waiting && !Attach(input)) {
            // 1000 ms become 1,000,000,000 ns. The cast widens before the multiplication, which in
            // int would overflow from 2148 ms on.
            failed_.emplace_back(input.index, now + static_cast<int64_t>(kRetryMs) * 1000000);
        }
    }
}

bool PulseAppCapture::Attach(const ServerStream& input) {
    if (beforeAttach_) {
        beforeAttach_(input.index);
    }
    auto app = std::make_unique<AppStream>();
    app->owner = this;
    app->sinkInput = input.index;
    app->target = input.monitorSource;
    app->stream = std::make_unique<PulseCaptureStream>(*context_);
    app->stream->SetMonitorStream(input.index);
    app->stream->SetSkippedCallback(Skipped);
    {
        PulseLock lock(context_->Loop());
        // The callbacks keep this raw pointer. It stays valid when the unique_ptr moves into
        // apps_, as the AppStream itself does not move.
        app->stream->SetMovedCallback(Moved, app.get());
    }
    PulseSourceInfo source;
    source.name = input.monitorSource;
    // The sum's format, not the sink's, so that the blocks of all streams can be added to each
    // other.
    source.sampleRate = sampleRate_;
    source.channels = channels_;
    source.isMonitor = true;
    if (!app->stream->Open(source, framesPerBuffer_, Deliver, app.get(), kServerTimeoutMs,
                           "System sound")) {
        return false;
    }
    // Still corked: nothing is taken from it before the server has said where it reads.
    if (!Landed(*app)) {
        app->stream.reset();
        return false;
    }
    {
        PulseLock lock(context_->Loop());
        app->slot = sum_.AddStream(MonotonicClock::Now());
        // A negative slot means the sum did not take the stream; the input then waits in failed_
        // like one that could not be opened.
        if (app->slot < 0) {
            app->stream.reset();
            return false;
        }
        started_.push_back(app.get());
    }
    if (running_) {
        app->stream->Start(kServerTimeoutMs);
    }
    apps_.push_back(std::move(app));
    return true;
}

bool PulseAppCapture::Landed(AppStream& app) {
    PulseMainloop& loop = context_->Loop();
    // PipeWire links the stream a moment after it is made: it is asked a few times, and it
    // must be on no source each time.
    const int asks = pipeWire_ ? kLinkChecks : 1;
    for (int ask = 0; ask < asks; ++ask) {
        if (ask > 0) {
            // Slept without the loop's lock, so other streams' deliveries go on; three asks wait 2
            // x 100 ms between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(kLinkCheckMs));
        }
        PulseLock lock(loop);
        const uint32_t index = app.stream->Index();
        if (index == PA_INVALID_INDEX || app.stream->IsLost() ||
            app.stream->SourceName() != app.target) {
            return false;
        }
        app.output = index;
        // Where the server says the stream reads: its source, and PipeWire's link target.
        bool found = false;
        uint32_t source = PA_INVALID_INDEX;
        std::string targetObject;
        PulseQuery::Collect<pa_source_output_info>(
            loop,
            [&](PulseQuery::CallbackFn<pa_source_output_info> callback, void* user) {
                return pa_context_get_source_output_info(context_->Get(), index, callback, user);
            },
            [&](const pa_source_output_info& info) {
                found = true;
                source = info.source;
                const char* target = pa_proplist_gets(info.proplist, "target.object");
                // Copied, because the property list belongs to libpulse and is valid only during
                // the callback.
                targetObject = target ? target : "";
            },
            kServerTimeoutMs);
        if (!found) {
            return false;
        }
        if (pipeWire_) {
            // Linked to the sink input itself: on no source, with the sink input as target.
            app.expectedSource = PA_INVALID_INDEX;
            // For sink input 42 this asks for no source and a target.object of "42".
            if (source != PA_INVALID_INDEX || targetObject != std::to_string(app.sinkInput)) {
                return false;
            }
            continue;
        }
        app.expectedSource = server_->Model().SourceIndex(app.target);
        // An unknown target is refused first; otherwise a stream on no source would compare equal
        // to it.
        if (app.expectedSource == PA_INVALID_INDEX || source != app.expectedSource) {
            return false;
        }
    }
    return true;
}

void PulseAppCapture::Drop(AppStream& app) {
    if (!context_) {
        return;
    }
    PulseLock lock(context_->Loop());
    // With the loop's lock held no delivery runs; once the stream is gone none will.
    std::erase(started_, &app);
    app.stream.reset();
    if (app.slot >= 0) {
        // The slot is given back after its stream is gone, so no late block can be written to a
        // slot that another stream may hold by then.
        sum_.RemoveStream(app.slot, MonotonicClock::Now());
        app.slot = -1;
    }
}

void PulseAppCapture::Deliver(void* user, const int16_t* samples, unsigned long frames,
                              int64_t captureTimeNs) {
    auto* app = static_cast<AppStream*>(user);
    // The slot is -1 until the sum has taken the stream, and a misplaced stream's blocks are
    // discarded even if they arrive after the mute.
    if (app->slot >= 0 && !app->misplaced.load()) {
        app->owner->sum_.Write(app->slot, samples, frames, captureTimeNs, MonotonicClock::Now());
    }
}

void PulseAppCapture::Skipped(void* user, int64_t frames) {
    auto* app = static_cast<AppStream*>(user);
    app->owner->sum_.Skipped(app->slot, frames);
}

void PulseAppCapture::Moved(void* user) {
    // With PA_STREAM_DONT_MOVE the server should end the stream instead; should it move it
    // all the same, nothing more of it is taken.
    auto* app = static_cast<AppStream*>(user);
    app->misplaced.store(true);
    app->stream->SetMuted(true);
    // The woken pass finds the flag, drops the stream and attaches its input again if it is still
    // wanted.
    app->owner->Poke();
}
