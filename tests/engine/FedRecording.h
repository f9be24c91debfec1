#pragma once
// A recording of the system sound fed with generated PCM (stereo, 48 kHz) into one file, its
// events collected. Adjust `params` (and the plan's split) before Begin().
#include "engine/PcmCaptureInput.h"
#include "engine/Record.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/RecordEvents.h"

#include <string>

namespace enginetest {

struct FedRecording {
    explicit FedRecording(const std::string& path) {
        record.SetCaptureDevices(&input);
        record.SetListener(&events);
        params.source = RecordSource::SystemSound;
        params.outputPath = Wide(path);
        params.bitrateValue = BitrateValueFor(1, ExtensionOf(params.outputPath));
    }
    // Starts the file and the capture; true when both started.
    bool Begin() { return record.Start(plan) == StartResult::Ok && record.StartCapture(); }

    // Declared before the record, which uses them until it is gone.
    PcmCaptureInput input{2, 48000};
    testsupport::RecordEvents events;
    Record record;
    RecordingPlan plan;
    RecordParams& params = plan.params;
};

} // namespace enginetest
