/*
 * Moves the program's choices between AppSettings and the section "Settings" of an ini file. Each
 * key is described once by a SettingKey, and the helpers Read and Write choose the file access
 * from the type of its field, so the public methods are mainly lists of keys. Bind has to come
 * before the reads and writes, since it gives the shared CFileIni its file and section. The two
 * reads fill different parts of one AppSettings, whose values on entry serve as defaults for flags
 * and numbers; the two writes each store only their own group of keys.
 */
#include "app/CSettingsStore.h"

#include "common/BatchWrite.h"
#include "common/CFileIni.h"

#include <QDir>
#include <QStandardPaths>

#include <string>
#include <type_traits>
#include <variant>

namespace {

// Each key of section "Settings" with the field it fills, spelled once. The reads and writes
// below list the keys they take in the order they take them (a new file gets them in that order).
using Field = std::variant<bool AppSettings::*, int AppSettings::*, QString AppSettings::*,
                           QStringList AppSettings::*>;
// The field is a pointer to member, tied to no object, so one constant serves any AppSettings for
// reading and writing. A new field type needs an alternative in Field and a branch in both Read
// and Write, whose last branch takes whatever is left as a QString.
struct SettingKey {
    const wchar_t* name;
    Field field;
};

const SettingKey kFlow{L"flow", &AppSettings::flow};
const SettingKey kFlowing{L"flowing", &AppSettings::flowing};
// Read by ReadWindowChoices but in neither write list, so a change to autoRun does not reach the
// file through this class.
const SettingKey kAutoRun{L"auto", &AppSettings::autoRun};
const SettingKey kSplit{L"split", &AppSettings::split};
const SettingKey kMicSource{L"micsource", &AppSettings::micSource};
const SettingKey kCloseDlg{L"closedlg", &AppSettings::closeDlg};
// Only a name, not a SettingKey: the field is an int while the file holds a flag, and the table
// would send it through GetInt and SetInt.
const wchar_t* const kCloseType = L"closetype"; // closeType 1 stored as true, 0 as false
const SettingKey kTitle{L"title", &AppSettings::title};
const SettingKey kAlbum{L"album", &AppSettings::album};
const SettingKey kArtist{L"art", &AppSettings::artist};
const SettingKey kDate{L"date", &AppSettings::date};
const SettingKey kGenre{L"genre", &AppSettings::genre};
const SettingKey kPath{L"path", &AppSettings::exportFolder};
const SettingKey kWebUrl{L"weburl", &AppSettings::webUrl};
const SettingKey kServiceUrl{L"serviceurl", &AppSettings::serviceUrl};
const SettingKey kTutorialUrl{L"tutorialurl", &AppSettings::tutorialUrl};
const SettingKey kFeedbackUrl{L"feedbackurl", &AppSettings::feedbackUrl};
const SettingKey kSource{L"source", &AppSettings::sourcePos};
const SettingKey kFormat{L"Format", &AppSettings::formatPos};
const SettingKey kBitrate{L"bit", &AppSettings::bitratePos};
const SettingKey kChannel{L"channel", &AppSettings::channelPos};
const SettingKey kRate{L"HZ", &AppSettings::ratePos};
const SettingKey kCaptureApps{L"captureapps", &AppSettings::captureApps};
const SettingKey kTracks{L"tracks", &AppSettings::tracks};
const SettingKey kStereoSplit{L"stereosplit", &AppSettings::stereoSplit};
const SettingKey kSilenceWatch{L"silencewatch", &AppSettings::silenceWatch};
const SettingKey kCallStart{L"callstart", &AppSettings::callStart};
const SettingKey kCallIgnore{L"callignore", &AppSettings::callIgnore};
const SettingKey kEchoCancel{L"echocancel", &AppSettings::echoCancel};
const SettingKey kLevelSides{L"levelsides", &AppSettings::levelSides};
const SettingKey kNoiseReduce{L"noisereduce", &AppSettings::noiseReduce};
const SettingKey* const kCallPage[] = {&kCaptureApps,  &kTracks,     &kStereoSplit,
                                       &kSilenceWatch, &kCallStart,  &kCallIgnore,
                                       &kEchoCancel,   &kLevelSides, &kNoiseReduce};

// Lists of names are kept joined by ';', empty names left out.
const QChar kListSeparator = QLatin1Char(';');

// A missing or empty key leaves a flag or a number as it was; a text becomes empty.
void Read(const CFileIni& ini, const SettingKey& key, AppSettings& settings) {
    std::visit(
        [&](auto member) {
            using Value = std::remove_reference_t<decltype(settings.*member)>;
            if constexpr (std::is_same_v<Value, bool>) {
                ini.GetBool(key.name, settings.*member);
            } else if constexpr (std::is_same_v<Value, int>) {
                ini.GetInt(key.name, settings.*member);
            } else if constexpr (std::is_same_v<Value, QStringList>) {
                std::wstring value;
                ini.GetString(key.name, value);
                // The text "A;;B" gives the two names A and B, and an empty text gives an empty
                // list. A name must not contain ';' itself, or it comes back as two.
                settings.*member =
                    QString::fromStdWString(value).split(kListSeparator, Qt::SkipEmptyParts);
            } else {
                std::wstring value;
                ini.GetString(key.name, value);
                settings.*member = QString::fromStdWString(value);
            }
        },
        key.field);
}

void Write(CFileIni& ini, const SettingKey& key, const AppSettings& settings) {
    // The settings are const here, so the const has to be stripped from Value as well as the
    // reference; otherwise no type test would match and flags would end up in the text branch.
    std::visit(
        [&](auto member) {
            using Value = std::remove_cvref_t<decltype(settings.*member)>;
            if constexpr (std::is_same_v<Value, bool>) {
                ini.SetBool(key.name, settings.*member);
            } else if constexpr (std::is_same_v<Value, int>) {
                ini.SetInt(key.name, settings.*member);
            } else if constexpr (std::is_same_v<Value, QStringList>) {
                ini.SetString(key.name, (settings.*member).join(kListSeparator).toStdWString());
            } else {
                ini.SetString(key.name, (settings.*member).toStdWString());
            }
        },
        key.field);
}

} // namespace

QString CSettingsStore::DataFolder() {
    // GenericDataLocation honours $XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Sonaverk");
}

bool CSettingsStore::EnsureDataFolder() {
    // mkpath creates missing parent folders too, so this also works where the data location itself
    // does not exist yet.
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
    for (const SettingKey* key : {&kFlow, &kFlowing, &kAutoRun, &kSplit}) {
        Read(ini_, *key, settings);
    }
    ini_.GetTimeThr(settings.splitMinutes);
    Read(ini_, kMicSource, settings);
    for (const SettingKey* key : kCallPage) {
        Read(ini_, *key, settings);
    }
}

void CSettingsStore::ReadRecordingChoices(AppSettings& settings) const {
    Read(ini_, kCloseDlg, settings);
    // The flag starts from the current closeType, so a missing key keeps the choice: 1 gives true,
    // GetBool leaves it, and 1 is stored again. The result is 0 or 1 whatever closeType held
    // before.
    bool exitOnClose = settings.closeType == 1;
    ini_.GetBool(kCloseType, exitOnClose);
    settings.closeType = exitOnClose ? 1 : 0;
    for (const SettingKey* key : {&kTitle, &kAlbum, &kArtist, &kDate, &kGenre}) {
        Read(ini_, *key, settings);
    }
    // Read into a scratch object because a missing text key empties its field; reading straight
    // into settings would wipe the default folder before it could be kept.
    AppSettings path;
    Read(ini_, kPath, path);
    if (!path.exportFolder.isEmpty()) { // an empty "path" keeps the default folder
        settings.exportFolder = path.exportFolder;
    }
    // The list positions are taken as stored, with no range check here, so code that selects by
    // them has to allow for values outside its list.
    for (const SettingKey* key : {&kWebUrl, &kServiceUrl, &kTutorialUrl, &kFeedbackUrl, &kSource,
                                  &kFormat, &kBitrate, &kChannel, &kRate}) {
        Read(ini_, *key, settings);
    }
}

void CSettingsStore::WriteOnExit(const AppSettings& settings) {
    BatchWrite write(ini_); // thirteen keys, one write of the file
    Write(ini_, kCloseDlg, settings);
    // Only 1 is stored as true; another value is stored as false and comes back as 0.
    ini_.SetBool(kCloseType, settings.closeType == 1);
    for (const SettingKey* key : {&kTitle, &kAlbum, &kArtist, &kDate, &kGenre, &kPath, &kFormat,
                                  &kBitrate, &kChannel, &kRate, &kSource}) {
        Write(ini_, *key, settings);
    }
}

void CSettingsStore::WriteMoreSettings(const AppSettings& settings) {
    BatchWrite write(ini_);
    for (const SettingKey* key : {&kFlow, &kFlowing, &kSplit}) {
        Write(ini_, *key, settings);
    }
    ini_.SetTimeThr(settings.splitMinutes);
    // An empty source is skipped, so a name already in the file stays there and is not replaced by
    // an empty text.
    if (!settings.micSource.isEmpty()) {
        Write(ini_, kMicSource, settings);
    }
    for (const SettingKey* key : kCallPage) {
        Write(ini_, *key, settings);
    }
}
