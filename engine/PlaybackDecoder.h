#pragma once
// Reads one audio file with FFmpeg and turns its first audio stream into signed 16-bit
// interleaved samples at the stream's own rate and channel count (no resampling to a
// device rate). At the end of the file the decoder and the converter are drained, so the
// last samples come out too.
// Thread: Open on the controlling thread, then used by the player's decoder thread only.
#include "engine/FfmpegPtr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PlaybackDecoder {
public:
    // Receives `frames` converted frames (interleaved, Channels() channels).
    using SampleSink = std::function<void(const int16_t* samples, int frames)>;

    PlaybackDecoder() = default;
    PlaybackDecoder(const PlaybackDecoder&) = delete;
    PlaybackDecoder& operator=(const PlaybackDecoder&) = delete;

    // Opens the file (UTF-8 path), finds its first audio stream, opens the decoder and the
    // converter. False when any step fails (everything is released), when the path names no
    // regular file, or when the stream has more than 8 channels.
    bool Open(const std::string& utf8Path);
    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }

    // Reads the next packet of the stream and hands what it decodes to `sink`. False at the
    // end of the file or on a read error. Errors of single packets are skipped.
    bool DecodeNext(const SampleSink& sink);
    // Sends the end of the stream and hands every held-back sample to `sink`.
    void Drain(const SampleSink& sink);
    // Goes to `milliseconds` from the start of the stream: the next samples handed out are
    // those from that moment on, to the sample (what decodes before it is dropped). Also
    // after Drain. False when the file cannot be positioned at all.
    bool Seek(long long milliseconds);
    void Close();

private:
    struct InputDeleter {
        void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
    };
    // Receives every frame the decoder has ready and converts it.
    void ReceiveFrames(const SampleSink& sink);
    // (Re)builds the converter for input of this format; false when it cannot.
    bool PrepareConverter(int format, int sampleRate, const AVChannelLayout& layout);
    // Converts and hands on the frames of `input` after its first `skipFrames`.
    void Convert(const uint8_t** input, int inputFrames, const SampleSink& sink, long skipFrames);
    // Where the decoded frame starts, in frames of the stream's rate from its start; the
    // frame after the last one when the frame carries no time.
    long long FrameStart(const AVFrame& frame) const;

    std::unique_ptr<AVFormatContext, InputDeleter> input_;
    CodecContextPtr decoder_;
    SwrPtr converter_;
    PacketPtr packet_;
    FramePtr frame_;
    int streamIndex_ = -1;
    int channels_ = 0;
    int sampleRate_ = 0;
    AVChannelLayout outLayout_{};
    // The format the converter was built for.
    int converterFormat_ = -1;
    int converterRate_ = 0;
    AVChannelLayout converterLayout_{};
    std::vector<int16_t> converted_;
    // After a seek: the first frame (of the stream's rate) to hand out; what lies before it
    // is dropped. 0 otherwise.
    long long handFrom_ = 0;
    // Where the next decoded frame starts when it carries no time of its own.
    long long nextFrame_ = 0;
};
