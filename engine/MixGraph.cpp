#include "engine/MixGraph.h"

namespace {
constexpr const char* kMixDescription = "[in0][in1]amix=inputs=2[out]";
// Each side down-mixed to mono at half of each channel, then the microphone (in1) on the
// left and the system sound (in0) on the right.
constexpr const char* kSplitDescription =
    "[in1]pan=mono|c0=0.5*c0+0.5*c1[mic];"
    "[in0]pan=mono|c0=0.5*c0+0.5*c1[system];"
    "[mic][system]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[out]";
} // namespace

bool MixGraph::BuildMixGraph(int sampleRate, const AVChannelLayout& layout,
                             AVSampleFormat outFormat, int frameSize, bool stereoSplit) {
    const bool split = stereoSplit && layout.nb_channels == 2;
    return graph_.Build(split ? kSplitDescription : kMixDescription, 2, sampleRate, layout,
                        outFormat, frameSize);
}

bool MixGraph::Push(AVFrame* in0, AVFrame* in1) {
    const bool a = graph_.Push(0, in0);
    const bool b = graph_.Push(1, in1);
    return a && b;
}
