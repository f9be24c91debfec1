// A stand-in level meter, as the desktop's volume control is: one process that shows the
// microphone's level through a peak-detect record stream on the default source and plays into
// "speakers" (as a mixer's test sound does). Neither makes it a call. Runs until killed.
#include <pulse/pulseaudio.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

pa_stream* g_meter = nullptr;
pa_stream* g_player = nullptr;
// The phase carries over from one write request to the next, so the tone does not jump where two
// blocks meet.
double g_phase = 0.0;

void OnMeterReadable(pa_stream* stream, size_t, void*) {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
        // Zero bytes mean an empty buffer, which must not be dropped. A hole has null data but a
        // size above zero, so it goes on to the drop.
        if (bytes == 0) {
            break;
        }
        // The levels are not used, but without the drop the next peek would return the same
        // fragment again.
        pa_stream_drop(stream);
    }
}

void OnPlayerWritable(pa_stream* stream, size_t bytes, void*) {
    std::vector<int16_t> samples(bytes / sizeof(int16_t));
    for (int16_t& sample : samples) {
        sample = static_cast<int16_t>(8000.0 * std::sin(g_phase));
        // One sample's step of a 440 Hz sine at 48000 samples a second: about 0.0576 radians, so a
        // period takes some 109 samples.
        g_phase += 2.0 * M_PI * 440.0 / 48000.0;
    }
    // With no free callback PulseAudio copies the samples, so the local vector may end with this
    // function.
    pa_stream_write(stream, samples.data(), samples.size() * sizeof(int16_t), nullptr, 0,
                    PA_SEEK_RELATIVE);
}

void OnContextState(pa_context* context, void*) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        // Connecting passes through several good states before it is ready; those just return, and
        // only a failed or ended connection stops the process.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            std::fprintf(stderr, "level meter: no server\n");
            std::_Exit(1);
        }
        return;
    }
    const pa_sample_spec peaks{PA_SAMPLE_FLOAT32NE, 25, 1};
    g_meter = pa_stream_new(context, "Peak detect", &peaks, nullptr);
    pa_stream_set_read_callback(g_meter, OnMeterReadable, nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // Asks for fragments of a single peak, which is 40 ms at 25 peaks a second.
    attr.fragsize = sizeof(float);
    pa_stream_connect_record(g_meter, nullptr, &attr,
                             static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE |
                                                            PA_STREAM_PEAK_DETECT |
                                                            PA_STREAM_ADJUST_LATENCY));
    const pa_sample_spec tone{PA_SAMPLE_S16NE, 48000, 1};
    g_player = pa_stream_new(context, "Test sound", &tone, nullptr);
    pa_stream_set_write_callback(g_player, OnPlayerWritable, nullptr);
    pa_stream_connect_playback(g_player, "speakers", nullptr, PA_STREAM_NOFLAGS, nullptr,
                               nullptr);
}

} // namespace

int main() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Level meter");
    pa_context_set_state_callback(context, OnContextState, nullptr);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return 1;
    }
    int result = 0;
    pa_mainloop_run(loop, &result);
    return result;
}
