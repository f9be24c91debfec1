/*
 * Opens an audio file with FFmpeg, reports its format, stream facts and tags, and on request
 * decodes it whole into interleaved float samples. DecodeAudioFile picks one audio stream, feeds
 * its packets to the decoder, and a shared drain step converts the frames that come out. The
 * result is marked ok only at a successful end; an early return carries an error text and whatever
 * had been filled in by then. The FFmpeg objects sit in unique_ptrs, so each of those returns
 * frees them.
 */
#include "tests/support/AudioDecode.h"

#include <algorithm>
#include <cctype>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace testsupport {
namespace {

// FFmpeg's free functions take the address of a pointer and set it to null; the by-value parameter
// of these deleters gives them one to clear.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

std::string ErrorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

void CopyTags(const AVDictionary* dict, std::map<std::string, std::string>& out) {
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one found
    // continues after it.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        std::string key = e->key;
        // Containers differ in the case of their tag names; in upper case, title and TITLE are one
        // key. The unsigned char matters because toupper is undefined for negative values.
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // emplace keeps a value already there, so the first of two equal keys wins.
        out.emplace(key, e->value);
    }
}

} // namespace

DecodedAudio DecodeAudioFile(const std::string& path, bool decodeSamples) {
    DecodedAudio result;
    AVFormatContext* raw = nullptr;
    int err = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (err < 0) {
        result.error = "open: " + ErrorText(err);
        return result;
    }
    // Owned only from here: when avformat_open_input fails it has already freed the context.
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if ((err = avformat_find_stream_info(input.get(), nullptr)) < 0) {
        result.error = "stream info: " + ErrorText(err);
        return result;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) {
        result.error = "no audio stream";
        return result;
    }
    AVStream* stream = input->streams[index];
    result.formatName = input->iformat->name;
    result.encoderCodecName = avcodec_get_name(stream->codecpar->codec_id);
    result.codecName = decoder->name;
    result.sampleRate = stream->codecpar->sample_rate;
    result.channels = stream->codecpar->ch_layout.nb_channels;
    result.bitRate = stream->codecpar->bit_rate;
    result.bitsPerRawSample = stream->codecpar->bits_per_raw_sample;
    if (input->duration != AV_NOPTS_VALUE) {
        // The duration counts in units of 1 / AV_TIME_BASE, a microsecond: 1500000 gives 1.5
        // seconds. An unknown duration leaves the field as it was.
        result.containerSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    // The container's tags go first, so they win over the stream's where both have a key.
    CopyTags(input->metadata, result.tags);
    CopyTags(stream->metadata, result.tags);

    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), stream->codecpar);
    if ((err = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
        result.error = "decoder: " + ErrorText(err);
        return result;
    }
    // Read from the opened decoder, since opening is what settles the sample format it puts out.
    result.sampleFormat = av_get_sample_fmt_name(codec->sample_fmt);
    if (!decodeSamples) {
        result.ok = true;
        return result;
    }

    std::unique_ptr<SwrContext, SwrFree> swr;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::vector<float> chunk;

    // Takes every frame the decoder has ready. EAGAIN (it wants another packet) and EOF (it is
    // fully flushed) are both normal ends; only other errors give false.
    auto drain = [&]() -> bool {
        while (true) {
            const int r = avcodec_receive_frame(codec.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                result.error = "decode: " + ErrorText(r);
                return false;
            }
            // Set up at the first frame, which tells the real layout, rate and format. Layout and
            // rate stay the same on both sides, so only the sample format changes.
            if (!swr) {
                SwrContext* s = nullptr;
                AVChannelLayout outLayout;
                av_channel_layout_copy(&outLayout, &frame->ch_layout);
                if (swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                        &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr) < 0 ||
                    swr_init(s) < 0) {
                    swr_free(&s);
                    av_channel_layout_uninit(&outLayout);
                    result.error = "resampler";
                    return false;
                }
                av_channel_layout_uninit(&outLayout);
                swr.reset(s);
                // The decoded frame's values replace those the container declared.
                result.channels = frame->ch_layout.nb_channels;
                result.sampleRate = frame->sample_rate;
            }
            // Room for all channels interleaved: 1152 samples in stereo need 2304 floats.
            chunk.resize(static_cast<size_t>(frame->nb_samples) * result.channels);
            auto* out = reinterpret_cast<uint8_t*>(chunk.data());
            const int got =
                swr_convert(swr.get(), &out, frame->nb_samples,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (got > 0) {
                // swr_convert counts samples per channel, so the number of floats is that times
                // the channels.
                result.samples.insert(result.samples.end(), chunk.begin(),
                                      chunk.begin() + static_cast<long>(got) * result.channels);
            }
            av_frame_unref(frame.get());
        }
    };

    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // The decoder was drained after the packet before, so it has room for this one.
            avcodec_send_packet(codec.get(), packet.get());
            if (!drain()) {
                return result;
            }
        }
        // Done for packets of other streams too, as the same packet object is filled again by the
        // next read.
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, so it hands out frames it was
    // holding back; without it the last of the sound could be lost.
    avcodec_send_packet(codec.get(), nullptr);
    if (!drain()) {
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace testsupport
