#include "engine/SampleFifo.h"

bool SampleFifo::Allocate(int channels, int capacityFrames, int silenceFrames) {
    std::lock_guard<std::mutex> guard(lock_);
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, channels, capacityFrames));
    if (!fifo_) {
        channels_ = 0;
        return false;
    }
    channels_ = channels;
    silenceFrames_ = silenceFrames;
    silence_.assign(static_cast<size_t>(silenceFrames) * channels, 0);
    return true;
}

void SampleFifo::Release() {
    std::lock_guard<std::mutex> guard(lock_);
    fifo_.reset();
    silence_.clear();
    silence_.shrink_to_fit();
    silenceFrames_ = 0;
    channels_ = 0;
}

int SampleFifo::Write(const int16_t* samples, int frames) {
    if (frames <= 0) {
        return 0;
    }
    void* data[1] = {const_cast<int16_t*>(samples)};
    std::lock_guard<std::mutex> guard(lock_);
    if (!fifo_) {
        return 0;
    }
    const int written = av_audio_fifo_write(fifo_.get(), data, frames);
    return written < 0 ? 0 : written;
}

int SampleFifo::WriteSilence(int frames) {
    int written = 0;
    std::lock_guard<std::mutex> guard(lock_);
    if (!fifo_ || silenceFrames_ <= 0) {
        return 0;
    }
    void* data[1] = {silence_.data()};
    while (written < frames) {
        const int step = frames - written < silenceFrames_ ? frames - written : silenceFrames_;
        const int result = av_audio_fifo_write(fifo_.get(), data, step);
        if (result <= 0) {
            break;
        }
        written += result;
    }
    return written;
}

int SampleFifo::Read(int16_t* dest, int frames) {
    if (frames <= 0) {
        return 0;
    }
    void* data[1] = {dest};
    std::lock_guard<std::mutex> guard(lock_);
    if (!fifo_) {
        return 0;
    }
    const int read = av_audio_fifo_read(fifo_.get(), data, frames);
    return read < 0 ? 0 : read;
}

int SampleFifo::Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0;
}
