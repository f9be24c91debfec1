/*
 * Rewrites the header's size fields in place through the AVIOContext the audio is written to.
 * Begin notes where the data starts and whether rewriting is possible; Update takes the current
 * position as the file's end. It must therefore be called with the position after the last byte
 * written.
 */
#include "engine/WavSizeFields.h"

namespace {
// "RIFF" size "WAVE", then the chunk reserved for "ds64": its header and 28 bytes.
constexpr int64_t kReservedChunk = 12;
constexpr int64_t kReservedBytes = 28;
} // namespace

bool WavSizeFields::Begin(AVIOContext* pb, int blockAlign) {
    active_ = false;
    dataStart_ = avio_tell(pb);
    blockAlign_ = blockAlign > 0 ? blockAlign : 1;
    // The smallest header that passes is 12 + 8 + 28 + 8 = 56 bytes, the last 8 being the data
    // chunk's id and size.
    if (!(pb->seekable & AVIO_SEEKABLE_NORMAL) ||
        dataStart_ < kReservedChunk + 8 + kReservedBytes + 8) {
        return false;
    }
    active_ = true;
    return true;
}

void WavSizeFields::Update(AVIOContext* pb) const {
    if (!active_) {
        return;
    }
    const int64_t end = avio_tell(pb);
    if (end < dataStart_) {
        return;
    }
    const int64_t riffSize = end - 8;
    const int64_t dataSize = end - dataStart_;
    if (riffSize <= riffLimitBytes_) {
        avio_seek(pb, 4, SEEK_SET);
        avio_wl32(pb, static_cast<unsigned>(riffSize));
        avio_seek(pb, dataStart_ - 4, SEEK_SET);
        avio_wl32(pb, static_cast<unsigned>(dataSize));
    } else {
        avio_seek(pb, 0, SEEK_SET);
        avio_write(pb, reinterpret_cast<const unsigned char*>("RF64"), 4);
        avio_wl32(pb, 0xFFFFFFFFU);
        avio_seek(pb, kReservedChunk, SEEK_SET);
        avio_write(pb, reinterpret_cast<const unsigned char*>("ds64"), 4);
        avio_wl32(pb, static_cast<unsigned>(kReservedBytes));
        avio_wl64(pb, static_cast<uint64_t>(riffSize));
        avio_wl64(pb, static_cast<uint64_t>(dataSize));
        avio_wl64(pb, static_cast<uint64_t>(dataSize / blockAlign_)); // sample frames
        avio_wl32(pb, 0);                                             // no size table
        avio_seek(pb, dataStart_ - 4, SEEK_SET);
        avio_wl32(pb, 0xFFFFFFFFU);
    }
    // Without this seek the next audio would be written over the header.
    avio_seek(pb, end, SEEK_SET);
    avio_flush(pb);
}
