#include "library/RecordingName.h"

#include <algorithm>

namespace RecordingName {

bool HasForbiddenCharacter(const QString& text) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : text) {
        if (forbidden.contains(c)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> ForRename(const QString& currentName, const QString& typed) {
    const qsizetype extDot = currentName.lastIndexOf(QLatin1Char('.'));
    const QString extension = extDot < 0 ? QString() : currentName.mid(extDot + 1);

    // A dot before a folder separator does not start an extension.
    const qsizetype typedDot = typed.lastIndexOf(QLatin1Char('.'));
    const qsizetype lastSeparator =
        std::max(typed.lastIndexOf(QLatin1Char('/')), typed.lastIndexOf(QLatin1Char('\\')));
    const QString stem = typedDot <= lastSeparator ? typed : typed.left(typedDot);
    if (HasForbiddenCharacter(stem) || stem.isEmpty()) {
        return std::nullopt;
    }
    return extDot < 0 ? stem : stem + QLatin1Char('.') + extension;
}

} // namespace RecordingName
