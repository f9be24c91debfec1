#pragma once
// The texts that tell the user why a recording stopped or could not start because of its file:
// the prompt after a failed write, and the line under "初始化失败，请联系客服！" that names the
// export folder and what is wrong with it.
#include "engine/WriteFailure.h"

#include <QString>

class RecordingFailureText {
public:
    // Main text of the prompt for a recording ended by a failed write; a full disk keeps its
    // own prompt "磁盘空间不足，录制结束！".
    static QString WriteFailedMain(WriteFailure cause);
    // Its second line, naming the cause (empty for a full disk).
    static QString WriteFailedDetail(WriteFailure cause);
    // The line naming `folder` and the cause of a file that could not be created there, from
    // FFmpeg's error code; empty when no file operation failed (`averror` 0).
    static QString OutputFolderLine(const QString& folder, int averror);
};
