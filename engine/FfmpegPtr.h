/*
 * Pairs stateless deleters with std::unique_ptr aliases, so an FFmpeg object is released on every
 * path out of its scope, early error returns included. unique_ptr skips the deleter for a null
 * pointer, so each deleter may assume a real object. Where a free function takes the pointer's
 * address, it nulls only the deleter's own parameter.
 */
#pragma once
// Owners of FFmpeg handles: each releases its handle with FFmpeg's own free function.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    // Drops the packet's reference to its data before freeing the packet itself.
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

struct FilterInOutDeleter {
    // Frees the whole linked list from this head, so own only the head, never a later node.
    void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
};
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

struct SwrDeleter {
    void operator()(SwrContext* swr) const { swr_free(&swr); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryDeleter>;

// An output container together with the file its I/O context writes: closes the file, then
// frees the container.
struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const {
        // AVFMT_NOFILE formats do without an opened pb, so there is none to close.
        if (context->oformat != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) {
            // Must come first: avformat_free_context does not close pb, and pb is unreachable
            // afterwards.
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
