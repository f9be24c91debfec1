#pragma once
// The texts an entry of the recordings list shows for a finished file.
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace RecordingTexts {

// "%02d:%02d:%02d" of whole hours, minutes and seconds of `seconds` (each truncated).
QString DurationText(double seconds);
// "%.2fM" of the size in mebibytes.
QString SizeText(std::uintmax_t bytes);
// "%d-%d-%d  %02d:%02d:%02d": month and day without leading zeros, two blanks before the time.
QString DateText(const QDateTime& localTime);

} // namespace RecordingTexts
