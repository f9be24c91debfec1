// A recording process for the kill test: records generated PCM into the file named by its
// argument, at four times real time, and prints the seconds encoded so far ("T <seconds>")
// until it is killed. With "--tracks <file>" it records both sources (a 440 Hz tone on the
// system sound, 660 Hz on the microphone) with their track files. With "--remux <file>" it only
// rewrites that M4A file as a standard MP4 (as the end of a recording does), for tests that end the
// process during the copy.
#include "common/TextHelpers.h"
#include "engine/Mp4Remux.h"
#include "engine/PcmCaptureInput.h"
#include "engine/Record.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--remux") {
        return RemuxToStandardMp4(argv[2]) ? 0 : 1;
    }
    const bool tracks = argc == 3 && std::string(argv[1]) == "--tracks";
    if (argc < 2 || (argc == 3 && !tracks)) {
        std::fprintf(stderr, "usage: %s [--tracks] <output file>\n", argv[0]);
        return 2;
    }
    const std::wstring path = Utf8ToWide(argv[argc - 1]);
    constexpr int kRate = 48000;
    constexpr int kFrames = 480;
    PcmCaptureInput input(2, kRate);
    Record record;
    RecordingPlan plan; // of the next start
    record.SetCaptureDevices(&input);
    RecordParams params;
    params.source = tracks ? RecordSource::Both : RecordSource::SystemSound;
    params.tracks = tracks;
    params.outputPath = path;
    params.bitrateValue = BitrateValueFor(1, ExtensionOf(path));
    params.tags = {{L"TITLE", L"kill"}};
    plan.params = params;
    if (record.Start(plan) != StartResult::Ok || !record.StartCapture()) {
        std::fprintf(stderr, "cannot start\n");
        return 1;
    }
    std::vector<int16_t> buffer(kFrames * 2);
    std::vector<int16_t> micBuffer(kFrames * 2);
    long frame = 0;
    for (long step = 0;; ++step) {
        for (int i = 0; i < kFrames; ++i, ++frame) {
            const auto v =
                static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * frame / kRate));
            buffer[2 * i] = v;
            buffer[2 * i + 1] = v;
            const auto m =
                static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * 660.0 * frame / kRate));
            micBuffer[2 * i] = m;
            micBuffer[2 * i + 1] = m;
        }
        input.Push(CaptureLane::System, buffer.data(), kFrames);
        if (tracks) {
            input.Push(CaptureLane::Microphone, micBuffer.data(), kFrames);
        }
        // 10 ms of audio every 2.5 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(2500));
        if (step % 25 == 0) {
            std::printf("T %.3f\n", record.TotalSeconds());
            std::fflush(stdout);
        }
    }
}
