#pragma once
// The program's four global hotkeys: the table read from the settings file, bound through the
// desktop portal in a Wayland session that offers it and through X11 grabs otherwise, and the
// presses turned into AppCommands. A held or double-pressed recording hotkey counts once: a
// press of the same one within kRepeatMs of the one before is ignored. UI thread only.
#include "app/AppCommand.h"
#include "windows/HotkeyEntry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <vector>

class CFileIni;
class HotKeyRegistrar;
class PortalShortcuts;

class GlobalHotkeys : public QObject {
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 300;

    explicit GlobalHotkeys(QObject* parent = nullptr);

    // Reads the table from the bound section of `ini` and binds it. Returns the ids that
    // another program holds (X11 grabs on a display only), for the desktop to be told once.
    std::vector<int32_t> Load(const CFileIni& ini);
    // Stores and re-registers the table after the settings dialog; returns the failure labels
    // (empty when every key registered, or when the desktop assigns the keys).
    QString StoreAndRegister(CFileIni& ini);

    HotkeyTable& Table() { return table_; }
    const HotkeyTable& Table() const { return table_; }
    // True when the desktop portal, not X11 grabs, carries the hotkeys.
    bool ByDesktop() const { return portal_ != nullptr; }
    // Whether X11 grabs can be made (a display exists).
    bool HasDisplay() const;
    // The ids of the table that are not registered now (X11 grabs on a display only).
    std::vector<int32_t> TakenIds() const;

    // A press of hotkey `id`: the repeat filter, then its command.
    void Press(int id);

signals:
    void commandRequested(AppCommand command);

private:
    HotkeyTable table_;
    HotKeyRegistrar* registrar_ = nullptr; // child: the grabs end with this object
    PortalShortcuts* portal_ = nullptr;    // child, in a Wayland session with a portal
    // The last recording hotkey pressed and when, to ignore its repeats.
    int lastId_ = -1;
    QElapsedTimer lastPressClock_;
};
