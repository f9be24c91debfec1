#include "windows/SHotKeyCtrl.h"

#include "windows/VirtualKey.h"

#include <QKeyEvent>

namespace {

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R;
}

// The modifiers held, as the start of a combination ("Ctrl+Shift+").
QString PendingText(Qt::KeyboardModifiers modifiers) {
    QString text;
    if (modifiers & Qt::ControlModifier) {
        text += QStringLiteral("Ctrl+");
    }
    if (modifiers & Qt::ShiftModifier) {
        text += QStringLiteral("Shift+");
    }
    if (modifiers & Qt::AltModifier) {
        text += QStringLiteral("Alt+");
    }
    if (modifiers & Qt::MetaModifier) {
        text += QStringLiteral("Meta+");
    }
    return text;
}

} // namespace

bool SHotKeyCtrl::IsAcceptable(uint16_t virtualKey, uint16_t modifiers) {
    if (virtualKey == VirtualKey::NoKey) {
        return false;
    }
    return modifiers != 0 || (virtualKey >= VirtualKey::F1 && virtualKey <= VirtualKey::F24);
}

SHotKeyCtrl::SHotKeyCtrl(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAlignment(Qt::AlignCenter);
    ShowCurrent();
}

void SHotKeyCtrl::SetHotKey(uint16_t virtualKey, uint16_t modifiers) {
    virtualKey_ = virtualKey;
    modifiers_ = modifiers;
    ShowCurrent();
}

void SHotKeyCtrl::ShowCurrent() {
    setText(VirtualKey::Describe(virtualKey_, modifiers_));
}

void SHotKeyCtrl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (IsModifierKey(key)) {
        setText(PendingText(event->modifiers()));
        return;
    }
    const uint16_t virtualKey =
        VirtualKey::FromQtKey(key, event->modifiers().testFlag(Qt::KeypadModifier));
    const uint16_t modifiers = VirtualKey::ModifiersFromQt(event->modifiers());
    // A key without Ctrl, Alt, Shift or the Windows key would be taken from every program on
    // the desktop while grabbed (Backspace, Space, a letter): the combination stays as it was.
    if (!IsAcceptable(virtualKey, modifiers)) {
        ShowCurrent();
        return;
    }
    virtualKey_ = virtualKey;
    modifiers_ = modifiers;
    ShowCurrent();
    emit hotKeySet(virtualKey_, modifiers_);
}

void SHotKeyCtrl::keyReleaseEvent(QKeyEvent* event) {
    // Modifiers let go without a key: the combination stays what it was.
    if (IsModifierKey(event->key()) && event->modifiers() == Qt::NoModifier) {
        ShowCurrent();
    }
    QLineEdit::keyReleaseEvent(event);
}

void SHotKeyCtrl::focusOutEvent(QFocusEvent* event) {
    ShowCurrent();
    QLineEdit::focusOutEvent(event);
}
