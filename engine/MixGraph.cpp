#include "engine/MixGraph.h"

#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace {
constexpr const char* kMixDescription = "[in0][in1]amix=inputs=2[out]";
}

bool MixGraph::BuildMixGraph(int sampleRate, const AVChannelLayout& layout,
                             AVSampleFormat outFormat, int frameSize) {
    Release();
    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr outputIn1(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (abuffer == nullptr || abuffersink == nullptr || !outputs || !outputIn1 || !inputs ||
        !graph) {
        return false;
    }
    char layoutName[128] = {};
    if (av_channel_layout_describe(&layout, layoutName, sizeof layoutName) < 0) {
        return false;
    }
    char args[512];
    std::snprintf(args, sizeof args,
                  "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", sampleRate,
                  sampleRate, av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), layoutName);
    AVFilterContext* in0 = nullptr;
    AVFilterContext* in1 = nullptr;
    AVFilterContext* out = nullptr;
    if (avfilter_graph_create_filter(&in0, abuffer, "in0", args, nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&in1, abuffer, "in1", args, nullptr, graph.get()) < 0 ||
        avfilter_graph_create_filter(&out, abuffersink, "out", nullptr, nullptr, graph.get()) < 0) {
        return false;
    }
    // The sink gives what the encoder takes; the graph converts the mix to it.
    const int formats[1] = {outFormat};
    const int rates[1] = {sampleRate};
    if (av_opt_set_bin(out, "sample_fmts", reinterpret_cast<const uint8_t*>(formats),
                       sizeof formats, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set(out, "ch_layouts", layoutName, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set_bin(out, "sample_rates", reinterpret_cast<const uint8_t*>(rates), sizeof rates,
                       AV_OPT_SEARCH_CHILDREN) < 0) {
        return false;
    }
    outputs->name = av_strdup("in0");
    outputs->filter_ctx = in0;
    outputs->pad_idx = 0;
    outputIn1->name = av_strdup("in1");
    outputIn1->filter_ctx = in1;
    outputIn1->pad_idx = 0;
    outputs->next = outputIn1.release();
    inputs->name = av_strdup("out");
    inputs->filter_ctx = out;
    inputs->pad_idx = 0;
    inputs->next = nullptr;

    AVFilterInOut* inputList = inputs.release();
    AVFilterInOut* outputList = outputs.release();
    const int parsed =
        avfilter_graph_parse_ptr(graph.get(), kMixDescription, &inputList, &outputList, nullptr);
    inputs.reset(inputList);
    outputs.reset(outputList);
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
        return false;
    }
    // Mixed frames come out in the encoder's frame size.
    av_buffersink_set_frame_size(out, static_cast<unsigned>(frameSize));
    graph_ = std::move(graph);
    srcIn0_ = in0;
    srcIn1_ = in1;
    sinkOut_ = out;
    return true;
}

bool MixGraph::Push(AVFrame* in0, AVFrame* in1) {
    if (!graph_) {
        return false;
    }
    const int a = av_buffersrc_add_frame(srcIn0_, in0);
    const int b = av_buffersrc_add_frame(srcIn1_, in1);
    return a >= 0 && b >= 0;
}

bool MixGraph::PushEnd() {
    if (!graph_) {
        return false;
    }
    const int a = av_buffersrc_add_frame(srcIn0_, nullptr);
    const int b = av_buffersrc_add_frame(srcIn1_, nullptr);
    return a >= 0 && b >= 0;
}

int MixGraph::Pull(AVFrame* out) {
    if (!graph_) {
        return 0;
    }
    const int result = av_buffersink_get_frame(sinkOut_, out);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return 0;
    }
    return result < 0 ? result : 1;
}

void MixGraph::Release() {
    graph_.reset();
    srcIn0_ = nullptr;
    srcIn1_ = nullptr;
    sinkOut_ = nullptr;
}
