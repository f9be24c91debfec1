#pragma once
// One finished recording as the list shows it and the history file keeps it.
#include <QString>

struct RecordingEntry {
    QString path;         // full path of the audio file
    QString durationText; // "%02d:%02d:%02d"
    QString sizeText;     // "%.2fM"
    QString dateText;     // "%d-%d-%d  %02d:%02d:%02d", when the entry was added

    // The file name with its extension: everything after the last folder separator.
    QString ShownName() const { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
};
