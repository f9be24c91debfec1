/*
 * Converts between Qt keys and virtual-key codes, and between the two sets of modifier flags,
 * using arithmetic for contiguous ranges and small tables for the rest. FromQtKey takes a key
 * press to a code, and Describe goes back through ToQtKey and ModifiersToQt to make readable text.
 * The two directions are not exact inverses: several Qt keys can share one code, and a keypad code
 * loses its keypad origin when turned into a Qt key. The tables are constant, so no state is kept
 * between calls.
 */
#include "windows/VirtualKey.h"

#include "windows/HotkeyEntry.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <array>
#include <span>

namespace VirtualKey {
namespace {

// One code and its Qt key. Key_Minus stands for 0xBD in one table and 0x6D in another, so the
// keypad entries need a table of their own: lookups stop at the first match.
struct KeyPair {
    uint16_t virtualKey;
    Qt::Key qtKey;
};

// Keys outside the letter, digit and function-key ranges.
constexpr std::array kOtherKeys{
    KeyPair{0x08, Qt::Key_Backspace},    KeyPair{0x09, Qt::Key_Tab},
    KeyPair{0x0D, Qt::Key_Return},       KeyPair{0x13, Qt::Key_Pause},
    KeyPair{0x1B, Qt::Key_Escape},       KeyPair{0x20, Qt::Key_Space},
    KeyPair{0x21, Qt::Key_PageUp},       KeyPair{0x22, Qt::Key_PageDown},
    KeyPair{0x23, Qt::Key_End},          KeyPair{0x24, Qt::Key_Home},
    KeyPair{0x25, Qt::Key_Left},         KeyPair{0x26, Qt::Key_Up},
    KeyPair{0x27, Qt::Key_Right},        KeyPair{0x28, Qt::Key_Down},
    KeyPair{0x2C, Qt::Key_Print},        KeyPair{0x2D, Qt::Key_Insert},
    KeyPair{0x2E, Qt::Key_Delete},       KeyPair{0xBA, Qt::Key_Semicolon},
    KeyPair{0xBB, Qt::Key_Equal},        KeyPair{0xBC, Qt::Key_Comma},
    KeyPair{0xBD, Qt::Key_Minus},        KeyPair{0xBE, Qt::Key_Period},
    KeyPair{0xBF, Qt::Key_Slash},        KeyPair{0xC0, Qt::Key_QuoteLeft},
    KeyPair{0xDB, Qt::Key_BracketLeft},  KeyPair{0xDC, Qt::Key_Backslash},
    KeyPair{0xDD, Qt::Key_BracketRight}, KeyPair{0xDE, Qt::Key_Apostrophe},
};

// Keys of the numeric keypad other than its digits.
constexpr std::array kKeypadKeys{
    KeyPair{0x6A, Qt::Key_Asterisk}, KeyPair{0x6B, Qt::Key_Plus},  KeyPair{0x6D, Qt::Key_Minus},
    KeyPair{0x6E, Qt::Key_Period},   KeyPair{0x6F, Qt::Key_Slash},
};

// Symbols typed with Shift on a US layout, reported by the key they are on (Shift is among
// the modifiers anyway).
constexpr std::array kShiftedKeys{
    KeyPair{'1', Qt::Key_Exclam},      KeyPair{'2', Qt::Key_At},
    KeyPair{'3', Qt::Key_NumberSign},  KeyPair{'4', Qt::Key_Dollar},
    KeyPair{'5', Qt::Key_Percent},     KeyPair{'6', Qt::Key_AsciiCircum},
    KeyPair{'7', Qt::Key_Ampersand},   KeyPair{'8', Qt::Key_Asterisk},
    KeyPair{'9', Qt::Key_ParenLeft},   KeyPair{'0', Qt::Key_ParenRight},
    KeyPair{0xBD, Qt::Key_Underscore}, KeyPair{0xBB, Qt::Key_Plus},
    KeyPair{0xDB, Qt::Key_BraceLeft},  KeyPair{0xDD, Qt::Key_BraceRight},
    KeyPair{0xDC, Qt::Key_Bar},        KeyPair{0xBA, Qt::Key_Colon},
    KeyPair{0xDE, Qt::Key_QuoteDbl},   KeyPair{0xBC, Qt::Key_Less},
    KeyPair{0xBE, Qt::Key_Greater},    KeyPair{0xBF, Qt::Key_Question},
    KeyPair{0xC0, Qt::Key_AsciiTilde}, KeyPair{0x09, Qt::Key_Backtab},
};

// The keypad digits are contiguous, so a digit's code is this base plus its value.
constexpr uint16_t kNumpad0 = 0x60;
constexpr uint16_t kNumpad9 = 0x69;

} // namespace

// The keypad is tested first because Qt uses the same key values for both digit rows: Key_5 gives
// 0x65 with `keypad` set and 0x35 without. A keypad key that matches nothing in that block, such
// as Key_Home, falls through to the general lookups and gets 0x24.
uint16_t FromQtKey(int qtKey, bool keypad) {
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
            return static_cast<uint16_t>(kNumpad0 + (qtKey - Qt::Key_0));
        }
        // This has to come before the shifted symbols, where Key_Asterisk would be reported as the
        // '8' key instead of 0x6A.
        for (const KeyPair& pair : kKeypadKeys) {
            if (pair.qtKey == qtKey) {
                return pair.virtualKey;
            }
        }
        // Keypad Enter shares the code of Return, so ToQtKey later gives Key_Return for it.
        if (qtKey == Qt::Key_Enter) {
            return 0x0D;
        }
    }
    // Letters and digits share their codes with Qt's keys (the ASCII capitals and digits).
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return static_cast<uint16_t>(qtKey);
    }
    // Both ranges are contiguous: Key_F5 is 4 past Key_F1, giving 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return static_cast<uint16_t>(F1 + (qtKey - Qt::Key_F1));
    }
    for (const auto& table :
         {std::span<const KeyPair>(kOtherKeys), std::span<const KeyPair>(kShiftedKeys)}) {
        for (const KeyPair& pair : table) {
            if (pair.qtKey == qtKey) {
                return pair.virtualKey;
            }
        }
    }
    return NoKey;
}

// kShiftedKeys is left out here, so a code gives the unshifted key: '1' becomes Key_1, not
// Key_Exclam. Keypad codes give the plain key, 0x65 becoming Key_5 just as 0x35 does, so a caller
// that cares about the difference must look at the code itself.
Qt::Key ToQtKey(uint16_t virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return static_cast<Qt::Key>(virtualKey);
    }
    if (virtualKey >= F1 && virtualKey <= F24) {
        return static_cast<Qt::Key>(Qt::Key_F1 + (virtualKey - F1));
    }
    if (virtualKey >= kNumpad0 && virtualKey <= kNumpad9) {
        return static_cast<Qt::Key>(Qt::Key_0 + (virtualKey - kNumpad0));
    }
    for (const KeyPair& pair : kOtherKeys) {
        if (pair.virtualKey == virtualKey) {
            return pair.qtKey;
        }
    }
    for (const KeyPair& pair : kKeypadKeys) {
        if (pair.virtualKey == virtualKey) {
            return pair.qtKey;
        }
    }
    return Qt::Key_unknown;
}

// Flags other than these four are dropped, KeypadModifier among them; FromQtKey receives that fact
// as a separate argument.
uint16_t ModifiersFromQt(Qt::KeyboardModifiers modifiers) {
    uint16_t flags = 0;
    if (modifiers & Qt::AltModifier) {
        flags |= HotkeyModifier::Alt;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= HotkeyModifier::Control;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= HotkeyModifier::Shift;
    }
    if (modifiers & Qt::MetaModifier) {
        flags |= HotkeyModifier::Win;
    }
    return flags;
}

Qt::KeyboardModifiers ModifiersToQt(uint16_t modifiers) {
    Qt::KeyboardModifiers qt;
    if (modifiers & HotkeyModifier::Alt) {
        qt |= Qt::AltModifier;
    }
    if (modifiers & HotkeyModifier::Control) {
        qt |= Qt::ControlModifier;
    }
    if (modifiers & HotkeyModifier::Shift) {
        qt |= Qt::ShiftModifier;
    }
    if (modifiers & HotkeyModifier::Win) {
        qt |= Qt::MetaModifier;
    }
    return qt;
}

// Without a known key the modifiers are ignored and only the "not set" text is returned.
QString Describe(uint16_t virtualKey, uint16_t modifiers) {
    const Qt::Key key = ToQtKey(virtualKey);
    if (key == Qt::Key_unknown) {
        return QCoreApplication::translate("VirtualKey", "无");
    }
    QString text = QKeySequence(QKeyCombination(ModifiersToQt(modifiers), key))
                       .toString(QKeySequence::PortableText);
    // Each keypad code that gets this far has a one-character key name, so the label goes before
    // the last character: Ctrl with 0x65 turns "Ctrl+5" into "Ctrl+Num 5". Counting from the end
    // also handles the plus key, where "Ctrl++" becomes "Ctrl+Num +" and a search for "+" would be
    // ambiguous.
    if (virtualKey >= kNumpad0 && virtualKey <= 0x6F) {
        text.insert(text.size() - 1, QStringLiteral("Num "));
    }
    return text;
}

} // namespace VirtualKey
