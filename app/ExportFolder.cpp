/*
 * Builds the export folder's path as text; the disk is changed only by Ensure. Default picks a
 * base folder and passes it through Normalize, which leaves an already normalized path as it is.
 */
#include "app/ExportFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ExportFolder {

QString SubfolderName() {
    return QStringLiteral("岚音语音聊天录音导出的文件");
}

QString Default() {
    // The user's music folder: XDG_MUSIC_DIR when the session sets it, else the user-dirs entry.
    QString music = qEnvironmentVariable("XDG_MUSIC_DIR");
    if (music.isEmpty())
        music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QDir::homePath();
    return Normalize(music);
}

QString Normalize(const QString& folder) {
    QString result = folder;
    if (!result.contains(SubfolderName()))
        result += QLatin1Char('/') + SubfolderName();
    const QString doubled = QStringLiteral("//");
    // Repeated because one pass can leave pairs behind: "////" becomes "//" and only then "/".
    while (result.contains(doubled))
        result.replace(doubled, QStringLiteral("/"));
    return result;
}

bool Ensure(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder);
}

} // namespace ExportFolder
