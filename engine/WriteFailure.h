#pragma once
// Why creating or writing a recording's file failed, as the user is told.
#include <cstdint>

enum class WriteFailure : int32_t {
    DiskFull = 0,      // no space left (also a quota)
    NoPermission = 1,  // no right to write there, or a read-only file system
    FileTooLarge = 2,  // the file system (or the process's limit) takes no larger file
    Other = 3,         // any other error of the device or the share
    FolderMissing = 4, // the folder of the file does not exist (creating the file)
};

// The cause behind an FFmpeg error code (AVERROR of an errno value).
WriteFailure WriteFailureFor(int averror);

// A write past the process's file-size limit then fails with EFBIG instead of the kernel
// ending the whole program with SIGXFSZ. Process-wide; safe to call more than once.
void IgnoreFileSizeSignal();
