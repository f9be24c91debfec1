#include "app/CSettingsStore.h"

#include "common/BatchWrite.h"
#include "common/CFileIni.h"

#include <QDir>
#include <QStandardPaths>

#include <string>

namespace {

QString ReadText(const CFileIni& ini, const wchar_t* key) {
    std::wstring value;
    ini.GetString(key, value);
    return QString::fromStdWString(value);
}

} // namespace

QString CSettingsStore::DataFolder() {
    // GenericDataLocation honours $XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Sonaverk");
}

bool CSettingsStore::EnsureDataFolder() {
    return QDir().mkpath(DataFolder());
}

QString CSettingsStore::SettingsFile() {
    return DataFolder() + QStringLiteral("/config.ini");
}

QString CSettingsStore::HistoryFile() {
    return DataFolder() + QStringLiteral("/history.ini");
}

QString CSettingsStore::TaskFile() {
    return DataFolder() + QStringLiteral("/usersetting.ini");
}

void CSettingsStore::Bind(const QString& file) {
    ini_.SetFile(file.toStdWString());
    ini_.SetSection(L"Settings");
}

void CSettingsStore::ReadWindowChoices(AppSettings& settings) const {
    ini_.GetBool(L"flow", settings.flow);
    ini_.GetBool(L"flowing", settings.flowing);
    ini_.GetBool(L"auto", settings.autoRun);
    ini_.GetBool(L"split", settings.split);
    ini_.GetTimeThr(settings.splitMinutes);
    settings.micSource = ReadText(ini_, L"micsource");
}

void CSettingsStore::ReadRecordingChoices(AppSettings& settings) const {
    ini_.GetBool(L"closedlg", settings.closeDlg);
    bool exitOnClose = settings.closeType == 1;
    ini_.GetBool(L"closetype", exitOnClose);
    settings.closeType = exitOnClose ? 1 : 0;
    settings.title = ReadText(ini_, L"title");
    settings.album = ReadText(ini_, L"album");
    settings.artist = ReadText(ini_, L"art");
    settings.date = ReadText(ini_, L"date");
    settings.genre = ReadText(ini_, L"genre");
    if (const QString path = ReadText(ini_, L"path"); !path.isEmpty())
        settings.exportFolder = path;
    settings.webUrl = ReadText(ini_, L"weburl");
    settings.serviceUrl = ReadText(ini_, L"serviceurl");
    settings.tutorialUrl = ReadText(ini_, L"tutorialurl");
    settings.feedbackUrl = ReadText(ini_, L"feedbackurl");
    ini_.GetInt(L"source", settings.sourcePos);
    ini_.GetInt(L"Format", settings.formatPos);
    ini_.GetInt(L"bit", settings.bitratePos);
    ini_.GetInt(L"channel", settings.channelPos);
    ini_.GetInt(L"HZ", settings.ratePos);
}

void CSettingsStore::WriteOnExit(const AppSettings& settings) {
    BatchWrite write(ini_); // thirteen keys, one write of the file
    ini_.SetBool(L"closedlg", settings.closeDlg);
    ini_.SetBool(L"closetype", settings.closeType == 1);
    ini_.SetString(L"title", settings.title.toStdWString());
    ini_.SetString(L"album", settings.album.toStdWString());
    ini_.SetString(L"art", settings.artist.toStdWString());
    ini_.SetString(L"date", settings.date.toStdWString());
    ini_.SetString(L"genre", settings.genre.toStdWString());
    ini_.SetString(L"path", settings.exportFolder.toStdWString());
    ini_.SetInt(L"Format", settings.formatPos);
    ini_.SetInt(L"bit", settings.bitratePos);
    ini_.SetInt(L"channel", settings.channelPos);
    ini_.SetInt(L"HZ", settings.ratePos);
    ini_.SetInt(L"source", settings.sourcePos);
}

void CSettingsStore::WriteMoreSettings(const AppSettings& settings) {
    BatchWrite write(ini_);
    ini_.SetBool(L"flow", settings.flow);
    ini_.SetBool(L"flowing", settings.flowing);
    ini_.SetBool(L"split", settings.split);
    ini_.SetTimeThr(settings.splitMinutes);
    if (!settings.micSource.isEmpty()) {
        ini_.SetString(L"micsource", settings.micSource.toStdWString());
    }
}
