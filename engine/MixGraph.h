#pragma once
// The two-input mixer "[in0][in1]amix=inputs=2[out]": two signed 16-bit sources at the
// encoder's rate and layout, one sink that gives frames of the encoder's sample format,
// rate and layout, cut to the encoder's frame size. Lives for a whole recording, across
// split files. Thread: built by the controlling thread, then used by the worker only.
#include "engine/FfmpegPtr.h"

class MixGraph {
public:
    MixGraph() = default;
    MixGraph(const MixGraph&) = delete;
    MixGraph& operator=(const MixGraph&) = delete;

    bool BuildMixGraph(int sampleRate, const AVChannelLayout& layout, AVSampleFormat outFormat,
                       int frameSize);
    bool IsBuilt() const { return graph_ != nullptr; }
    // Hands one frame to each input (the graph takes over their buffers; the frames are left
    // blank for reuse). Both frames must hold the same number of samples.
    bool Push(AVFrame* in0, AVFrame* in1);
    // Ends both inputs, so the graph gives out what it still holds.
    bool PushEnd();
    // Takes one mixed frame into `out`: 1 when a frame came, 0 when none is ready, < 0 on error.
    int Pull(AVFrame* out);
    void Release();

private:
    FilterGraphPtr graph_;
    AVFilterContext* srcIn0_ = nullptr;
    AVFilterContext* srcIn1_ = nullptr;
    AVFilterContext* sinkOut_ = nullptr;
};
