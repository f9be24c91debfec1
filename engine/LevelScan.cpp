/*
 * Decodes one audio file with FFmpeg and reduces it to loudness figures per step and one likeness
 * figure for the whole. ScanLevels opens the file, picks an audio stream and pushes its packets
 * through the decoder; AddAnyFrame chooses the sample type, AddFrame scales the samples to full
 * scale 1.0, and LevelSums writes its results straight into the LevelScan that is returned.
 * LevelSums::Finish has to run after the last frame, since the unfinished step and the likeness
 * are missing from the result until then. ok is set last, after the checks for a stop, an unknown
 * format and an empty result.
 */
#include "engine/LevelScan.h"

#include "engine/FfmpegPtr.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

std::string FfmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Sums of one step and of the whole file, fed sample by sample.
class LevelSums {
public:
    LevelSums(LevelScan& scan, long long stepFrames) : scan_(scan), stepFrames_(stepFrames) {}

    // The step sums start again in EndStep, while the whole-file sums run on to Finish, which
    // needs both energies and the cross product.
    void Add(double left, double right) {
        stepLeft_ += left * left;
        stepRight_ += right * right;
        wholeLeft_ += left * left;
        wholeRight_ += right * right;
        wholeCross_ += left * right;
        if (++inStep_ == stepFrames_) {
            EndStep();
        }
    }
    // The last, shorter step and the likeness of the channels.
    void Finish() {
        if (inStep_ > 0) {
            EndStep();
        }
        // Equal channels give 1, opposite phase gives -1. A silent channel would make the division
        // 0/0, so two silent channels count as alike (1.0) and a silent one beside a sounding one
        // as unlike (0.0).
        const double energy = std::sqrt(wholeLeft_ * wholeRight_);
        scan_.channelLikeness =
            energy > 0.0 ? wholeCross_ / energy : (wholeLeft_ == wholeRight_ ? 1.0 : 0.0);
    }

private:
    void EndStep() {
        scan_.meanSquare[0].push_back(static_cast<float>(stepLeft_ / inStep_));
        scan_.meanSquare[1].push_back(static_cast<float>(stepRight_ / inStep_));
        scan_.frames += inStep_;
        stepLeft_ = stepRight_ = 0.0;
        inStep_ = 0;
    }

    LevelScan& scan_;
    const long long stepFrames_;
    long long inStep_ = 0;
    double stepLeft_ = 0.0;
    double stepRight_ = 0.0;
    double wholeLeft_ = 0.0;
    double wholeRight_ = 0.0;
    double wholeCross_ = 0.0;
};

// Feeds the first two channels of `frame` (samples of type T, scaled by `scale` to full
// scale 1.0, `offset` taken off first) to `sums`; one channel counts for both.
template <typename T>
void AddFrame(const AVFrame& frame, bool planar, double scale, double offset, LevelSums& sums) {
    const int channels = frame.ch_layout.nb_channels;
    // With one channel `right` is 0, so both sides read the same samples and come out alike.
    const int right = channels > 1 ? 1 : 0;
    const int samples = frame.nb_samples;
    if (planar) {
        const auto* l = reinterpret_cast<const T*>(frame.extended_data[0]);
        const auto* r = reinterpret_cast<const T*>(frame.extended_data[right]);
        for (int i = 0; i < samples; ++i) {
            sums.Add((static_cast<double>(l[i]) - offset) * scale,
                     (static_cast<double>(r[i]) - offset) * scale);
        }
        return;
    }
    const auto* data = reinterpret_cast<const T*>(frame.extended_data[0]);
    for (int i = 0; i < samples; ++i) {
        // Packed samples are interleaved: with 6 channels, frame 2 starts at index 12.
        const T* at = data + static_cast<long>(i) * channels;
        sums.Add((static_cast<double>(at[0]) - offset) * scale,
                 (static_cast<double>(at[right]) - offset) * scale);
    }
}

// False for a sample format no decoder of ours gives.
bool AddAnyFrame(const AVFrame& frame, LevelSums& sums) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        AddFrame<float>(frame, planar, 1.0, 0.0, sums);
        return true;
    case AV_SAMPLE_FMT_DBL:
        AddFrame<double>(frame, planar, 1.0, 0.0, sums);
        return true;
    case AV_SAMPLE_FMT_S16:
        AddFrame<int16_t>(frame, planar, 1.0 / 32768.0, 0.0, sums);
        return true;
    case AV_SAMPLE_FMT_S32:
        AddFrame<int32_t>(frame, planar, 1.0 / 2147483648.0, 0.0, sums);
        return true;
    case AV_SAMPLE_FMT_U8:
        // Unsigned 8-bit silence lies at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes
        // 127/128.
        AddFrame<uint8_t>(frame, planar, 1.0 / 128.0, 128.0, sums);
        return true;
    default:
        return false;
    }
}

} // namespace

LevelScan ScanLevels(const std::string& utf8Path, int stepMs, const std::atomic<bool>* stop) {
    LevelScan scan;
    // Only regular files: a named pipe or a device would wait for a writer forever.
    struct stat info {};
    if (stat(utf8Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        scan.error = "not a readable file";
        return scan;
    }
    AVFormatContext* opened = nullptr;
    int result = avformat_open_input(&opened, utf8Path.c_str(), nullptr, nullptr);
    if (result != 0) {
        scan.error = FfmpegError(result);
        return scan;
    }
    InputPtr input(opened);
    result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0) {
        scan.error = FfmpegError(result);
        return scan;
    }
    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || codec == nullptr) {
        scan.error = "no audio stream";
        return scan;
    }
    const AVCodecParameters* parameters = input->streams[streamIndex]->codecpar;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0 || decoder->sample_rate <= 0) {
        scan.error = "the audio cannot be decoded";
        return scan;
    }
    // Other streams (cover pictures) are not even read.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex) {
            input->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    scan.sampleRate = decoder->sample_rate;
    scan.channels = decoder->ch_layout.nb_channels;
    // At 44100 Hz a step of 100 ms is 4410 frames. The product is taken in long long so that it
    // does not overflow int, and the floor of 1 keeps a very short step from becoming 0, a count
    // inStep_ would never meet.
    const long long stepFrames =
        std::max(1LL, static_cast<long long>(scan.sampleRate) * stepMs / 1000);
    LevelSums sums(scan, stepFrames);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        scan.error = "out of memory";
        return scan;
    }
    bool formatKnown = true;
    // Takes out the frames the decoder has ready, until it asks for more input, ends or fails.
    // Emptying it after each packet leaves it able to accept the next one.
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            if (frame->nb_samples > 0 && frame->ch_layout.nb_channels > 0) {
                // AddAnyFrame stands first so that it runs even after an earlier frame failed; one
                // unknown format keeps the flag false to the end.
                formatKnown = AddAnyFrame(*frame, sums) && formatKnown;
            }
            av_frame_unref(frame.get());
        }
    };
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    while (!stopped() && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == streamIndex) {
            avcodec_send_packet(decoder.get(), packet.get()); // a damaged packet is skipped
            receive();
        }
        av_packet_unref(packet.get());
    }
    // A null packet starts draining: frames the decoder still holds come out now, otherwise the
    // end of the sound could be lost.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    sums.Finish();
    // The loop ends the same way for a stop and for the end of the file, so the flag is asked
    // again; the partial levels stay in `scan`, with ok false.
    if (stopped()) {
        scan.error = "stopped";
        return scan;
    }
    if (!formatKnown) {
        scan.error = "unknown sample format";
        return scan;
    }
    if (scan.frames == 0) {
        scan.error = "no audio decoded";
        return scan;
    }
    scan.ok = true;
    return scan;
}
