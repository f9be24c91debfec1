#include "engine/PlaybackDecoder.h"

#include <sys/stat.h>

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {
// Most channels a played file may have: more would only come from a damaged or hostile file,
// and the queue and buffers grow with the count.
constexpr int kMaxChannels = 8;
} // namespace

bool PlaybackDecoder::Open(const std::string& utf8Path) {
    Close();
    // Only regular files: opening a named pipe or a device would wait for a writer forever.
    struct stat info {};
    if (stat(utf8Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, utf8Path.c_str(), nullptr, nullptr) != 0) {
        return false;
    }
    input_.reset(opened);
    if (avformat_find_stream_info(input_.get(), nullptr) < 0) {
        Close();
        return false;
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            streamIndex_ = static_cast<int>(i);
            break;
        }
    }
    if (streamIndex_ < 0) {
        Close();
        return false;
    }
    const AVCodecParameters* parameters = input_->streams[streamIndex_]->codecpar;
    channels_ = parameters->ch_layout.nb_channels;
    sampleRate_ = parameters->sample_rate;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec || channels_ <= 0 || channels_ > kMaxChannels || sampleRate_ <= 0) {
        Close();
        return false;
    }
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), parameters) < 0 ||
        avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
        Close();
        return false;
    }
    av_channel_layout_default(&outLayout_, channels_);
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_) {
        Close();
        return false;
    }
    // Build the converter now from what the decoder announces, so that a file the converter
    // cannot handle is refused here; it is rebuilt should frames come in another format.
    const int announcedRate = decoder_->sample_rate > 0 ? decoder_->sample_rate : sampleRate_;
    if (!PrepareConverter(decoder_->sample_fmt, announcedRate, decoder_->ch_layout)) {
        Close();
        return false;
    }
    return true;
}

void PlaybackDecoder::Close() {
    converter_.reset();
    decoder_.reset();
    input_.reset();
    packet_.reset();
    frame_.reset();
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&converterLayout_);
    streamIndex_ = -1;
    channels_ = 0;
    sampleRate_ = 0;
    converterFormat_ = -1;
    converterRate_ = 0;
    handFrom_ = 0;
    nextFrame_ = 0;
    converted_.clear();
    converted_.shrink_to_fit();
}

bool PlaybackDecoder::PrepareConverter(int format, int sampleRate, const AVChannelLayout& layout) {
    AVChannelLayout inLayout{};
    if (layout.nb_channels > 0 && layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_copy(&inLayout, &layout);
    } else {
        // The default layout for the channel count.
        av_channel_layout_default(&inLayout,
                                  layout.nb_channels > 0 ? layout.nb_channels : channels_);
    }
    if (converter_ && format == converterFormat_ && sampleRate == converterRate_ &&
        av_channel_layout_compare(&inLayout, &converterLayout_) == 0) {
        av_channel_layout_uninit(&inLayout);
        return true;
    }
    SwrContext* made = nullptr;
    const int result =
        swr_alloc_set_opts2(&made, &outLayout_, AV_SAMPLE_FMT_S16, sampleRate_, &inLayout,
                            static_cast<AVSampleFormat>(format), sampleRate, 0, nullptr);
    SwrPtr converter(made);
    if (result < 0 || !converter || swr_init(converter.get()) < 0) {
        av_channel_layout_uninit(&inLayout);
        return false;
    }
    converter_ = std::move(converter);
    converterFormat_ = format;
    converterRate_ = sampleRate;
    av_channel_layout_uninit(&converterLayout_);
    converterLayout_ = inLayout; // takes over what inLayout held
    return true;
}

void PlaybackDecoder::Convert(const uint8_t** input, int inputFrames, const SampleSink& sink,
                              long skipFrames) {
    const int room = swr_get_out_samples(converter_.get(), inputFrames);
    if (room <= 0) {
        return;
    }
    const size_t needed = static_cast<size_t>(room) * static_cast<size_t>(channels_);
    if (converted_.size() < needed) {
        converted_.resize(needed);
    }
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const int frames = swr_convert(converter_.get(), &out, room, input, inputFrames);
    if (frames > skipFrames) {
        sink(converted_.data() + skipFrames * channels_, static_cast<int>(frames - skipFrames));
    }
}

long long PlaybackDecoder::FrameStart(const AVFrame& frame) const {
    const AVStream* stream = input_->streams[streamIndex_];
    long long time = frame.best_effort_timestamp;
    if (time == AV_NOPTS_VALUE) {
        time = frame.pts;
    }
    if (time == AV_NOPTS_VALUE) {
        return nextFrame_;
    }
    if (stream->start_time != AV_NOPTS_VALUE) {
        time -= stream->start_time;
    }
    return av_rescale_q(time, stream->time_base, AVRational{1, sampleRate_});
}

bool PlaybackDecoder::Seek(long long milliseconds) {
    if (!input_ || !decoder_) {
        return false;
    }
    const long long target = std::max(0LL, milliseconds);
    const int64_t timestamp = av_rescale(target, AV_TIME_BASE, 1000);
    // Backward: the position found lies at or before the moment, whose frames are then
    // decoded and dropped up to it.
    if (avformat_seek_file(input_.get(), -1, INT64_MIN, timestamp, timestamp, 0) < 0 &&
        avformat_seek_file(input_.get(), -1, INT64_MIN, 0, 0, 0) < 0) {
        return false;
    }
    avcodec_flush_buffers(decoder_.get());
    // A new converter: the old one may hold samples from before the seek.
    converter_.reset();
    converterFormat_ = -1;
    handFrom_ = av_rescale(target, sampleRate_, 1000);
    nextFrame_ = 0;
    return true;
}

void PlaybackDecoder::ReceiveFrames(const SampleSink& sink) {
    while (avcodec_receive_frame(decoder_.get(), frame_.get()) == 0) {
        const long long start = FrameStart(*frame_);
        nextFrame_ = start + frame_->nb_samples;
        // Only after a seek: from the start every decoded sample is played, whatever times
        // the first frames carry (an MP3's encoder delay).
        const long long skip = handFrom_ > 0 ? std::max(0LL, handFrom_ - start) : 0;
        if (frame_->nb_samples > skip &&
            PrepareConverter(frame_->format, frame_->sample_rate, frame_->ch_layout)) {
            Convert(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples, sink,
                    static_cast<long>(skip));
        }
        av_frame_unref(frame_.get());
    }
}

bool PlaybackDecoder::DecodeNext(const SampleSink& sink) {
    if (!input_ || !decoder_) {
        return false;
    }
    for (;;) {
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            return false;
        }
        const bool ours = packet_->stream_index == streamIndex_;
        if (ours) {
            avcodec_send_packet(decoder_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
        if (ours) {
            ReceiveFrames(sink);
            return true;
        }
    }
}

void PlaybackDecoder::Drain(const SampleSink& sink) {
    if (!decoder_ || !converter_) {
        return;
    }
    avcodec_send_packet(decoder_.get(), nullptr);
    ReceiveFrames(sink);
    // The converter may still hold samples (filter delay when rates differ).
    while (converter_ && swr_get_delay(converter_.get(), sampleRate_) > 0) {
        const int room = 4096;
        const size_t needed = static_cast<size_t>(room) * static_cast<size_t>(channels_);
        if (converted_.size() < needed) {
            converted_.resize(needed);
        }
        auto* out = reinterpret_cast<uint8_t*>(converted_.data());
        const int frames = swr_convert(converter_.get(), &out, room, nullptr, 0);
        if (frames <= 0) {
            break;
        }
        sink(converted_.data(), frames);
    }
}
