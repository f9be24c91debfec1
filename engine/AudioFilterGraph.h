#pragma once
// An FFmpeg filter graph between signed 16-bit sources and one sink that gives frames of the
// encoder's sample format, rate and layout, cut to the encoder's frame size. The sources are
// "abuffer" filters named in0, in1, ... at the encoder's rate and layout; the sink is "out";
// `description` joins them ("[in0][in1]amix=inputs=2[out]", "[in0]anull[out]").
// Thread: built by the controlling thread, then used by the worker only.
#include "engine/FfmpegPtr.h"

#include <array>

class AudioFilterGraph {
public:
    static constexpr int kMaxInputs = 2;

    AudioFilterGraph() = default;
    AudioFilterGraph(const AudioFilterGraph&) = delete;
    AudioFilterGraph& operator=(const AudioFilterGraph&) = delete;

    bool Build(const char* description, int inputCount, int sampleRate,
               const AVChannelLayout& layout, AVSampleFormat outFormat, int frameSize);
    bool IsBuilt() const { return graph_ != nullptr; }
    // Hands `frame` to source `input`: the graph takes over its buffers and leaves it blank.
    bool Push(int input, AVFrame* frame);
    // Hands `frame` to source `input` as a new reference: the frame stays as it was.
    bool PushCopy(int input, const AVFrame* frame);
    // Ends every source, so the graph gives out what it still holds.
    bool PushEnd();
    // Takes one frame into `out`: 1 when a frame came, 0 when none is ready, < 0 on error.
    int Pull(AVFrame* out);
    void Release();

private:
    FilterGraphPtr graph_;
    std::array<AVFilterContext*, kMaxInputs> sources_{};
    int inputCount_ = 0;
    AVFilterContext* sink_ = nullptr;
};
