/*
 * Formats a recording's duration, size and date with fixed patterns that do not follow the user's
 * locale.
 */
#include "library/RecordingTexts.h"

#include <cmath>

namespace RecordingTexts {

QString DurationText(double seconds) {
    if (!(seconds > 0.0)) { // also catches NaN
        seconds = 0.0;
    }
    const auto total = static_cast<long long>(std::floor(seconds));
    // For 3725.9 seconds total is 3725, giving 1 hour, 62 - 60 = 2 minutes and 5 seconds:
    // "01:02:05".
    const long long hours = total / 3600;
    const long long minutes = total / 60 - hours * 60;
    const long long secs = total - hours * 3600 - minutes * 60;
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, secs);
}

QString SizeText(std::uintmax_t bytes) {
    // 1572864 bytes give "1.50M".
    return QString::asprintf("%.2fM", static_cast<double>(bytes) / 1024.0 / 1024.0);
}

QString DateText(const QDateTime& localTime) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return QString::asprintf("%d-%d-%d  %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

} // namespace RecordingTexts
