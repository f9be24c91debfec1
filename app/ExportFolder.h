#pragma once

#include <QString>

// The export folder: where new recordings go. Recordings always land in the program's own
// subfolder of the chosen folder.
namespace ExportFolder {

// "岚音语音聊天录音导出的文件"
QString SubfolderName();

// The default: the user's music folder + the subfolder.
QString Default();

// Appends the subfolder when the text does not contain its name anywhere, then collapses
// doubled separators into one.
QString Normalize(const QString& folder);

// Creates the folder with any missing parents; true when it exists afterwards.
bool Ensure(const QString& folder);

} // namespace ExportFolder
