#pragma once
// Translation of the stored hotkey form (Windows virtual-key code, MOD_* flags) to what an X11
// key grab takes: a keysym and a modifier mask.
#include <cstdint>

namespace HotKeyKeysym {

// The keysym of a virtual-key code; 0 (NoSymbol) for a code without one.
unsigned long FromVirtualKey(uint16_t virtualKey);

// The X modifier mask of MOD_* flags: Alt is Mod1, the Windows key Mod4.
unsigned int MaskFromModifiers(uint16_t modifiers);

} // namespace HotKeyKeysym
