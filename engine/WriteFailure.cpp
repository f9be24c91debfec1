/*
 * Undoes FFmpeg's negation of errno and groups the values into the causes told to the user; a code
 * not listed, FFmpeg's own error tags included, becomes Other.
 */
#include "engine/WriteFailure.h"

#include <cerrno>
#include <csignal>

extern "C" {
#include <libavutil/error.h>
}

WriteFailure WriteFailureFor(int averror) {
    switch (AVUNERROR(averror)) {
    case ENOSPC:
    case EDQUOT:
        return WriteFailure::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteFailure::NoPermission;
    case EFBIG:
        return WriteFailure::FileTooLarge;
    case ENOENT:
    case ENOTDIR:
        return WriteFailure::FolderMissing;
    default:
        return WriteFailure::Other;
    }
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}
