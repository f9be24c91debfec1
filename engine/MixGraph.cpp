#include "engine/MixGraph.h"

namespace {
constexpr const char* kMixDescription = "[in0][in1]amix=inputs=2[out]";
// Both sides led to one loudness: each is heard in the mix as loud as in its own track, so the
// sum is not halved; where both talk at once a limiter with a 5 ms look-ahead keeps the peaks
// under -1.5 dBFS, which holds the true peak (between samples too) under -1 dBTP.
constexpr const char* kLevelledMixDescription =
    "[in0][in1]amix=inputs=2:normalize=0,"
    "alimiter=limit=0.841:attack=5:release=50:level=0:latency=1[out]";
// Each side down-mixed to mono at half of each channel, then the microphone (in1) on the
// left and the system sound (in0) on the right.
constexpr const char* kSplitDescription =
    "[in1]pan=mono|c0=0.5*c0+0.5*c1[mic];"
    "[in0]pan=mono|c0=0.5*c0+0.5*c1[system];"
    "[mic][system]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[out]";
} // namespace

bool MixGraph::BuildMixGraph(int sampleRate, const AVChannelLayout& layout,
                             AVSampleFormat outFormat, int frameSize, bool stereoSplit,
                             bool sidesLevelled) {
    const bool split = stereoSplit && layout.nb_channels == 2;
    const char* description = split           ? kSplitDescription
                              : sidesLevelled ? kLevelledMixDescription
                                              : kMixDescription;
    return graph_.Build(description, 2, sampleRate, layout, outFormat, frameSize);
}

bool MixGraph::Push(AVFrame* in0, AVFrame* in1) {
    const bool a = graph_.Push(0, in0);
    const bool b = graph_.Push(1, in1);
    return a && b;
}
