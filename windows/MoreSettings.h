#pragma once
// The choices the settings dialog ("更多设置") shows and edits, as one value: the caller hands
// them to the dialog and takes them back whole when it was confirmed. The program's settings
// (AppSettings) hold them with the rest; the defaults are those of a missing key.
#include <QString>
#include <QStringList>

struct MoreSettings {
    bool flow = true;          // "flow": the floating window while idle or paused
    bool flowing = true;       // "flowing": the floating window while recording
    bool autoRun = false;      // "auto": start with login (kept in the autostart entry)
    bool split = false;        // "split": recordings split into numbered parts
    double splitMinutes = 5.0; // "TimeThr": every how many minutes
    // "micsource": the sound server's source chosen for the microphone, found again by this
    // name after re-plugging; empty for the server's default source.
    QString micSource;
    // The call page ("通话").
    // "captureapps": the process binaries whose sound alone is the system side, stored joined
    // by ';'; empty for all the computer plays.
    QStringList captureApps;
    bool tracks = false;      // "tracks": each side also in a file of its own
    bool stereoSplit = false; // "stereosplit": microphone left, system sound right
    bool silenceWatch = true; // "silencewatch": tell when a recorded side stays silent
    bool echoCancel = true;   // "echocancel": the speakers' echo taken out of the microphone
    bool levelSides = false;  // "levelsides": both sides led to one loudness
    bool noiseReduce = false; // "noisereduce": hum and steady noise taken out of the microphone
    int callStart = 0;        // "callstart": on a detected call 0 nothing, 1 remind, 2 record
    QStringList callIgnore;   // "callignore": process binaries never taken for a call
};
