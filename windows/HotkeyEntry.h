#pragma once

#include <cstdint>
#include <vector>

// Modifier flags of a hotkey in the stored (Windows MOD_*) encoding.
namespace HotkeyModifier {
constexpr uint16_t Alt = 1;
constexpr uint16_t Control = 2;
constexpr uint16_t Shift = 4;
constexpr uint16_t Win = 8;
} // namespace HotkeyModifier

// One global hotkey in the stored (Windows) form: the id reported when it fires, the
// virtual-key code and the modifier flags above.
struct HotkeyEntry {
    int32_t id = 0;
    uint16_t virtualKey = 0;
    uint16_t modifiers = 0;
};

using HotkeyTable = std::vector<HotkeyEntry>;
