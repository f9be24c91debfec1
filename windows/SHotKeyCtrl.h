#pragma once
// The hotkey control of the settings dialog: it shows a combination such as "Ctrl+F1" and takes
// a new one from the next key press with its modifiers. It reports combinations in the stored
// form: a Windows virtual-key code and MOD_* flags (MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4).
// A plain key (no modifier, not a function key) is not taken: the control keeps its value.
#include <QLineEdit>
#include <cstdint>

class SHotKeyCtrl : public QLineEdit {
    Q_OBJECT
public:
    explicit SHotKeyCtrl(QWidget* parent = nullptr);

    // Shows a combination without reporting it.
    void SetHotKey(uint16_t virtualKey, uint16_t modifiers);
    uint16_t VirtualKeyCode() const { return virtualKey_; }
    uint16_t Modifiers() const { return modifiers_; }

    // Whether a key press may become a global hotkey: a key with at least one of Ctrl, Alt,
    // Shift or the Windows key, or a function key F1 to F24 alone.
    static bool IsAcceptable(uint16_t virtualKey, uint16_t modifiers);

signals:
    // A combination was set by a key press.
    void hotKeySet(uint16_t virtualKey, uint16_t modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowCurrent();

    uint16_t virtualKey_ = 0;
    uint16_t modifiers_ = 0;
};
