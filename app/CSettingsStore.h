#pragma once

#include "windows/MoreSettings.h"

#include <QString>
#include <QStringList>

class CFileIni;

// The program's choices as kept in "config.ini", section "Settings", with their defaults for
// keys that are missing: those of the settings dialog (MoreSettings) and the rest.
struct AppSettings : MoreSettings {
    bool closeDlg = false;                     // "closedlg": remember the close choice
    int closeType = 0;                         // "closetype": 0 hide the window, 1 exit
    QString title, album, artist, date, genre; // "title", "album", "art", "date", "genre"
    QString exportFolder;                      // "path"; empty keeps the default
    int sourcePos = 2;                         // "source"
    int formatPos = 0;                         // "Format"
    int bitratePos = 1;                        // "bit"
    int channelPos = 1;                        // "channel"
    int ratePos = 6;                           // "HZ"
    // Addresses of the maker's online pages; empty hides what leads to them. Read only.
    QString webUrl;      // "weburl": "官方网站", the about box's site link
    QString serviceUrl;  // "serviceurl": "在线客服"
    QString tutorialUrl; // "tutorialurl": "软件教程"
    QString feedbackUrl; // "feedbackurl": "问题反馈"
};

// Where the program keeps its files, and the reads and writes of the settings file. The
// settings file object itself belongs to the main window; the store works on it.
class CSettingsStore {
public:
    // "$XDG_DATA_HOME/Sonaverk" (by default ~/.local/share/Sonaverk).
    static QString DataFolder();
    // Creates the data folder when it is missing; true when it exists.
    static bool EnsureDataFolder();
    static QString SettingsFile(); // config.ini
    static QString HistoryFile();  // history.ini
    static QString TaskFile();     // usersetting.ini

    explicit CSettingsStore(CFileIni& ini) : ini_(ini) {}

    // Binds the settings file (created empty when missing) and the section "Settings".
    void Bind(const QString& file);
    // "flow", "flowing", "auto", "split", "TimeThr", "micsource" and the call page's keys.
    void ReadWindowChoices(AppSettings& settings) const;
    // "closedlg", "closetype", the tags, "path", the addresses and the five list positions.
    void ReadRecordingChoices(AppSettings& settings) const;

    // What the exit writes: "closedlg", "closetype", the tags, "path", "Format", "bit",
    // "channel", "HZ", "source".
    void WriteOnExit(const AppSettings& settings);
    // What a confirmed settings dialog writes besides the hotkeys: "flow", "flowing", "split",
    // "TimeThr", "micsource" once a source was chosen, and the call page's keys.
    void WriteMoreSettings(const AppSettings& settings);

private:
    CFileIni& ini_;
};
