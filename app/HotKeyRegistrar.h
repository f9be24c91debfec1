#pragma once
// System-wide hotkeys as passive X11 key grabs on the root window. Each registration takes the
// stored form (id, MOD_* flags, virtual-key code); a press of a registered combination is
// reported with its id, whatever window has the focus. The grabs are made on a connection of
// our own, so a combination that another client (or another program) already holds fails to
// register, as it does on Windows. Without an X11 display (no server, or Qt running on
// another platform such as offscreen) every registration fails.
// UI thread only.
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <vector>

struct _XDisplay; // Xlib's Display; its header stays out of ours (its macros meet Qt's names)

class HotKeyRegistrar : public QObject {
    Q_OBJECT
public:
    explicit HotKeyRegistrar(QObject* parent = nullptr);
    ~HotKeyRegistrar() override;
    HotKeyRegistrar(const HotKeyRegistrar&) = delete;
    HotKeyRegistrar& operator=(const HotKeyRegistrar&) = delete;

    // Grabs the combination under `id`, with the NumLock and CapsLock variants, so the hotkey
    // works whatever state those locks are in. An earlier registration of the same id is
    // released first. False when there is no display, the key has no X equivalent, this
    // object holds the combination under another id, or another client holds it.
    bool Register(int32_t id, uint16_t modifiers, uint16_t virtualKey);

    // Releases the grab of `id`; an id that is not registered is ignored.
    void Unregister(int32_t id);
    void UnregisterAll();

    bool IsRegistered(int32_t id) const;
    bool HasDisplay() const { return display_ != nullptr; }

signals:
    // A registered combination was pressed. Delivered queued, never from inside a grab call.
    void hotKeyPressed(int id);

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    struct Grab {
        int32_t id;
        unsigned int keycode;
        unsigned int mask;
    };

    std::vector<unsigned int> LockVariants() const;
    bool GrabAllVariants(unsigned int keycode, unsigned int mask);
    void UngrabAllVariants(unsigned int keycode, unsigned int mask);
    void ReadEvents();

    std::unique_ptr<_XDisplay, DisplayCloser> display_;
    // Declared after the display: it stops watching the connection before the connection closes.
    std::unique_ptr<QSocketNotifier> notifier_;
    unsigned int numLockMask_ = 0;
    std::vector<Grab> grabs_;
};
