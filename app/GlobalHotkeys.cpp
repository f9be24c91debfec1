#include "app/GlobalHotkeys.h"

#include "app/DesktopSession.h"
#include "app/HotKeyRegistrar.h"
#include "app/HotKeyStore.h"
#include "app/PortalShortcuts.h"

GlobalHotkeys::GlobalHotkeys(QObject* parent) : QObject(parent) {}

std::vector<int32_t> GlobalHotkeys::Load(const CFileIni& ini) {
    table_ = HotKeyStore::Load(ini);
    // In a Wayland session X11 grabs see only keys pressed in our own windows: the desktop
    // portal binds the hotkeys there when it offers global shortcuts. Its presses are the
    // desktop's own, without the repeat filter.
    if (portal_ == nullptr && registrar_ == nullptr && DesktopSession::IsWayland() &&
        PortalShortcuts::Available()) {
        portal_ = new PortalShortcuts(this);
        connect(portal_, &PortalShortcuts::activated, this, [this](int id) {
            if (const auto command = AppCommands::ForHotkey(id)) {
                emit commandRequested(*command);
            }
        });
    }
    if (portal_ != nullptr) {
        portal_->Bind(table_);
        return {};
    }
    if (registrar_ == nullptr) {
        registrar_ = new HotKeyRegistrar(this);
        connect(registrar_, &HotKeyRegistrar::hotKeyPressed, this, &GlobalHotkeys::Press);
    }
    const std::vector<int32_t> taken = HotKeyStore::RegisterAll(table_, *registrar_);
    return registrar_->HasDisplay() ? taken : std::vector<int32_t>{};
}

QString GlobalHotkeys::StoreAndRegister(CFileIni& ini) {
    if (registrar_ == nullptr) { // none, or the desktop assigns the keys
        return {};
    }
    return HotKeyStore::StoreAndRegister(table_, *registrar_, ini);
}

bool GlobalHotkeys::HasDisplay() const {
    return registrar_ != nullptr && registrar_->HasDisplay();
}

std::vector<int32_t> GlobalHotkeys::TakenIds() const {
    std::vector<int32_t> taken;
    if (HasDisplay()) {
        for (const HotkeyEntry& entry : table_) {
            if (!registrar_->IsRegistered(entry.id)) {
                taken.push_back(entry.id);
            }
        }
    }
    return taken;
}

void GlobalHotkeys::Press(int id) {
    // A held mark key would set a mark per repeat.
    if (id == HotKeyStore::kStartStopId || id == HotKeyStore::kPauseResumeId ||
        id == HotKeyStore::kMarkId) {
        const bool repeat =
            id == lastId_ && lastPressClock_.isValid() && lastPressClock_.elapsed() < kRepeatMs;
        lastId_ = id;
        lastPressClock_.start();
        if (repeat) {
            return;
        }
    }
    if (const auto command = AppCommands::ForHotkey(id)) {
        emit commandRequested(*command);
    }
}
