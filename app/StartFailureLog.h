#pragma once
// The record written to the program's log when a recording cannot start, so that the prompt
// "启动失败，请联系客服！" (or a missing-device prompt) can be explained afterwards: what was
// asked for, what the output folder and FFmpeg offered, and which sources the sound server
// reported.
#include "engine/RecordTypes.h"

#include <QString>

struct DiscoveredDevices;

class StartFailureLog {
public:
    enum class Stage { Start, StartCapture };

    // The technical description of a failed start. `devices` may be null (nothing discovered).
    static QString Describe(Stage stage, StartResult result, const RecordParams& params,
                            const DiscoveredDevices* devices);

    // Appends `message` as one dated record to "exception.log" in the folder "log" under
    // `dataFolder`; false when it could not be written.
    static bool Write(const QString& dataFolder, const QString& message);
};
