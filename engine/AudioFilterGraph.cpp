/*
 * Joins signed 16-bit sources to one sink through a libavfilter description and moves audio
 * through the result. Build assembles everything in locals and stores it in the members only once
 * each step has succeeded, so a failed Build leaves the object empty. Frames then go in through
 * Push or PushCopy and come out through Pull, and PushEnd closes the input so that Pull can drain
 * the rest. The graph owns the source and sink contexts, and the members merely point into it.
 */
#include "engine/AudioFilterGraph.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

bool AudioFilterGraph::Build(const char* description, int inputCount, int sampleRate,
                             const AVChannelLayout& layout, AVSampleFormat outFormat,
                             int frameSize) {
    Release();
    // The upper bound protects the fixed arrays of kMaxInputs entries, which are indexed by input
    // number below.
    if (inputCount < 1 || inputCount > kMaxInputs) {
        return false;
    }
    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (abuffer == nullptr || abuffersink == nullptr || !graph) {
        return false;
    }
    // These audio filters do not work in slices: no pool of threads per graph (by default
    // each graph starts one thread per core, which a recording keeps idle for its whole life).
    graph->nb_threads = 1;
    char layoutName[128] = {};
    if (av_channel_layout_describe(&layout, layoutName, sizeof layoutName) < 0) {
        return false;
    }
    char args[512];
    // The time base is one sample, so a frame's pts counts samples: at 48000 Hz stereo this gives
    // "time_base=1/48000:sample_rate=48000:sample_fmt=s16:channel_layout=stereo", and pts 48000 is
    // one second.
    std::snprintf(args, sizeof args,
                  "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", sampleRate,
                  sampleRate, av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), layoutName);
    std::array<AVFilterContext*, kMaxInputs> sources{};
    AVFilterContext* sink = nullptr;
    // The graph's open outputs: the sources, in order.
    FilterInOutPtr outputs;
    // Each entry is put at the head of the list, so counting down leaves in0 first: with two
    // inputs, in1 goes in, then in0 in front of it.
    for (int i = inputCount - 1; i >= 0; --i) {
        const std::string name = "in" + std::to_string(i);
        FilterInOutPtr entry(avfilter_inout_alloc());
        if (!entry || avfilter_graph_create_filter(&sources[i], abuffer, name.c_str(), args,
                                                   nullptr, graph.get()) < 0) {
            return false;
        }
        entry->name = av_strdup(name.c_str());
        entry->filter_ctx = sources[i];
        entry->pad_idx = 0;
        entry->next = outputs.release();
        outputs = std::move(entry);
    }
    if (avfilter_graph_create_filter(&sink, abuffersink, "out", nullptr, nullptr, graph.get()) <
        0) {
        return false;
    }
    // The sink gives what the encoder takes; the graph converts to it.
    const int formats[1] = {outFormat};
    const int rates[1] = {sampleRate};
    if (av_opt_set_bin(sink, "sample_fmts", reinterpret_cast<const uint8_t*>(formats),
                       sizeof formats, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set(sink, "ch_layouts", layoutName, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set_bin(sink, "sample_rates", reinterpret_cast<const uint8_t*>(rates), sizeof rates,
                       AV_OPT_SEARCH_CHILDREN) < 0) {
        return false;
    }
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!inputs) {
        return false;
    }
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;

    // The parser takes raw list heads and rewrites them to whatever stays unlinked, so ownership
    // is let go here and taken back after the call, on failure too.
    AVFilterInOut* inputList = inputs.release();
    AVFilterInOut* outputList = outputs.release();
    const int parsed =
        avfilter_graph_parse_ptr(graph.get(), description, &inputList, &outputList, nullptr);
    inputs.reset(inputList);
    outputs.reset(outputList);
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) {
        return false;
    }
    // Frames come out in the encoder's frame size.
    av_buffersink_set_frame_size(sink, static_cast<unsigned>(frameSize));
    graph_ = std::move(graph);
    sources_ = sources;
    inputCount_ = inputCount;
    sink_ = sink;
    return true;
}

bool AudioFilterGraph::Push(int input, AVFrame* frame) {
    // Checked against inputCount_, not kMaxInputs: in a graph with one source, sources_[1] is
    // null.
    if (!graph_ || input < 0 || input >= inputCount_) {
        return false;
    }
    return av_buffersrc_add_frame(sources_[input], frame) >= 0;
}

bool AudioFilterGraph::PushCopy(int input, const AVFrame* frame) {
    if (!graph_ || input < 0 || input >= inputCount_) {
        return false;
    }
    return av_buffersrc_write_frame(sources_[input], frame) >= 0;
}

bool AudioFilterGraph::PushEnd() {
    if (!graph_) {
        return false;
    }
    bool ended = true;
    for (int i = 0; i < inputCount_; ++i) {
        // The call stands before "&& ended" so that a failure on one source does not keep the next
        // from being ended.
        ended = av_buffersrc_add_frame(sources_[i], nullptr) >= 0 && ended;
    }
    return ended;
}

int AudioFilterGraph::Pull(AVFrame* out) {
    if (!graph_) {
        return 0;
    }
    const int result = av_buffersink_get_frame(sink_, out);
    // Needing more input and having reached the end both give 0, so after PushEnd a caller pulls
    // until 0.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return 0;
    }
    return result < 0 ? result : 1;
}

void AudioFilterGraph::Release() {
    // Freeing the graph frees its filters, so the pointers to them are cleared along with it.
    graph_.reset();
    sources_ = {};
    inputCount_ = 0;
    sink_ = nullptr;
}
