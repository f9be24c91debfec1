#pragma once
// One output file: the container chosen from the file name, the audio encoder with the
// constraints of the format, the tags and the header; then mixed frames in, packets out; then
// the encoder drained, the trailer written and the file closed.
//
// Every file stays readable when the process dies at any moment: packets are flushed to the
// file as they are written, M4A is written as fragmented MP4 (an empty index up front and a
// fragment every second), and WAV's size fields are brought up to date every second. A
// finished M4A file is rewritten as a standard MP4 with one index (see Mp4Remux.h).
// Thread: one thread at a time (the controlling thread at start, then the worker).
#include "engine/FfmpegPtr.h"
#include "engine/RecordTypes.h"
#include "engine/WavSizeFields.h"

#include <cstdint>
#include <string>

// What the encoder of a file was opened with.
struct EncoderSettings {
    std::string codecName;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    bool fixedQuality = false; // quality mode (Vorbis)
    int globalQuality = 0;
    int compressionLevel = -1;
    int frameSize = 0; // samples per mixed frame
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
};

class OutputFile {
public:
    // Frames per mixed frame for encoders that take any size (PCM).
    static constexpr int kDefaultFrameSize = 1024;

    // A WAV file turns to RF64 once its RIFF size passes `wavRiffLimitBytes` (4 GiB; lower in
    // tests).
    explicit OutputFile(int64_t wavRiffLimitBytes = WavSizeFields::kRiffLimitBytes)
        : wavSizes_(wavRiffLimitBytes) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file at `path` with the encoder and tags of `params` and writes the header.
    // Ok, or OutputFailed with nothing left open and no file left behind.
    StartResult OpenOutput(const std::wstring& path, const RecordParams& params);
    bool IsOpen() const { return format_ != nullptr; }

    // Encodes one mixed frame (encoder's format, at most FrameSize() samples) and writes the
    // packets that come out. The frame's timestamp is set here. False when a write failed.
    bool EncodeFrame(AVFrame* frame);
    // Drains the encoder, writes the trailer and closes the file; an M4A file is then
    // rewritten as a standard MP4 (it stays fragmented when that fails). False when a write
    // failed, now or before (WriteError() tells why); the file keeps what was written.
    bool FinishFile();
    // Closes the file and deletes it (a start that did not go through).
    void Discard();

    // FFmpeg's error code of the first file operation that failed for this file: creating it,
    // writing its header, a write while recording or while finishing it (0: none).
    int WriteError() const { return writeError_; }

    const EncoderSettings& Settings() const { return settings_; }
    int FrameSize() const { return settings_.frameSize; }
    int SampleRate() const { return settings_.sampleRate; }
    AVSampleFormat SampleFormat() const { return settings_.sampleFormat; }
    const AVChannelLayout& ChannelLayout() const;
    const std::string& PathUtf8() const { return pathUtf8_; }

private:
    bool OpenEncoder(const AVCodec* codec, const RecordParams& params);
    void AddTags(const RecordParams& params, bool wav);
    // Writes every packet the encoder has ready; false when a write failed.
    bool WritePackets();
    // Keeps `result` as the file's write error when it is one and the first.
    void NoteWriteResult(int result);
    void Close();

    OutputContextPtr format_;
    CodecContextPtr codec_;
    AVStream* stream_ = nullptr;
    PacketPtr packet_;
    EncoderSettings settings_;
    std::string pathUtf8_;
    int writeError_ = 0;
    int64_t ptsCounter_ = 0; // next frame's timestamp, in samples
    bool wav_ = false;
    bool fragmented_ = false; // MP4 family, written in fragments
    WavSizeFields wavSizes_;
    int64_t samplesAtWavUpdate_ = 0;
};
