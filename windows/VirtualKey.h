#pragma once
// Windows virtual-key codes of the keys a global hotkey may use, and their Qt keys. The hotkey
// editor turns a key press into a code; the code is what the settings file stores.
#include <QKeyCombination>
#include <QString>
#include <cstdint>

namespace VirtualKey {

constexpr uint16_t NoKey = 0;
constexpr uint16_t F1 = 0x70;
constexpr uint16_t F2 = 0x71;
constexpr uint16_t F3 = 0x72;
constexpr uint16_t F4 = 0x73;
constexpr uint16_t F12 = 0x7B;
constexpr uint16_t F24 = 0x87;

// The code of a key press, None for keys a hotkey cannot use (modifiers alone among them).
// `keypad` tells a key of the numeric keypad, which has codes of its own.
uint16_t FromQtKey(int qtKey, bool keypad);

// The Qt key of a code, Qt::Key_unknown for a code outside the table.
Qt::Key ToQtKey(uint16_t virtualKey);

// Modifier flags (HotkeyModifier) from Qt's keyboard modifiers, and back.
uint16_t ModifiersFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers ModifiersToQt(uint16_t modifiers);

// The combination as a person reads it, "Ctrl+F1"; "无" when the key is not set.
QString Describe(uint16_t virtualKey, uint16_t modifiers);

} // namespace VirtualKey
