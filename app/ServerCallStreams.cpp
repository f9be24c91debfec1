/*
 * Turns the watch's current snapshot into the call detector's stream records, one for each server
 * stream and in the same order; nothing is filtered out here.
 */
#include "app/ServerCallStreams.h"

std::vector<CallDetector::Stream> ServerCallStreams::Streams() const {
    return FromServer(watch_.Snapshot(), watch_.DefaultSource());
}

std::vector<CallDetector::Stream>
ServerCallStreams::FromServer(const std::vector<ServerStream>& streams,
                              const std::string& defaultSource) {
    std::vector<CallDetector::Stream> result;
    result.reserve(streams.size());
    for (const ServerStream& stream : streams) {
        CallDetector::Stream call;
        call.record = stream.kind == ServerStream::Kind::Record;
        call.binary = stream.processBinary;
        call.name = stream.applicationName;
        call.corked = stream.corked;
        call.ours = stream.ours;
        call.peakDetect = stream.peakDetect;
        // With no default source known, a record stream on any monitor is flagged. With one known,
        // a monitor that is itself the default is not.
        call.onMonitor = call.record && stream.onMonitor &&
                         (defaultSource.empty() || stream.deviceName != defaultSource);
        result.push_back(std::move(call));
    }
    return result;
}
