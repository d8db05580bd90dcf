/*
 * Compile-time names for key codes, with one helper that turns a keypad digit into its code. A
 * code stands for a key position and not for what it types: under a French layout the key called Q
 * here types a.
 */
#pragma once

// The Mac's virtual key codes (the kVK_ constants of HIToolbox's Events.h), by the key's
// position on an ANSI keyboard.

#include <cstdint>

namespace input::macos::kvk {

// A is 0x00, so zero is a real key and cannot mean "no key"; kNoKeycode does that.
inline constexpr std::uint16_t A = 0x00, S = 0x01, D = 0x02, F = 0x03, H = 0x04, G = 0x05, Z = 0x06, X = 0x07, C = 0x08,
                               V = 0x09, B = 0x0B, Q = 0x0C, W = 0x0D, E = 0x0E, R = 0x0F, Y = 0x10, T = 0x11, O = 0x1F,
                               U = 0x20, I = 0x22, P = 0x23, L = 0x25, J = 0x26, K = 0x28, N = 0x2D, M = 0x2E;
// The codes do not follow the digits: 6 comes before 5, and 9 before 7. Never compute one from
// Digit1.
inline constexpr std::uint16_t Digit1 = 0x12, Digit2 = 0x13, Digit3 = 0x14, Digit4 = 0x15, Digit6 = 0x16, Digit5 = 0x17,
                               Digit9 = 0x19, Digit7 = 0x1A, Digit8 = 0x1C, Digit0 = 0x1D;
inline constexpr std::uint16_t Equal = 0x18, Minus = 0x1B, RightBracket = 0x1E, LeftBracket = 0x21, Quote = 0x27,
                               Semicolon = 0x29, Backslash = 0x2A, Comma = 0x2B, Slash = 0x2C, Period = 0x2F,
                               Grave = 0x32;
inline constexpr std::uint16_t KeypadDecimal = 0x41, KeypadMultiply = 0x43, KeypadPlus = 0x45, KeypadClear = 0x47,
                               KeypadDivide = 0x4B, KeypadEnter = 0x4C, KeypadMinus = 0x4E, KeypadEquals = 0x51,
                               Keypad0 = 0x52, Keypad8 = 0x5B, Keypad9 = 0x5C;
// Delete is the backspace key; the key that deletes forward is ForwardDelete, 0x75.
inline constexpr std::uint16_t Return = 0x24, Tab = 0x30, Space = 0x31, Delete = 0x33, Escape = 0x35;
inline constexpr std::uint16_t RightCommand = 0x36, Command = 0x37, Shift = 0x38, CapsLock = 0x39, Option = 0x3A,
                               Control = 0x3B, RightShift = 0x3C, RightOption = 0x3D, RightControl = 0x3E,
                               Function = 0x3F;
inline constexpr std::uint16_t VolumeUp = 0x48, VolumeDown = 0x49, Mute = 0x4A;
// Not in numeric order either, so F keys need a lookup. F20 (0x5A) occupies the slot between
// keypad 7 and 8.
inline constexpr std::uint16_t F1 = 0x7A, F2 = 0x78, F3 = 0x63, F4 = 0x76, F5 = 0x60, F6 = 0x61, F7 = 0x62, F8 = 0x64,
                               F9 = 0x65, F10 = 0x6D, F11 = 0x67, F12 = 0x6F, F13 = 0x69, F14 = 0x6B, F15 = 0x71,
                               F16 = 0x6A, F17 = 0x40, F18 = 0x4F, F19 = 0x50, F20 = 0x5A;
inline constexpr std::uint16_t Help = 0x72, Home = 0x73, PageUp = 0x74, ForwardDelete = 0x75, End = 0x77,
                               PageDown = 0x79, LeftArrow = 0x7B, RightArrow = 0x7C, DownArrow = 0x7D, UpArrow = 0x7E;
// IsoSection fills the gap between V (0x09) and B (0x0B).
inline constexpr std::uint16_t ContextualMenu = 0x6E, IsoSection = 0x0A, JisYen = 0x5D, JisUnderscore = 0x5E,
                               JisKeypadComma = 0x5F, JisEisu = 0x66, JisKana = 0x68;

// A key without a code.
inline constexpr std::uint16_t kNoKeycode = 0xFFFF;

// Keypad 0 to 7 are consecutive; 8 and 9 sit apart.
constexpr std::uint16_t keypad_digit(unsigned digit)
{
    // 7 gives 0x52 + 7 = 0x59, while 8 gives 0x5B. Values above 9 also return Keypad9, so callers
    // must pass 0 to 9.
    return digit < 8 ? static_cast<std::uint16_t>(Keypad0 + digit) : (digit == 8 ? Keypad8 : Keypad9);
}

} // namespace input::macos::kvk
