#pragma once
// Builds the whole plan of a recording at its start, so nothing of it stays set on the engine
// between recordings: the window's choices (source, format, rate, channels, tags, export
// folder) with the settings' split, microphone source, chosen applications, track files and
// sound clean-up. A task's plan takes the task's choices into the window's first; a call's plan
// records the call's program alone when applications are chosen. UI thread only.
#include "engine/RecordingPlan.h"

#include <QString>

class QDateTime;
class RecordingChoices;
struct AppSettings;
struct RecordTask;

class RecordingPlanner {
public:
    // Both must outlive the planner; the settings are read at every plan, as they are then.
    RecordingPlanner(RecordingChoices& choices, const AppSettings& settings);

    // A recording started at `now` from the window's choices (its output path is made then).
    RecordingPlan FromChoices(const QDateTime& now);
    // A task's recording: the task's choices become the window's (they stay shown there), then
    // as FromChoices.
    RecordingPlan FromTask(const RecordTask& task, const QDateTime& now);
    // The recording of `program`'s call: as FromChoices, but with applications chosen the
    // system sound is the call's program alone.
    RecordingPlan FromCall(const QString& program, const QDateTime& now);

    // What a recording started soon would capture (its source, microphone source and chosen
    // applications; nothing else is filled in), from the window's choices or, with `task`,
    // from that task's; the choices are not changed. For streams opened ahead of a start.
    RecordingPlan PlanAhead(const RecordTask* task) const;

    // The plan of a recording of `params` with what `settings` decide for it.
    static RecordingPlan WithSettings(RecordParams params, const AppSettings& settings);

private:
    RecordingChoices& choices_;
    const AppSettings& settings_;
};
