#include "engine/MusicPlay.h"

#include "common/TextHelpers.h"
#include "engine/PaLock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// How often the decoder looks for room in a full queue (a stop wakes it at once).
constexpr std::chrono::milliseconds kRoomPollPeriod{20};
} // namespace

MusicPlay::~MusicPlay() {
    Release();
}

bool MusicPlay::Open(const std::wstring& path) {
    Release();
    auto decoder = std::make_unique<PlaybackDecoder>();
    if (!decoder->Open(WideToUtf8(path))) {
        return false;
    }
    context_.channels = decoder->Channels();
    context_.sampleRate = decoder->SampleRate();

    library_.emplace();
    {
        const PaLock lock;
        playOutputDevice_ = library_->Ok() ? Pa_GetDefaultOutputDevice() : -1;
    }

    {
        std::lock_guard<std::mutex> guard(context_.playLock);
        context_.playFifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, context_.channels,
                                                    PlaybackContext::kQueueFrames));
    }
    if (!context_.playFifo || !library_->Ok()) {
        Release();
        return false;
    }
    decoder_ = std::move(decoder);
    return true;
}

bool MusicPlay::Play() {
    if (!decoder_ || !context_.playFifo || !library_ || !library_->Ok() ||
        decoderThread_.joinable()) {
        return false;
    }
    endReached_.store(false);
    endReported_.store(false);
    framesPlayed_.store(0);
    context_.playState.store(PlaybackState::Starting);
    decoderThread_ = std::thread([this] { DecodeLoop(); });

    PaError result = playStream_.OpenDefault(0, context_.channels, paInt16, context_.sampleRate,
                                             paFramesPerBufferUnspecified, OnPlaybackBuffer, this);
    if (result == paNoError) {
        playStream_.SetFinishedCallback(OnStreamFinished);
        result = playStream_.Start();
    }
    if (result != paNoError) {
        playStream_.Close();
        PlaybackState expected = PlaybackState::Starting;
        if (!context_.playState.compare_exchange_strong(expected, PlaybackState::StopRequested)) {
            expected = PlaybackState::Decoding;
            context_.playState.compare_exchange_strong(expected, PlaybackState::StopRequested);
        }
        wake_.notify_all();
        return false;
    }
    return true;
}

void MusicPlay::Stop() {
    Release();
}

void MusicPlay::Release() {
    // No more callbacks: the stream is stopped before the decoder is asked to end.
    playStream_.Stop();
    PlaybackState state = context_.playState.load();
    while (state != PlaybackState::Finished &&
           !context_.playState.compare_exchange_weak(state, PlaybackState::StopRequested)) {
    }
    { std::lock_guard<std::mutex> guard(wakeLock_); }
    wake_.notify_all();
    if (decoderThread_.joinable()) {
        decoderThread_.join();
    }
    playStream_.Close();
    decoder_.reset();
    {
        std::lock_guard<std::mutex> guard(context_.playLock);
        context_.playFifo.reset();
    }
    library_.reset();
}

int MusicPlay::QueuedFrames() {
    std::lock_guard<std::mutex> guard(context_.playLock);
    return context_.playFifo ? av_audio_fifo_size(context_.playFifo.get()) : 0;
}

bool MusicPlay::StopRequested() const {
    return context_.playState.load() == PlaybackState::StopRequested;
}

void MusicPlay::Enqueue(const int16_t* samples, int frames) {
    while (frames > 0 && !StopRequested()) {
        int room = 0;
        {
            std::lock_guard<std::mutex> guard(context_.playLock);
            room = av_audio_fifo_space(context_.playFifo.get());
            if (room > 0) {
                const int take = std::min(room, frames);
                void* data = const_cast<int16_t*>(samples);
                av_audio_fifo_write(context_.playFifo.get(), &data, take);
                samples += static_cast<long>(take) * context_.channels;
                frames -= take;
                continue;
            }
        }
        std::unique_lock<std::mutex> wait(wakeLock_);
        wake_.wait_for(wait, kRoomPollPeriod, [this] { return StopRequested(); });
    }
}

void MusicPlay::DecodeLoop() {
    PlaybackState expected = PlaybackState::Starting;
    context_.playState.compare_exchange_strong(expected, PlaybackState::Decoding);
    const PlaybackDecoder::SampleSink sink = [this](const int16_t* samples, int frames) {
        Enqueue(samples, frames);
    };
    while (!StopRequested() && decoder_->DecodeNext(sink)) {
    }
    // The decoder and the converter hold back the last samples until told the file ended.
    if (!StopRequested()) {
        decoder_->Drain(sink);
    }
    decoder_->Close();
    context_.playState.store(PlaybackState::Finished);
}

int MusicPlay::OnPlaybackBuffer(const void*, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                                void* userData) {
    auto* self = static_cast<MusicPlay*>(userData);
    PlaybackContext& context = self->context_;
    auto* out = static_cast<int16_t*>(output);
    const bool decoderDone = context.playState.load() == PlaybackState::Finished;
    int taken = 0;
    bool complete = false;
    {
        std::lock_guard<std::mutex> guard(context.playLock);
        const int queued = av_audio_fifo_size(context.playFifo.get());
        void* data = out;
        if (decoderDone && queued < static_cast<int>(frames)) {
            taken = queued > 0 ? av_audio_fifo_read(context.playFifo.get(), &data, queued) : 0;
            complete = true;
        } else if (queued >= static_cast<int>(frames)) {
            taken = av_audio_fifo_read(context.playFifo.get(), &data, static_cast<int>(frames));
        }
    }
    // What the queue could not fill (a short queue while decoding, or the tail) is silence.
    taken = std::max(taken, 0);
    self->framesPlayed_.fetch_add(taken, std::memory_order_relaxed);
    const size_t filled = static_cast<size_t>(taken) * static_cast<size_t>(context.channels);
    const size_t wanted = static_cast<size_t>(frames) * static_cast<size_t>(context.channels);
    std::memset(out + filled, 0, (wanted - filled) * sizeof(int16_t));
    if (complete) {
        self->endReached_.store(true);
        return paComplete;
    }
    return paContinue;
}

void MusicPlay::OnStreamFinished(void* userData) {
    // PortAudio calls this once the stream went inactive: after paComplete, when the last
    // buffers have been played out, and also after Stop (then the end was not reached).
    auto* self = static_cast<MusicPlay*>(userData);
    if (self->endReached_.load() && !self->endReported_.exchange(true)) {
        if (IPlaybackListener* listener = self->listener_.load()) {
            listener->OnPlaybackDone();
        }
    }
}
