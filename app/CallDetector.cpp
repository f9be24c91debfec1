/*
 * Works out from successive lists of audio streams which programs are in a call. Look groups the
 * streams by program, updates the times kept in programs_ and returns the calls that started or
 * ended; Calls reads the same state. Time comes only from nowMs, so Look has to be called
 * repeatedly with values that do not go back.
 */
#include "app/CallDetector.h"

#include <algorithm>
#include <set>

void CallDetector::SetIgnored(std::vector<std::string> binaries) {
    ignored_ = std::move(binaries);
}

std::string CallDetector::KeyOf(const Stream& stream) {
    return stream.binary.empty() ? stream.name : stream.binary;
}

bool CallDetector::Ignored(const std::string& key) const {
    return std::find(ignored_.begin(), ignored_.end(), key) != ignored_.end();
}

std::vector<CallDetector::Event> CallDetector::Look(const std::vector<Stream>& streams,
                                                    int64_t nowMs) {
    std::set<std::string> recording;
    std::set<std::string> playing;
    for (const Stream& stream : streams) {
        const std::string key = KeyOf(stream);
        if (key.empty() || stream.ours || stream.corked || Ignored(key)) {
            continue;
        }
        if (stream.record) {
            // Skipped before programs_ is touched, so such a stream alone creates no entry and
            // cannot count as recording.
            if (stream.peakDetect || stream.onMonitor) {
                continue;
            }
            recording.insert(key);
        } else {
            playing.insert(key);
        }
        Program& program = programs_[key];
        if (program.name.empty() || !stream.name.empty()) {
            program.name = stream.name.empty() ? key : stream.name;
        }
    }

    std::vector<Event> events;
    for (auto it = programs_.begin(); it != programs_.end();) {
        const std::string& key = it->first;
        Program& program = it->second;
        const bool records = recording.count(key) != 0;
        const bool plays = playing.count(key) != 0;
        // -1 means not active. The first Look that sees the activity sets the time and later ones
        // keep it; a single Look without it starts the hold over.
        program.recordingSince =
            records ? (program.recordingSince < 0 ? nowMs : program.recordingSince) : -1;
        program.playingSince =
            plays ? (program.playingSince < 0 ? nowMs : program.playingSince) : -1;
        if (!program.call) {
            if (program.recordingSince >= 0 && program.playingSince >= 0 &&
                nowMs - program.recordingSince >= kHoldMs &&
                nowMs - program.playingSince >= kHoldMs) {
                program.call = true;
                program.releasedSince = -1;
                events.push_back({Event::Kind::Started, key, program.name});
            }
        } else if (records) {
            // During a call only recording counts, so a pause in playback does not end it, and
            // recording again cancels a release under way.
            program.releasedSince = -1;
        } else {
            if (program.releasedSince < 0) {
                program.releasedSince = nowMs;
            }
            if (nowMs - program.releasedSince >= kReleaseMs) {
                program.call = false;
                program.releasedSince = -1;
                events.push_back({Event::Kind::Ended, key, program.name});
            }
        }
        // A program in a call keeps its entry even without streams; erased earlier, its end would
        // not be reported.
        if (!program.call && !records && !plays) {
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    return events;
}

std::vector<std::string> CallDetector::Calls() const {
    std::vector<std::string> calls;
    for (const auto& [key, program] : programs_) {
        if (program.call) {
            calls.push_back(key);
        }
    }
    return calls;
}
