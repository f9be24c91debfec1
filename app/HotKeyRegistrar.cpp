#include "app/HotKeyRegistrar.h"

#include "app/HotKeyKeysym.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>

namespace {

// Catches the errors of one display while a grab is checked. Xlib's error handler is
// process-wide, so the handler before us is put back afterwards and errors of other
// displays are passed on to it.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        current_ = this;
        previous_ = XSetErrorHandler(&XErrorTrap::Handle);
    }
    ~XErrorTrap() {
        XSetErrorHandler(previous_);
        current_ = nullptr;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to have handled every request so far, then tells whether any failed.
    bool Failed() {
        XSync(display_, False);
        return failed_;
    }

private:
    static int Handle(Display* display, XErrorEvent* error) {
        if (current_ != nullptr && display == current_->display_) {
            current_->failed_ = true;
            return 0;
        }
        return current_ != nullptr && current_->previous_ != nullptr
                   ? current_->previous_(display, error)
                   : 0;
    }

    static inline XErrorTrap* current_ = nullptr;
    Display* display_;
    XErrorHandler previous_ = nullptr;
    bool failed_ = false;
};

constexpr unsigned int kHotkeyModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned int FindNumLockMask(Display* display) {
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return 0;
    }
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                mask = 1U << modifier;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

} // namespace

void HotKeyRegistrar::DisplayCloser::operator()(_XDisplay* display) const {
    XCloseDisplay(display);
}

namespace {

// The X display, when the program runs on one: not under Qt's offscreen or other platforms,
// even if DISPLAY happens to name a server.
_XDisplay* OpenDisplay() {
    if (QGuiApplication::instance() != nullptr &&
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return XOpenDisplay(nullptr);
}

} // namespace

HotKeyRegistrar::HotKeyRegistrar(QObject* parent) : QObject(parent), display_(OpenDisplay()) {
    if (!display_) {
        return;
    }
    numLockMask_ = FindNumLockMask(display_.get());
    // Key releases of auto-repeat are not reported as presses.
    XkbSetDetectableAutoRepeat(display_.get(), True, nullptr);
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display_.get()), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &HotKeyRegistrar::ReadEvents);
}

HotKeyRegistrar::~HotKeyRegistrar() {
    UnregisterAll();
}

std::vector<unsigned int> HotKeyRegistrar::LockVariants() const {
    std::vector<unsigned int> variants{0, LockMask};
    if (numLockMask_ != 0 && numLockMask_ != LockMask) {
        variants.push_back(numLockMask_);
        variants.push_back(numLockMask_ | LockMask);
    }
    return variants;
}

bool HotKeyRegistrar::GrabAllVariants(unsigned int keycode, unsigned int mask) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    XErrorTrap trap(display);
    for (unsigned int variant : LockVariants()) {
        XGrabKey(display, static_cast<int>(keycode), mask | variant, root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    return !trap.Failed();
}

void HotKeyRegistrar::UngrabAllVariants(unsigned int keycode, unsigned int mask) {
    Display* display = display_.get();
    const Window root = DefaultRootWindow(display);
    XErrorTrap trap(display);
    for (unsigned int variant : LockVariants()) {
        XUngrabKey(display, static_cast<int>(keycode), mask | variant, root);
    }
    (void)trap.Failed();
}

bool HotKeyRegistrar::Register(int32_t id, uint16_t modifiers, uint16_t virtualKey) {
    Unregister(id);
    if (!display_) {
        return false;
    }
    const unsigned long keysym = HotKeyKeysym::FromVirtualKey(virtualKey);
    if (keysym == NoSymbol) {
        return false;
    }
    const unsigned int keycode = XKeysymToKeycode(display_.get(), keysym);
    if (keycode == 0) {
        return false;
    }
    const unsigned int mask = HotKeyKeysym::MaskFromModifiers(modifiers);
    const bool heldHere = std::any_of(grabs_.begin(), grabs_.end(), [&](const Grab& grab) {
        return grab.keycode == keycode && grab.mask == mask;
    });
    if (heldHere) {
        return false;
    }
    const bool grabbed = GrabAllVariants(keycode, mask);
    // Events read while waiting for the server are in Xlib's queue now, where the socket
    // notifier would not see them.
    QMetaObject::invokeMethod(this, &HotKeyRegistrar::ReadEvents, Qt::QueuedConnection);
    if (!grabbed) {
        // Some variants may have been taken before another client's grab refused the rest.
        UngrabAllVariants(keycode, mask);
        return false;
    }
    grabs_.push_back(Grab{id, keycode, mask});
    return true;
}

void HotKeyRegistrar::Unregister(int32_t id) {
    const auto it = std::find_if(grabs_.begin(), grabs_.end(),
                                 [id](const Grab& grab) { return grab.id == id; });
    if (it == grabs_.end()) {
        return;
    }
    const Grab grab = *it;
    grabs_.erase(it);
    UngrabAllVariants(grab.keycode, grab.mask);
}

void HotKeyRegistrar::UnregisterAll() {
    while (!grabs_.empty()) {
        Unregister(grabs_.front().id);
    }
}

bool HotKeyRegistrar::IsRegistered(int32_t id) const {
    return std::any_of(grabs_.begin(), grabs_.end(),
                       [id](const Grab& grab) { return grab.id == id; });
}

void HotKeyRegistrar::ReadEvents() {
    if (!display_) {
        return;
    }
    Display* display = display_.get();
    std::vector<int> pressed;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) {
            continue;
        }
        const unsigned int mask = event.xkey.state & kHotkeyModifierMask;
        for (const Grab& grab : grabs_) {
            if (grab.keycode == event.xkey.keycode && grab.mask == mask) {
                pressed.push_back(grab.id);
            }
        }
    }
    // Handlers may run modal dialogs; they run after this read has finished.
    for (int id : pressed) {
        QMetaObject::invokeMethod(
            this, [this, id] { emit hotKeyPressed(id); }, Qt::QueuedConnection);
    }
}
