/*
 * Keeps a list of the applications that play sound, one entry per process binary, built from the
 * stream events of the sound server. An added stream is handled as a changed one: it finds or
 * creates the entry, and for a process not seen before the command line is read from /proc to tell
 * which program the binary runs. Removal lowers the stream count but keeps the entry, so Snapshot
 * still lists applications that have gone quiet. One mutex guards the entries.
 */
#include "engine/PlayedApplications.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// Counted in bytes and without the ellipsis: a text of 100 bytes loses its first 20.
constexpr size_t kProgramChars = 80;

std::string Shortened(std::string text) {
    if (text.size() > kProgramChars) {
        // Keep the end: the distinguishing part of a path is its last components.
        text = "…" + text.substr(text.size() - kProgramChars);
    }
    return text;
}

} // namespace

bool PlayedApplications::Counts(const ServerStream& stream) {
    return stream.kind == ServerStream::Kind::Playback && !stream.ours &&
           !stream.processBinary.empty();
}

std::string PlayedApplications::CommandLine(const std::string& pid) {
    // Only digits may enter the path below, so a pid such as "../x" cannot lead to another file.
    if (pid.empty() ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    std::ifstream file("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The arguments in cmdline are separated by NUL bytes; as spaces they form the line that
    // ProgramOf splits. A process that has already ended gives an empty text.
    std::replace(text.begin(), text.end(), '\0', ' ');
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// For "electron --flag /opt/app/main.js" the first word and the option are passed over and
// "/opt/app/main.js" is returned. If nothing but options follows, the whole line is used.
std::string PlayedApplications::ProgramOf(const std::string& commandLine) {
    // The runtime first, then its options, then what it runs.
    size_t at = 0;
    bool first = true;
    while (at < commandLine.size()) {
        const size_t end = std::min(commandLine.find(' ', at), commandLine.size());
        const std::string word = commandLine.substr(at, end - at);
        if (!first && !word.empty() && word[0] != '-') {
            return Shortened(word);
        }
        first = false;
        at = end + 1;
    }
    return Shortened(commandLine);
}

bool PlayedApplications::SharedBinary(const std::string& binary,
                                      const std::string& applicationName) {
    // Searching backwards from position 0 is a prefix test: "electron28" matches, "my-electron"
    // does not.
    return binary == "electron" || binary.rfind("electron", 0) == 0 ||
           applicationName == "Chromium input";
}

std::vector<PlayedApplication> PlayedApplications::Snapshot() const {
    const std::lock_guard<std::mutex> lock(lock_);
    std::vector<PlayedApplication> all;
    all.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        all.push_back(entry.app);
    }
    return all;
}

void PlayedApplications::StreamAdded(const ServerStream& stream) {
    StreamChanged(stream);
}

void PlayedApplications::StreamChanged(const ServerStream& stream) {
    if (!Counts(stream)) {
        return;
    }
    // Read outside the lock: the process may be slow to answer (a file of /proc).
    std::string program;
    const bool newProcess = [&] {
        const std::lock_guard<std::mutex> lock(lock_);
        for (const Entry& entry : entries_) {
            if (entry.app.binary == stream.processBinary) {
                return entry.pids.count(stream.processId) == 0;
            }
        }
        return true;
    }();
    if (newProcess) {
        program = ProgramOf(CommandLine(stream.processId));
    }
    const std::lock_guard<std::mutex> lock(lock_);
    // Searched again because the lock was released during the read, and another call may have
    // added the entry meanwhile.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.app.binary == stream.processBinary; });
    if (it == entries_.end()) {
        entries_.push_back(Entry{});
        it = entries_.end() - 1;
        it->app.binary = stream.processBinary;
    }
    PlayedApplication& app = it->app;
    // An event without a name or icon keeps the one learned earlier.
    if (!stream.applicationName.empty()) {
        app.name = stream.applicationName;
    }
    if (!stream.applicationIconName.empty()) {
        app.iconName = stream.applicationIconName;
    }
    it->streams.insert(stream.index);
    app.playingStreams = static_cast<int>(it->streams.size());
    if (newProcess && !stream.processId.empty()) {
        it->pids.insert(stream.processId);
        if (!program.empty() &&
            std::find(app.programs.begin(), app.programs.end(), program) == app.programs.end()) {
            app.programs.push_back(program);
        }
    }
    // Two different programs under one binary, such as a.py and b.py run by the same interpreter,
    // also set this. It stays set after one ends, since StreamRemoved leaves the programs alone.
    app.lookAlike = SharedBinary(app.binary, app.name) || app.programs.size() > 1;
}

void PlayedApplications::StreamRemoved(const ServerStream& stream) {
    if (!Counts(stream)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(lock_);
    for (Entry& entry : entries_) {
        if (entry.app.binary == stream.processBinary) {
            entry.streams.erase(stream.index);
            entry.app.playingStreams = static_cast<int>(entry.streams.size());
        }
    }
}
