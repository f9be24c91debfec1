#include "engine/OutputFile.h"

#include "common/TextHelpers.h"
#include "engine/Mp4Remux.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <strings.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

namespace {

// Seconds between the header updates that keep a WAV file's sizes current.
constexpr int kWavUpdateSeconds = 1;
// Length of one fragment of an M4A file, in microseconds.
constexpr const char* kM4aFragmentMicroseconds = "1000000";
constexpr const char* kOggPageMicroseconds = "250000";

// MPEG Audio Layer II bit rates (kbps) of the low-sample-rate and the full-rate tables.
constexpr std::array<int, 14> kMp2LowRates = {8,  16, 24, 32,  40,  48,  56,
                                              64, 80, 96, 112, 128, 144, 160};
constexpr std::array<int, 14> kMp2FullRates = {32,  48,  56,  64,  80,  96,  112,
                                               128, 160, 192, 224, 256, 320, 384};

bool Contains(const std::array<int, 14>& table, int value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

// The bit rate and sample rate an MPEG Audio Layer II encoder accepts.
void AdjustForMp2(AVCodecContext* codec) {
    codec->bit_rate = std::min<int64_t>(codec->bit_rate, 384000);
    const int k = static_cast<int>(codec->bit_rate / 1000);
    bool low = false;
    if (Contains(kMp2LowRates, k)) {
        low = true;
    } else if (!Contains(kMp2FullRates, k)) {
        const auto next = std::find_if(kMp2FullRates.begin(), kMp2FullRates.end(),
                                       [k](int rate) { return rate >= k; });
        codec->bit_rate = 1000LL * (next == kMp2FullRates.end() ? 384 : *next);
    }
    const int minRate = low ? 0 : 31999;
    const int maxRate = low ? 24000 : 48000;
    if (codec->sample_rate < minRate || codec->sample_rate > maxRate) {
        codec->sample_rate = maxRate;
    }
}

// The sample rate an MPEG-1/2 Audio Layer III encoder runs at for its bit rate.
void AdjustForMp3(AVCodecContext* codec) {
    const int64_t b = codec->bit_rate;
    if (b < 32000) {
        codec->sample_rate = std::min(codec->sample_rate, 8000);
    } else if (b < 64000) {
        codec->sample_rate = std::min(codec->sample_rate, 32000);
    } else if (b > 64000) {
        codec->sample_rate = std::max(codec->sample_rate, 32000);
    }
}

bool IsMp4Family(const AVOutputFormat* format) {
    return av_match_name(format->name, "mp4,ipod,mov,3gp,3g2,psp,ismv,f4v") != 0;
}

} // namespace

OutputFile::~OutputFile() {
    Close();
}

const AVChannelLayout& OutputFile::ChannelLayout() const {
    static const AVChannelLayout kNone{};
    return codec_ ? codec_->ch_layout : kNone;
}

StartResult OutputFile::OpenOutput(const std::wstring& path, const RecordParams& params) {
    Close();
    pathUtf8_ = WideToUtf8(path);
    ptsCounter_ = 0;
    writeError_ = 0;
    samplesAtWavUpdate_ = 0;
    settings_ = EncoderSettings{};

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, pathUtf8_.c_str()) < 0 ||
        raw == nullptr) {
        return StartResult::OutputFailed;
    }
    // The container owns no file yet: release it without closing one.
    std::unique_ptr<AVFormatContext, decltype(&avformat_free_context)> container(
        raw, &avformat_free_context);
    const int opened = avio_open(&container->pb, pathUtf8_.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) {
        writeError_ = opened;
        return StartResult::OutputFailed;
    }
    format_.reset(container.release());
    // Every packet reaches the file at once, so a killed process leaves what it encoded.
    format_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    format_->flush_packets = 1;

    const AVCodec* codec = avcodec_find_encoder(format_->oformat->audio_codec);
    if (codec == nullptr || !OpenEncoder(codec, params)) {
        Discard();
        return StartResult::OutputFailed;
    }
    wav_ = strcasecmp(WideToUtf8(ExtensionOf(path)).c_str(), "wav") == 0;
    AddTags(params, wav_);

    AVDictionary* options = nullptr;
    fragmented_ = IsMp4Family(format_->oformat);
    if (fragmented_) {
        // A fragmented file: an empty index first, then a self-contained fragment every
        // second, so the file opens even when its end was never written.
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
        av_dict_set(&options, "frag_duration", kM4aFragmentMicroseconds, 0);
    } else if (wav_) {
        // Room for 64-bit sizes up front, used once the file passes 4 GiB.
        av_dict_set(&options, "rf64", "auto", 0);
    } else if (strcmp(format_->oformat->name, "ogg") == 0) {
        // Short Ogg pages, so what was encoded reaches the file soon after, not a second later.
        av_dict_set(&options, "page_duration", kOggPageMicroseconds, 0);
    }
    DictionaryPtr optionsOwner(options);
    AVDictionary* remaining = optionsOwner.release();
    const int header = avformat_write_header(format_.get(), &remaining);
    optionsOwner.reset(remaining);
    if (header < 0) {
        Discard();
        return StartResult::OutputFailed;
    }
    avio_flush(format_->pb);
    if (format_->pb->error < 0) {
        // The header did not reach the file (a full disk).
        writeError_ = format_->pb->error;
        Discard();
        return StartResult::OutputFailed;
    }
    if (wav_) {
        wavSizes_.Begin(format_->pb, settings_.channels * 2);
    }
    packet_.reset(av_packet_alloc());
    if (!packet_) {
        Discard();
        return StartResult::OutputFailed;
    }
    return StartResult::Ok;
}

bool OutputFile::OpenEncoder(const AVCodec* codec, const RecordParams& params) {
    stream_ = avformat_new_stream(format_.get(), nullptr);
    if (stream_ == nullptr) {
        return false;
    }
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) {
        return false;
    }
    AVCodecContext* c = codec_.get();
    c->codec_id = codec->id;
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->sample_rate = params.sampleRate;
    c->bit_rate = static_cast<int64_t>(params.bitrateValue) * 1000;

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, params.channels > 0 ? params.channels : 2);
    if (codec->ch_layouts != nullptr) {
        bool listed = false;
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l) {
            listed = listed || av_channel_layout_compare(l, &layout) == 0;
        }
        if (!listed) {
            av_channel_layout_uninit(&layout);
            av_channel_layout_copy(&layout, &codec->ch_layouts[0]);
        }
    }
    const int copied = av_channel_layout_copy(&c->ch_layout, &layout);
    av_channel_layout_uninit(&layout);
    if (copied < 0) {
        return false;
    }
    // A rate the format does not offer (a stale setting or task, or a damaged one) becomes the
    // nearest rate it offers, so the resampler is never asked for an absurd rate.
    c->sample_rate = NearestSampleRate(c->sample_rate, SupportedSampleRates(codec->name));
    const AVCodecID containerCodec = format_->oformat->audio_codec;
    if (containerCodec == AV_CODEC_ID_MP2) {
        AdjustForMp2(c);
    } else if (containerCodec == AV_CODEC_ID_MP3) {
        AdjustForMp3(c);
    }
    if (codec->id == AV_CODEC_ID_VORBIS) {
        // Fixed quality: the encoder's quality level equals bitrateValue.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = params.bitrateValue * FF_QP2LAMBDA;
        c->bit_rate = 0;
    } else if (codec->id == AV_CODEC_ID_FLAC) {
        c->compression_level = 2;
        c->bit_rate = 0;
    }
    c->time_base = AVRational{1, c->sample_rate};
    stream_->time_base = c->time_base;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(c, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream_->codecpar, c) < 0) {
        return false;
    }
    settings_.codecName = codec->name;
    settings_.sampleRate = c->sample_rate;
    settings_.channels = c->ch_layout.nb_channels;
    settings_.bitRate = c->bit_rate;
    settings_.fixedQuality = (c->flags & AV_CODEC_FLAG_QSCALE) != 0;
    settings_.globalQuality = c->global_quality;
    settings_.compressionLevel = c->compression_level;
    settings_.frameSize = c->frame_size > 0 ? c->frame_size : kDefaultFrameSize;
    settings_.sampleFormat = c->sample_fmt;
    return true;
}

void OutputFile::AddTags(const RecordParams& params, bool wav) {
    for (const auto& [key, text] : params.tags) {
        std::string narrowKey;
        std::string narrowText;
        if (wav) {
            // WAV's INFO chunk holds text in the locale's character set.
            if (!WideToOem(key, narrowKey) || !WideToOem(text, narrowText)) {
                narrowKey = WideToUtf8(key);
                narrowText = WideToUtf8(text);
            }
        } else {
            narrowKey = WideToUtf8(key);
            narrowText = WideToUtf8(text);
        }
        av_dict_set(&format_->metadata, narrowKey.c_str(), narrowText.c_str(), 0);
    }
}

bool OutputFile::EncodeFrame(AVFrame* frame) {
    if (!IsOpen() || frame == nullptr) {
        return true;
    }
    frame->pts = ptsCounter_;
    ptsCounter_ += frame->nb_samples;
    avcodec_send_frame(codec_.get(), frame);
    const bool written = WritePackets();
    if (wav_ && ptsCounter_ - samplesAtWavUpdate_ >=
                    static_cast<int64_t>(kWavUpdateSeconds) * settings_.sampleRate) {
        wavSizes_.Update(format_->pb);
        samplesAtWavUpdate_ = ptsCounter_;
    }
    return written;
}

bool OutputFile::WritePackets() {
    bool written = true;
    while (avcodec_receive_packet(codec_.get(), packet_.get()) == 0) {
        packet_->stream_index = stream_->index;
        packet_->pos = -1;
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        const int result = av_interleaved_write_frame(format_.get(), packet_.get());
        if (result < 0) {
            written = false;
            NoteWriteResult(result);
        }
        av_packet_unref(packet_.get());
    }
    return written;
}

void OutputFile::NoteWriteResult(int result) {
    if (result < 0 && writeError_ == 0) {
        writeError_ = result;
    }
}

bool OutputFile::FinishFile() {
    if (!IsOpen()) {
        return true;
    }
    avcodec_send_frame(codec_.get(), nullptr);
    WritePackets();
    NoteWriteResult(av_write_trailer(format_.get()));
    if (wav_) {
        // The header as the periodic updates keep it, also where the muxer's own would differ.
        wavSizes_.Update(format_->pb);
    }
    if (format_->pb) {
        // A write that failed while the trailer or the header went out stays in the context.
        avio_flush(format_->pb);
        NoteWriteResult(format_->pb->error);
    }
    Close();
    if (fragmented_) {
        if (writeError_ != 0) {
            DropIncompleteFragment(pathUtf8_);
        }
        // The finished file gets one index for the players that do not read fragments; if
        // that cannot be done, the fragmented file, readable as it is, stays.
        RemuxToStandardMp4(pathUtf8_);
    }
    return writeError_ == 0;
}

void OutputFile::Discard() {
    const bool created = format_ != nullptr;
    Close();
    if (created) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(pathUtf8_), ignored);
    }
}

void OutputFile::Close() {
    codec_.reset();
    format_.reset();
    packet_.reset();
    stream_ = nullptr;
}
