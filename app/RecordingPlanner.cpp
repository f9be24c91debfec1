/*
 * Builds recording plans by laying the user's settings over parameters that come from the current
 * choices, a task or a call. Every path ends in WithSettings, so a setting added there reaches all
 * plans.
 */
#include "app/RecordingPlanner.h"

#include "app/CSettingsStore.h"
#include "app/RecordingChoices.h"

#include <QDateTime>

RecordingPlanner::RecordingPlanner(RecordingChoices& choices, const AppSettings& settings)
    : choices_(choices), settings_(settings) {}

RecordingPlan RecordingPlanner::WithSettings(RecordParams params, const AppSettings& settings) {
    RecordingPlan plan;
    plan.params = std::move(params);
    plan.params.tracks = settings.tracks;
    plan.params.stereoSplit = settings.stereoSplit;
    plan.params.echoCancel = settings.echoCancel;
    plan.params.levelSides = settings.levelSides;
    plan.params.noiseReduce = settings.noiseReduce;
    plan.split = settings.split;
    plan.splitMinutes = settings.splitMinutes;
    plan.microphoneSource = settings.micSource.toStdString();
    for (const QString& binary : settings.captureApps) {
        plan.captureApps.push_back(binary.toStdString());
    }
    return plan;
}

RecordingPlan RecordingPlanner::FromChoices(const QDateTime& now) {
    return WithSettings(choices_.NextParams(now), settings_);
}

RecordingPlan RecordingPlanner::FromTask(const RecordTask& task, const QDateTime& now) {
    // Must come before FromChoices, which reads the choices the task has just changed.
    choices_.ApplyTask(task);
    return FromChoices(now);
}

// Leaves the choices untouched: the task is not applied and NextParams is not called, so only the
// source and the settings are filled in.
RecordingPlan RecordingPlanner::PlanAhead(const RecordTask* task) const {
    RecordParams params;
    params.source = task != nullptr ? task->source : choices_.Source();
    return WithSettings(params, settings_);
}

RecordingPlan RecordingPlanner::FromCall(const QString& program, const QDateTime& now) {
    RecordingPlan plan = FromChoices(now);
    // Narrows an existing app selection to the caller: {a, b} becomes {program}. An empty list
    // stays empty.
    if (!plan.captureApps.empty()) {
        plan.captureApps = {program.toStdString()};
    }
    return plan;
}
