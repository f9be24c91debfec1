#pragma once
// The applications that play sound, or have played since the watch began, by their process
// binary (`application.process.binary`, what a choice of applications stores): the name and
// icon they give their streams, whether one of their streams plays now, and what tells apart
// the different programs behind one binary (Electron-based programs all report the binary
// "electron" and the name "Chromium input": their command lines differ).
//
// Fed by ServerStreams (or ServerStreamWatch) as its listener; Snapshot from any thread.
#include "engine/ServerStreams.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct PlayedApplication {
    std::string binary;     // application.process.binary
    std::string name;       // application.name of its latest stream
    std::string iconName;   // application.icon_name of its latest stream (may be empty)
    int playingStreams = 0; // its playback streams on the server now
    // The programs seen behind this binary, by what tells them apart (their command lines,
    // shortened); more than one means one choice records all of them.
    std::vector<std::string> programs;
    // The binary is one that several unrelated programs share (an Electron runtime, a
    // browser's helper), or several different programs were seen behind it.
    bool lookAlike = false;
};

class PlayedApplications : public IServerStreamsListener {
public:
    // Every application seen, in the order first seen.
    std::vector<PlayedApplication> Snapshot() const;

    // The command line of process `pid` with its arguments separated by spaces (empty when
    // the process is gone or unreadable).
    static std::string CommandLine(const std::string& pid);
    // What tells a program apart behind a shared binary: the first argument after the
    // runtime that names a path or an app (e.g. "/usr/lib/slack/resources/app.asar"), else the
    // command line, at most 80 characters.
    static std::string ProgramOf(const std::string& commandLine);
    // Binaries that unrelated programs share.
    static bool SharedBinary(const std::string& binary, const std::string& applicationName);

    void StreamAdded(const ServerStream& stream) override;
    void StreamChanged(const ServerStream& stream) override;
    void StreamRemoved(const ServerStream& stream) override;

private:
    struct Entry {
        PlayedApplication app;
        std::set<uint32_t> streams;
        std::set<std::string> pids; // already looked at
    };
    static bool Counts(const ServerStream& stream);

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};
