#pragma once
// One libpulse playback stream (PulseStream) on a PulseContext (which must outlive it), connected
// to the server's default sink. Whenever the server wants more audio the stream asks its fill
// function for signed 16-bit interleaved samples and writes them; once the fill function
// says it handed out the last ones, the stream drains and reports when they have been played.
// The stream's properties (its name, role and the program it belongs to, as the desktop's
// volume control shows them) are given at Open.
// Thread: Open and Close on the controlling thread; the fill and drained functions run on
// the loop's thread with its lock held, so they must return promptly and never call back
// into the stream.
#include "engine/PulseContext.h"
#include "engine/PulseStream.h"

#include <pulse/channelmap.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class PulsePlaybackStream : private PulseStream {
public:
    // Writes `frames` frames at `out` and returns how many it wrote. Fewer only together
    // with `last`: no more audio comes after these.
    using FillFn = size_t (*)(void* user, int16_t* out, size_t frames, bool& last);
    // The last frames have been played.
    using DrainedFn = void (*)(void* user);
    // The stream's properties (StreamProperties in PulseProplist.h), media.name among them.
    using Properties = pa_proplist;

    explicit PulsePlaybackStream(PulseContext& context);
    // The stream goes before the members its callbacks read.
    ~PulsePlaybackStream() { Close(); }
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    // Connects a stream of `sampleRate` Hz with the channels of `map` to the default sink,
    // holding about `bufferMs` of audio; it starts to ask for audio at once. False when the
    // context is not connected, the format or a property is refused, or the server did not
    // accept the stream within the timeout.
    bool Open(int sampleRate, const pa_channel_map& map, int bufferMs, const Properties& properties,
              FillFn fill, DrainedFn drained, void* user, int timeoutMs);
    // Ends the stream; when it returns neither function runs or will run again.
    using PulseStream::Close;
    // Holds the stream where it is (corked: the server stops playing and asking for audio) or
    // lets it go on; what it holds is played after the pause. Controlling thread.
    void SetCorked(bool corked);
    // Drops the audio the server holds but has not played yet, so that what is written next
    // is heard at once (a seek). Controlling thread.
    void Flush();

    // True once the stream failed or was killed (the server or the sink went away).
    using PulseStream::IsLost;

private:
    static void OnWritable(pa_stream* stream, size_t nbytes, void* userdata);
    static void OnDrained(pa_stream* stream, int success, void* userdata);

    FillFn fill_ = nullptr;
    DrainedFn drained_ = nullptr;
    void* user_ = nullptr;
    size_t frameBytes_ = 0;
    bool ended_ = false; // the last audio was written; loop's thread or lock
};
