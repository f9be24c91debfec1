#include "engine/MusicPlay.h"

#include "common/TextHelpers.h"
#include "engine/PulseMainloop.h"
#include "engine/PulsePlaybackStream.h"
#include "engine/PulseProplist.h"
#include "engine/SoundServer.h"

#include <pulse/proplist.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// How often the decoder looks for room in a full queue (a stop wakes it at once).
constexpr std::chrono::milliseconds kRoomPollPeriod{20};
// How long the server may take to accept the connection and the stream.
constexpr int kServerTimeoutMs = 3000;
// Audio held by the stream: short, so a stop is heard at once and silence played while the
// queue runs short stays short.
constexpr int kOutputBufferMs = 200;

pa_channel_position_t PulsePosition(AVChannel channel) {
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return PA_CHANNEL_POSITION_FRONT_LEFT;
    case AV_CHAN_FRONT_RIGHT:
        return PA_CHANNEL_POSITION_FRONT_RIGHT;
    case AV_CHAN_FRONT_CENTER:
        return PA_CHANNEL_POSITION_FRONT_CENTER;
    case AV_CHAN_LOW_FREQUENCY:
        return PA_CHANNEL_POSITION_LFE;
    case AV_CHAN_BACK_LEFT:
        return PA_CHANNEL_POSITION_REAR_LEFT;
    case AV_CHAN_BACK_RIGHT:
        return PA_CHANNEL_POSITION_REAR_RIGHT;
    case AV_CHAN_BACK_CENTER:
        return PA_CHANNEL_POSITION_REAR_CENTER;
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
        return PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        return PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER;
    case AV_CHAN_SIDE_LEFT:
        return PA_CHANNEL_POSITION_SIDE_LEFT;
    case AV_CHAN_SIDE_RIGHT:
        return PA_CHANNEL_POSITION_SIDE_RIGHT;
    default:
        return PA_CHANNEL_POSITION_INVALID;
    }
}

// The decoder hands out FFmpeg's default layout for the channel count; the stream's map
// names the same positions in the same order, so every channel reaches its speaker. One
// channel is mono; a position the server has no name for becomes an auxiliary channel.
pa_channel_map ChannelMapFor(int channels) {
    pa_channel_map map{};
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    map.channels = static_cast<uint8_t>(channels);
    for (int i = 0; i < channels; ++i) {
        const pa_channel_position_t position =
            channels == 1 ? PA_CHANNEL_POSITION_MONO
                          : PulsePosition(av_channel_layout_channel_from_index(
                                &layout, static_cast<unsigned>(i)));
        map.map[i] = position != PA_CHANNEL_POSITION_INVALID
                         ? position
                         : static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + i);
    }
    av_channel_layout_uninit(&layout);
    return map;
}

} // namespace

MusicPlay::MusicPlay() = default;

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

    {
        std::lock_guard<std::mutex> guard(context_.playLock);
        context_.playFifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, context_.channels,
                                                    PlaybackContext::kQueueFrames));
    }
    if (!context_.playFifo) {
        Release();
        return false;
    }
    decoder_ = std::move(decoder);
    return true;
}

bool MusicPlay::Play() {
    if (!decoder_ || !context_.playFifo || decoderThread_.joinable()) {
        return false;
    }
    framesPlayed_.store(0);
    paused_.store(false);
    streamDone_.store(false);
    context_.playState.store(PlaybackState::Starting);
    decoderThread_ = std::thread([this] { DecodeLoop(); });

    if (!OpenOutput()) {
        CloseOutput();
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

bool MusicPlay::OpenOutput() {
    soundServer_ = SoundServer::Acquire();
    if (!soundServer_->WaitConnected(kServerTimeoutMs)) {
        return false;
    }
    // The desktop's volume control shows the program with its icon; "music" is the standard
    // role of a player of recorded audio.
    const PulseProplist properties = StreamProperties("Playback", "music");
    if (!properties) {
        return false;
    }
    playStream_ = std::make_unique<PulsePlaybackStream>(soundServer_->Context());
    return playStream_->Open(context_.sampleRate, ChannelMapFor(context_.channels), kOutputBufferMs,
                             *properties, OnPlaybackBuffer, OnPlaybackDrained, this,
                             kServerTimeoutMs);
}

void MusicPlay::CloseOutput() {
    playStream_.reset();
    soundServer_.reset();
}

void MusicPlay::Stop() {
    Release();
}

void MusicPlay::Seek(long long milliseconds) {
    if (!decoder_ || context_.sampleRate <= 0) {
        return;
    }
    const long long target = std::max(0LL, milliseconds);
    {
        // What is queued is from before the moment; the decoder drops what it still hands
        // on until it has carried the seek out, and the stream plays silence meanwhile.
        std::lock_guard<std::mutex> guard(context_.playLock);
        seekRequestMs_ = target;
        decodedToEnd_ = false;
        if (context_.playFifo) {
            av_audio_fifo_reset(context_.playFifo.get());
        }
        positionBase_.store(target * context_.sampleRate / 1000);
        framesPlayed_.store(0);
    }
    if (playStream_) {
        playStream_->Flush();
    }
    { std::lock_guard<std::mutex> guard(wakeLock_); }
    wake_.notify_all();
}

void MusicPlay::SetPaused(bool paused) {
    paused_.store(paused);
    if (playStream_) {
        playStream_->SetCorked(paused);
    }
}

long long MusicPlay::PositionMs() const {
    const int rate = context_.sampleRate;
    if (rate <= 0) {
        return 0;
    }
    // What the stream holds is heard later: once it is full, the frames handed to it are
    // ahead of the ear by its length.
    const long long held = static_cast<long long>(kOutputBufferMs) * rate / 1000;
    const long long heard = std::max(0LL, framesPlayed_.load() - held);
    return (positionBase_.load() + heard) * 1000 / rate;
}

bool MusicPlay::DecodedToEnd() {
    std::lock_guard<std::mutex> guard(context_.playLock);
    return decodedToEnd_ && seekRequestMs_ < 0;
}

bool MusicPlay::ServeSeek() {
    long long target = -1;
    {
        std::lock_guard<std::mutex> guard(context_.playLock);
        target = seekRequestMs_;
    }
    if (target < 0) {
        return false;
    }
    decoder_->Seek(target);
    std::lock_guard<std::mutex> guard(context_.playLock);
    if (seekRequestMs_ == target) {
        seekRequestMs_ = -1; // a newer request stays for the next round
    }
    decodedToEnd_ = false;
    return true;
}

void MusicPlay::Release() {
    // No more callbacks: the stream is closed before the decoder is asked to end.
    CloseOutput();
    PlaybackState state = context_.playState.load();
    while (state != PlaybackState::Finished &&
           !context_.playState.compare_exchange_weak(state, PlaybackState::StopRequested)) {
    }
    { std::lock_guard<std::mutex> guard(wakeLock_); }
    wake_.notify_all();
    if (decoderThread_.joinable()) {
        decoderThread_.join();
    }
    decoder_.reset();
    {
        std::lock_guard<std::mutex> guard(context_.playLock);
        context_.playFifo.reset();
        seekRequestMs_ = -1;
        decodedToEnd_ = false;
    }
    positionBase_.store(0);
    paused_.store(false);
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
            if (seekRequestMs_ >= 0) {
                return; // from before a seek: dropped
            }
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
    // After the end of the file the thread waits for a seek, until the stream has played
    // everything or a stop comes.
    while (!StopRequested() && !streamDone_.load()) {
        if (ServeSeek()) {
            continue;
        }
        if (!DecodedToEnd()) {
            if (!decoder_->DecodeNext(sink)) {
                // The decoder and the converter hold back the last samples until told the
                // file ended.
                if (!StopRequested()) {
                    decoder_->Drain(sink);
                }
                std::lock_guard<std::mutex> guard(context_.playLock);
                if (seekRequestMs_ < 0) {
                    decodedToEnd_ = true;
                }
            }
            continue;
        }
        std::unique_lock<std::mutex> wait(wakeLock_);
        wake_.wait_for(wait, kRoomPollPeriod * 10, [this] {
            if (StopRequested() || streamDone_.load()) {
                return true;
            }
            std::lock_guard<std::mutex> guard(context_.playLock);
            return seekRequestMs_ >= 0;
        });
    }
    decoder_->Close();
    context_.playState.store(PlaybackState::Finished);
}

size_t MusicPlay::OnPlaybackBuffer(void* user, int16_t* out, size_t frames, bool& last) {
    auto* self = static_cast<MusicPlay*>(user);
    PlaybackContext& context = self->context_;
    const int wanted = static_cast<int>(std::min<size_t>(frames, PlaybackContext::kQueueFrames));
    int taken = 0;
    {
        std::lock_guard<std::mutex> guard(context.playLock);
        // Once the decoder is done (with no seek waiting), everything it decoded is queued;
        // a decoder that ended early (a stop) counts as done too.
        const bool decoderDone =
            self->seekRequestMs_ < 0 &&
            (self->decodedToEnd_ || context.playState.load() == PlaybackState::Finished);
        const int queued = av_audio_fifo_size(context.playFifo.get());
        void* data = out;
        if (self->seekRequestMs_ >= 0) {
            taken = 0; // silence until the decoder has gone to the new moment
        } else if (decoderDone && queued < wanted) {
            taken = queued > 0 ? av_audio_fifo_read(context.playFifo.get(), &data, queued) : 0;
            last = true;
        } else if (queued >= wanted) {
            taken = av_audio_fifo_read(context.playFifo.get(), &data, wanted);
        }
        taken = std::max(taken, 0);
        self->framesPlayed_.fetch_add(taken, std::memory_order_relaxed);
    }
    if (last) {
        // The tail: the stream plays what was taken and drains.
        return static_cast<size_t>(taken);
    }
    // What the queue could not fill while the decoder still runs is silence.
    const size_t filled = static_cast<size_t>(taken) * static_cast<size_t>(context.channels);
    const size_t all = frames * static_cast<size_t>(context.channels);
    std::memset(out + filled, 0, (all - filled) * sizeof(int16_t));
    return frames;
}

void MusicPlay::OnPlaybackDrained(void* user) {
    // The stream drains once, after the last samples were handed out, and never after a
    // Stop (closing the stream cancels the drain): this is the end of the file, reported once.
    auto* self = static_cast<MusicPlay*>(user);
    // The decoder thread waits no longer for a seek; it ends at once (closing the file), so
    // the player is Finished when the listener hears of the end.
    self->streamDone_.store(true);
    { std::lock_guard<std::mutex> guard(self->wakeLock_); }
    self->wake_.notify_all();
    for (int i = 0; i < 200 && self->context_.playState.load() != PlaybackState::Finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (IPlaybackListener* listener = self->listener_.load()) {
        listener->OnPlaybackDone();
    }
}
