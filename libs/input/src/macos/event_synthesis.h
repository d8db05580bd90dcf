#pragma once

// One physical-level input event (a key by its position, a button, a pointer move, a wheel)
// turned into a CoreGraphics event for the caller to post. Keeps no state; safe from any thread.

#include "events.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace input::macos {

// Keys by their position on the keyboard.
enum class PhysicalKey : std::uint8_t
{
    KeyA,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Backquote,
    Minus,
    Equal,
    BracketLeft,
    BracketRight,
    Semicolon,
    Quote,
    Backslash,
    Comma,
    Period,
    Slash,
    Enter,
    Tab,
    Space,
    Escape,
    Backspace,
    Delete,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    CapsLock,
    ShiftLeft,
    ShiftRight,
    ControlLeft,
    ControlRight,
    AltLeft,
    AltRight,
    AltGr,
    MetaLeft,
    MetaRight,
    Fn,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    NumpadDecimal,
    NumpadMultiply,
    NumpadAdd,
    NumpadSubtract,
    NumpadDivide,
    NumpadEqual,
    NumpadEnter,
    VolumeUp,
    VolumeDown,
    VolumeMute,
    IntlBackslash,
    IntlYen,
    IntlRo,
    NumpadComma,
    Lang2,
    Lang1,
    NumLock,
    Insert,
    ContextMenu,
    PrintScreen,
    ScrollLock,
    Pause,
};

// The raw-code kinds of the platforms; only the macOS virtual key code is used here.
enum class RawKind : std::uint16_t
{
    LinuxEvdev = 0,
    X11 = 1,
    Windows = 2,
    WindowsScancode = 3,
    MacVirtualKeycode = 4,
};

struct NumberedKey
{
    std::uint32_t code = 0;
};

struct RawKey
{
    std::uint16_t kind = 0;
    std::uint16_t code = 0;
};

using SimulatedKey = std::variant<PhysicalKey, NumberedKey, RawKey>;

enum class SimulatedButton : std::uint8_t
{
    Left,
    Right,
    Other,
};

struct KeyPress
{
    SimulatedKey key;
};
struct KeyRelease
{
    SimulatedKey key;
};
struct ButtonPress
{
    SimulatedButton button;
};
struct ButtonRelease
{
    SimulatedButton button;
};
struct PointerMove
{
    double x = 0;
    double y = 0;
};
struct Wheel
{
    std::int64_t delta_x = 0;
    std::int64_t delta_y = 0;
};

using SimulatedEvent = std::variant<KeyPress, KeyRelease, ButtonPress, ButtonRelease, PointerMove, Wheel>;

struct SimulateError
{
    static constexpr std::string_view text = "Could not simulate event";
};

// A new event, or SimulateError. `source` is released by the call on every path.
qel_common::Result<platform::frameworks::cg::Event*, SimulateError>
event_to_cgevent(const SimulatedEvent& event, platform::frameworks::cg::EventSource* source);

std::optional<std::uint16_t> key_to_macos_keycode(PhysicalKey key);
// Clears the flags the system adds by itself to the releases of some keys.
void clear_auto_key_flags(platform::frameworks::cg::Event* event, std::uint16_t keycode);

} // namespace input::macos
