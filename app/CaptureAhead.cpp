#include "app/CaptureAhead.h"

#include "app/RecordingPlanner.h"
#include "engine/Record.h"

CaptureAhead::CaptureAhead(Record& engine, const RecordingPlanner& planner)
    : engine_(engine), planner_(planner) {}

CaptureAhead::~CaptureAhead() {
    if (running_) {
        engine_.Cool();
    }
}

void CaptureAhead::Update(bool windowShown, bool idle, const std::optional<RecordTask>& task,
                          int64_t nowMs) {
    if (!idle && !recording_) {
        // The recording took the streams over: they are asked for again during it.
        asked_.reset();
    }
    recording_ = !idle;
    if (task) {
        lastTask_ = task;
        lastTaskSeenMs_ = nowMs;
    } else if (lastTask_ && nowMs - lastTaskSeenMs_ > kTaskGraceMs) {
        lastTask_.reset();
    }
    const std::optional<RecordTask>& ahead = task ? task : lastTask_;
    if (!ahead && !windowShown) {
        if (running_) {
            engine_.Cool();
        }
        running_.reset();
        asked_.reset();
        return;
    }
    const RecordingPlan plan = planner_.PlanAhead(ahead ? &*ahead : nullptr);
    const Wanted wanted{plan.params.source, plan.microphoneSource};
    if (asked_ && *asked_ == wanted && nowMs - askedMs_ < kRefreshMs) {
        return;
    }
    asked_ = wanted;
    askedMs_ = nowMs;
    // During a recording this asks for its streams to run on after it.
    if (engine_.Warm(plan)) {
        running_ = wanted;
    } else {
        running_.reset();
    }
}
