/*
 * Rewrites a media file through a hidden copy beside it, and tidies up after writes that broke
 * off. RemuxInPlace opens the original, reserves a TemporarySibling, sets up the output, lets the
 * caller adjust it, then writes header, packets and trailer, closes, syncs and renames; on an
 * early return the sibling's destructor unlinks the copy. IsRemuxTemporaryName recognises the
 * names TemporarySibling builds, so the two must change together; RemoveStaleRemuxFiles relies on
 * it to choose what to delete. DropIncompleteFragment stands apart: it truncates the given file
 * itself, walking raw MP4 boxes without FFmpeg.
 */
#include "engine/Mp4Remux.h"

#include "engine/FfmpegPtr.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Between the original's name and the random letters of a temporary file.
constexpr char kTemporaryMarker[] = ".sonaverk-remux.";
constexpr size_t kRandomLetters = 6; // as mkstemps puts them

// The cast matters because std::isalnum is undefined for a negative char, and the limit of 128
// shuts out letters that a locale adds.
bool IsAsciiAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 128;
}

struct InputContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;

// A uniquely named, hidden file beside the original; removed on destruction unless kept.
class TemporarySibling {
public:
    explicit TemporarySibling(const std::string& pathUtf8) {
        const size_t slash = pathUtf8.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : pathUtf8.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? pathUtf8 : pathUtf8.substr(slash + 1);
        // The same extension, which the muxer checks.
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        std::string pattern = folder + "." + name + kTemporaryMarker + "XXXXXX" + extension;
        // mkstemps fills in the six X before the extension and creates the file at once, which
        // reserves the name; FFmpeg opens it again by path. On failure path_ stays empty and
        // Created() is false.
        const int fd = mkstemps(pattern.data(), static_cast<int>(extension.size()));
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~TemporarySibling() {
        if (!path_.empty() && !kept_) {
            unlink(path_.c_str());
        }
    }
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    bool Created() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

InputContextPtr OpenInput(const std::string& pathUtf8) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, pathUtf8.c_str(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    InputContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return nullptr;
    }
    return input;
}

// The output container of the original's kind (chosen from its name), writing to `tempUtf8`,
// with the input's streams and tags.
// `outputIndexOf` gets, for each input stream, its stream in the output (-1: not copied).
OutputContextPtr OpenOutput(const AVFormatContext* input, const std::string& pathUtf8,
                            const std::string& tempUtf8, std::vector<int>& outputIndexOf) {
    outputIndexOf.assign(input->nb_streams, -1);
    const AVOutputFormat* format = av_guess_format(nullptr, pathUtf8.c_str(), nullptr);
    AVFormatContext* raw = nullptr;
    if (format == nullptr ||
        avformat_alloc_output_context2(&raw, format, nullptr, tempUtf8.c_str()) < 0 ||
        raw == nullptr) {
        return nullptr;
    }
    // Until avio_open succeeds there is no file to close, so freeing the container is enough for
    // the early returns; ownership passes to OutputContextPtr once pb is open.
    std::unique_ptr<AVFormatContext, decltype(&avformat_free_context)> container(
        raw, &avformat_free_context);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* in = input->streams[i];
        if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            // A chapter track or a picture: the new file gets its own chapters, if any.
            continue;
        }
        AVStream* out = avformat_new_stream(container.get(), nullptr);
        if (out == nullptr || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            return nullptr;
        }
        // Output indices close up over skipped streams: a picture at 0 and audio at 1 give {-1,
        // 0}.
        outputIndexOf[i] = out->index;
        // Tag 0 lets the muxer choose its own; one carried over from the input could be refused.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        if (av_dict_copy(&out->metadata, in->metadata, 0) < 0) {
            return nullptr;
        }
    }
    if (av_dict_copy(&container->metadata, input->metadata, 0) < 0 ||
        avio_open(&container->pb, tempUtf8.c_str(), AVIO_FLAG_WRITE) < 0) {
        return nullptr;
    }
    return OutputContextPtr(container.release());
}

bool CopyPackets(AVFormatContext* input, AVFormatContext* output,
                 const std::vector<int>& outputIndexOf) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return false;
    }
    for (;;) {
        const int read = av_read_frame(input, packet.get());
        // Only a clean end of file counts as success; a read error must not let a shortened copy
        // replace the original.
        if (read == AVERROR_EOF) {
            return true;
        }
        if (read < 0) {
            return false;
        }
        const int index = packet->stream_index;
        // The size check covers a stream that turned up after outputIndexOf was filled; its
        // packets are dropped like those of skipped streams.
        if (index < 0 || static_cast<size_t>(index) >= outputIndexOf.size() ||
            outputIndexOf[index] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVStream* out = output->streams[outputIndexOf[index]];
        // The muxer may change the output's time base while writing the header, so it is read
        // here: 48000 ticks of 1/48000 become 1000 ticks of 1/1000.
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, out->time_base);
        packet->stream_index = out->index;
        packet->pos = -1;
        const int written = av_interleaved_write_frame(output, packet.get());
        av_packet_unref(packet.get());
        if (written < 0) {
            return false;
        }
    }
}

// Flushes and closes the output's file; false when any write to it failed.
bool CloseOutput(OutputContextPtr& output) {
    AVIOContext* pb = output->pb;
    avio_flush(pb);
    // avio_flush returns nothing; a failed write stays recorded in pb->error, which has to be read
    // before avio_closep frees pb.
    const bool clean = pb->error == 0;
    const bool closed = avio_closep(&output->pb) >= 0;
    output.reset();
    return clean && closed;
}

// Gives the file the original's permission bits and puts its bytes on the disk.
bool SyncLikeOriginal(const std::string& tempUtf8, const std::string& pathUtf8) {
    const int fd = open(tempUtf8.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat original {};
    // mkstemps creates files with mode 0600, so without fchmod a recording open to a group or to
    // others would lose that access.
    bool ok = stat(pathUtf8.c_str(), &original) == 0 && fchmod(fd, original.st_mode & 07777) == 0;
    // The call stands before `&& ok` so that the sync, like the close below, runs even after a
    // failure.
    ok = fsync(fd) == 0 && ok;
    return close(fd) == 0 && ok;
}

} // namespace

bool RemuxInPlace(
    const std::string& pathUtf8,
    const std::function<bool(const AVFormatContext& input, AVFormatContext& output)>& adjust,
    std::string* failure) {
    const auto fail = [failure](const char* why) {
        if (failure != nullptr) {
            *failure = why;
        }
        return false;
    };
    InputContextPtr input = OpenInput(pathUtf8);
    if (!input) {
        return fail("the file cannot be read as audio");
    }
    // Declared before `output`, so on an early return the output is destroyed first and the file
    // is unlinked afterwards.
    TemporarySibling temp(pathUtf8);
    if (!temp.Created()) {
        return fail("no temporary file can be created beside it");
    }
    std::vector<int> outputIndexOf;
    OutputContextPtr output = OpenOutput(input.get(), pathUtf8, temp.Path(), outputIndexOf);
    if (!output) {
        return fail("the copy cannot be opened");
    }
    if (adjust && !adjust(*input, *output)) {
        return fail("the copy's container cannot take the change");
    }
    // The index goes after the audio, written once at the end.
    if (avformat_write_header(output.get(), nullptr) < 0) {
        return fail("the copy's header cannot be written");
    }
    if (!CopyPackets(input.get(), output.get(), outputIndexOf) ||
        av_write_trailer(output.get()) < 0 || !CloseOutput(output)) {
        return fail("writing the copy failed");
    }
    input.reset();
    // Synced before the rename: otherwise a crash could leave the original's name on a copy whose
    // bytes had not reached the disk.
    if (!SyncLikeOriginal(temp.Path(), pathUtf8)) {
        return fail("the copy cannot be put on the disk");
    }
    if (std::rename(temp.Path().c_str(), pathUtf8.c_str()) != 0) {
        return fail("the copy cannot replace the file");
    }
    temp.Keep();
    return true;
}

bool RemuxToStandardMp4(const std::string& pathUtf8) {
    return RemuxInPlace(pathUtf8, nullptr);
}

bool IsRemuxTemporaryName(const std::string& fileName) {
    // "." + the original's name (not empty) + the marker + six letters + its extension.
    const size_t marker = fileName.rfind(kTemporaryMarker);
    // Position 2 is the earliest for the marker: the leading dot and at least one character of the
    // name come before it. rfind takes the last marker, in case the original's own name contains
    // one.
    if (fileName.empty() || fileName[0] != '.' || marker == std::string::npos || marker < 2) {
        return false;
    }
    const std::string rest = fileName.substr(marker + std::strlen(kTemporaryMarker));
    if (rest.size() < kRandomLetters) {
        return false;
    }
    for (size_t i = 0; i < rest.size(); ++i) {
        // A dot is accepted only right after the six letters and with something behind it:
        // "aB3xY9.mp4" and "aB3xY9" pass, "aB3xY9." does not.
        if (i == kRandomLetters && rest[i] == '.' && rest.size() > kRandomLetters + 1) {
            continue;
        }
        if (!IsAsciiAlnum(rest[i])) {
            return false;
        }
    }
    return true;
}

int RemoveStaleRemuxFiles(const std::string& folderUtf8, int minAgeSeconds) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(fs::path(folderUtf8), error);
    if (error) {
        return 0;
    }
    const auto newest = fs::file_time_type::clock::now() - std::chrono::seconds(minAgeSeconds);
    int removed = 0;
    // This form of increment reports through `error` instead of throwing; a failure ends the walk
    // and the count so far is returned.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        std::error_code ignored;
        // A link is never followed nor removed: only files the remux itself made.
        if (!IsRemuxTemporaryName(entry.path().filename().string()) ||
            !entry.is_regular_file(ignored) || entry.is_symlink(ignored)) {
            continue;
        }
        const fs::file_time_type written = entry.last_write_time(ignored);
        // With 300 seconds, a file written 100 seconds ago stays and one written 400 seconds ago
        // goes; a time that cannot be read counts as too new.
        if (ignored || written > newest) {
            continue;
        }
        if (fs::remove(entry.path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

bool DropIncompleteFragment(const std::string& pathUtf8) {
    const int fd = open(pathUtf8.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return false;
    }
    const int64_t fileSize = info.st_size;
    int64_t offset = 0;
    int64_t keep = 0;          // end of the last whole box
    int64_t openFragment = -1; // start of a fragment index ("moof") still without its audio
    unsigned char header[16];
    while (offset + 8 <= fileSize && pread(fd, header, 8, offset) == 8) {
        // Box sizes are big-endian and include the header: bytes 00 00 01 00 mean 256.
        uint64_t size = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) |
                        (uint64_t{header[2]} << 8) | header[3];
        int64_t headerSize = 8;
        // Size 1 announces a 64-bit size in the next 8 bytes; the type in bytes 4 to 7 stays in
        // place for the comparison below.
        if (size == 1) {
            if (pread(fd, header + 8, 8, offset + 8) != 8) {
                break;
            }
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | header[i];
            }
            headerSize = 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(fileSize - offset); // runs to the end of the file
        }
        // Compared unsigned and before the cast below, so a huge 64-bit size cannot overflow
        // `offset`. A size smaller than its own header would put the next read inside this header.
        if (size < static_cast<uint64_t>(headerSize) ||
            size > static_cast<uint64_t>(fileSize - offset)) {
            break; // cut short (or not a box at all)
        }
        if (std::memcmp(header + 4, "moof", 4) == 0) {
            openFragment = offset;
        } else if (std::memcmp(header + 4, "mdat", 4) == 0) {
            openFragment = -1;
        }
        offset += static_cast<int64_t>(size);
        keep = offset;
    }
    // With a whole moof at 9000 and its mdat cut short, `keep` stood at the moof's end and now
    // goes back to 9000, so that no index stays without its audio. After a whole mdat openFragment
    // is -1 and `keep` stands.
    if (openFragment >= 0) {
        keep = openFragment;
    }
    bool ok = true;
    if (keep < fileSize) {
        ok = ftruncate(fd, keep) == 0;
    }
    return close(fd) == 0 && ok;
}
