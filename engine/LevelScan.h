#pragma once
// Reads one audio file with FFmpeg from start to end and measures its loudness in steps of a
// fixed length: for each step the mean square of each of its first two channels (a file of
// more channels is taken as its first two), and over the whole file how alike the two
// channels are. Samples are read in the decoder's own format (no conversion), so an hour of
// MP3 costs little more than its decoding.
// Thread: any; one scan is one call.
#include <atomic>
#include <string>
#include <vector>

struct LevelScan {
    bool ok = false;
    std::string error; // why the file could not be read (FFmpeg's words), when not ok
    int sampleRate = 0;
    int channels = 0;     // of the file
    long long frames = 0; // decoded frames
    // Per step, for channel 0 and (with two or more channels) channel 1: the mean square of
    // its samples (full scale 1.0).
    std::vector<float> meanSquare[2];
    // The normalised correlation of the first two channels over the whole file: 1 for the
    // same sound on both, near 0 for two unrelated sides; 1 for one channel.
    double channelLikeness = 1.0;
};

// Scans the file at `utf8Path` in steps of `stepMs`. Refuses anything but a regular file.
// Gives up (not ok) as soon as `*stop` is set.
LevelScan ScanLevels(const std::string& utf8Path, int stepMs,
                     const std::atomic<bool>* stop = nullptr);
