/*
 * Maps Windows virtual-key codes to X keysyms and modifier flags to X modifier bits, without state
 * or an X connection. Codes in unbroken runs are computed from the first of their run; the rest
 * are looked up in a table.
 */
#include "app/HotKeyKeysym.h"

#include "windows/HotkeyEntry.h"

#include <X11/X.h>
#include <X11/keysym.h>
#include <array>

namespace HotKeyKeysym {
namespace {

struct KeyPair {
    uint16_t virtualKey;
    unsigned long keysym;
};

// Holds the codes outside the computed ranges, each once; the search takes the first match, so a
// second entry for a code would have no effect. The punctuation codes from 0xBA on follow the US
// layout.
constexpr std::array kOtherKeys{
    KeyPair{0x08, XK_BackSpace}, KeyPair{0x09, XK_Tab},          KeyPair{0x0D, XK_Return},
    KeyPair{0x13, XK_Pause},     KeyPair{0x1B, XK_Escape},       KeyPair{0x20, XK_space},
    KeyPair{0x21, XK_Prior},     KeyPair{0x22, XK_Next},         KeyPair{0x23, XK_End},
    KeyPair{0x24, XK_Home},      KeyPair{0x25, XK_Left},         KeyPair{0x26, XK_Up},
    KeyPair{0x27, XK_Right},     KeyPair{0x28, XK_Down},         KeyPair{0x2C, XK_Print},
    KeyPair{0x2D, XK_Insert},    KeyPair{0x2E, XK_Delete},       KeyPair{0x6A, XK_KP_Multiply},
    KeyPair{0x6B, XK_KP_Add},    KeyPair{0x6D, XK_KP_Subtract},  KeyPair{0x6E, XK_KP_Decimal},
    KeyPair{0x6F, XK_KP_Divide}, KeyPair{0xBA, XK_semicolon},    KeyPair{0xBB, XK_equal},
    KeyPair{0xBC, XK_comma},     KeyPair{0xBD, XK_minus},        KeyPair{0xBE, XK_period},
    KeyPair{0xBF, XK_slash},     KeyPair{0xC0, XK_grave},        KeyPair{0xDB, XK_bracketleft},
    KeyPair{0xDC, XK_backslash}, KeyPair{0xDD, XK_bracketright}, KeyPair{0xDE, XK_apostrophe},
};

} // namespace

unsigned long FromVirtualKey(uint16_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Gives the lowercase keysym, the one the key has without Shift: 'C' becomes XK_a + 2,
        // which is XK_c. Shift travels in the modifier mask instead.
        return XK_a + (virtualKey - 'A');
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        return XK_0 + (virtualKey - '0');
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x87) { // F1 to F24
        // The function keysyms are consecutive too: 0x74 gives XK_F1 + 4, which is XK_F5.
        return XK_F1 + (virtualKey - 0x70);
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) { // numeric keypad digits
        return XK_KP_0 + (virtualKey - 0x60);
    }
    for (const KeyPair& pair : kOtherKeys) {
        if (pair.virtualKey == virtualKey) {
            return pair.keysym;
        }
    }
    return NoSymbol;
}

unsigned int MaskFromModifiers(uint16_t modifiers) {
    // Flags add up: Control with Alt gives ControlMask | Mod1Mask. No flags give 0, and bits other
    // than these four are ignored.
    unsigned int mask = 0;
    if (modifiers & HotkeyModifier::Alt) {
        mask |= Mod1Mask;
    }
    if (modifiers & HotkeyModifier::Control) {
        mask |= ControlMask;
    }
    if (modifiers & HotkeyModifier::Shift) {
        mask |= ShiftMask;
    }
    if (modifiers & HotkeyModifier::Win) {
        mask |= Mod4Mask;
    }
    return mask;
}

} // namespace HotKeyKeysym
