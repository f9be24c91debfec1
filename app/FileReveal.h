#pragma once
// Shows a file in the desktop's file manager with the file selected.
#include <QString>

class QObject;

namespace FileReveal {

inline constexpr const char* kService = "org.freedesktop.FileManager1";
inline constexpr const char* kPath = "/org/freedesktop/FileManager1";
inline constexpr const char* kInterface = "org.freedesktop.FileManager1";

// Asks the file manager over the session D-Bus (ShowItems) to open the file's folder with the
// file selected. When no file manager answers, opens the folder instead. Returns at once; the
// answer is awaited on the event loop, tied to `context`'s life.
void Reveal(const QString& path, QObject* context);

// Opens a folder with the desktop's default handler.
void OpenFolder(const QString& folder);

} // namespace FileReveal
