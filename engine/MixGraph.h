#pragma once
// The two-input mixer: two signed 16-bit sources at the encoder's rate and layout, one sink
// that gives frames of the encoder's sample format, rate and layout, cut to the encoder's
// frame size. Input "in0" is the system sound (or the microphone recorded alone), "in1" the
// microphone when both are recorded. Normally "[in0][in1]amix=inputs=2[out]", which weighs
// each input by one half. Split into two channels, each input is down-mixed to mono and the
// microphone goes left, the system sound right. When both sides were led to one loudness, the
// inputs are summed at full weight (each side sounds in the mix as in its track) and a limiter
// keeps the sum's peaks down where both talk at once. Lives for a whole recording, across split
// files. Thread: built by the controlling thread, then used by the worker only.
#include "engine/AudioFilterGraph.h"

class MixGraph {
public:
    MixGraph() = default;
    MixGraph(const MixGraph&) = delete;
    MixGraph& operator=(const MixGraph&) = delete;

    // `stereoSplit` needs a two-channel layout. `sidesLevelled`: both sides were led to one
    // loudness (the full-weight mix with its limiter).
    bool BuildMixGraph(int sampleRate, const AVChannelLayout& layout, AVSampleFormat outFormat,
                       int frameSize, bool stereoSplit = false, bool sidesLevelled = false);
    bool IsBuilt() const { return graph_.IsBuilt(); }
    // Hands one frame to each input (the graph takes over their buffers; the frames are left
    // blank for reuse). Both frames must hold the same number of samples.
    bool Push(AVFrame* in0, AVFrame* in1);
    // Ends both inputs, so the graph gives out what it still holds.
    bool PushEnd() { return graph_.PushEnd(); }
    // Takes one mixed frame into `out`: 1 when a frame came, 0 when none is ready, < 0 on error.
    int Pull(AVFrame* out) { return graph_.Pull(out); }
    void Release() { graph_.Release(); }

private:
    AudioFilterGraph graph_;
};
