#pragma once

// Keys and mouse buttons as the product's processes exchange them. The declaration order is
// fixed: indexes are shared with the IPC readers and the control-key table. Append only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace input {

enum class KeyName : std::uint8_t
{
    Alt,
    Backspace,
    CapsLock,
    Command,
    Control,
    Delete,
    DownArrow,
    End,
    Escape,
    F1,
    F10,
    F11,
    F12,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    Home,
    LeftArrow,
    Meta,
    Option,
    PageDown,
    PageUp,
    Return,
    RightArrow,
    Shift,
    Space,
    Super,
    Tab,
    UpArrow,
    Windows,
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
    Cancel,
    Clear,
    Pause,
    Kana,
    Hangul,
    Junja,
    Final,
    Hanja,
    Kanji,
    Convert,
    Select,
    Print,
    Execute,
    Snapshot,
    Insert,
    Help,
    Sleep,
    Separator,
    VolumeUp,
    VolumeDown,
    Mute,
    Scroll,
    NumLock,
    RWin,
    Apps,
    Multiply,
    Add,
    Subtract,
    Decimal,
    Divide,
    Equals,
    NumpadEnter,
    RightShift,
    RightControl,
    RightAlt,
    Layout,
    Raw,
};

inline constexpr std::size_t kKeyNameCount = 82;

inline constexpr std::array<std::string_view, kKeyNameCount> kKeyNames = {
    "Alt",        "Backspace", "CapsLock", "Command", "Control",     "Delete",     "DownArrow",    "End",
    "Escape",     "F1",        "F10",      "F11",     "F12",         "F2",         "F3",           "F4",
    "F5",         "F6",        "F7",       "F8",      "F9",          "Home",       "LeftArrow",    "Meta",
    "Option",     "PageDown",  "PageUp",   "Return",  "RightArrow",  "Shift",      "Space",        "Super",
    "Tab",        "UpArrow",   "Windows",  "Numpad0", "Numpad1",     "Numpad2",    "Numpad3",      "Numpad4",
    "Numpad5",    "Numpad6",   "Numpad7",  "Numpad8", "Numpad9",     "Cancel",     "Clear",        "Pause",
    "Kana",       "Hangul",    "Junja",    "Final",   "Hanja",       "Kanji",      "Convert",      "Select",
    "Print",      "Execute",   "Snapshot", "Insert",  "Help",        "Sleep",      "Separator",    "VolumeUp",
    "VolumeDown", "Mute",      "Scroll",   "NumLock", "RWin",        "Apps",       "Multiply",     "Add",
    "Subtract",   "Decimal",   "Divide",   "Equals",  "NumpadEnter", "RightShift", "RightControl", "RightAlt",
    "Layout",     "Raw",
};
static_assert(kKeyNames[static_cast<std::size_t>(KeyName::RightAlt)] == "RightAlt");
static_assert(kKeyNames[static_cast<std::size_t>(KeyName::Raw)] == "Raw");

constexpr std::string_view key_name(KeyName name)
{
    return kKeyNames[static_cast<std::size_t>(name)];
}

// One key: a named key, a character of the keyboard layout, or a raw platform key code.
// Only the member of its variant is set; the others stay zero so that equality is plain.
class Key
{
public:
    constexpr Key() = default;
    // A named key (Alt to RightAlt).
    constexpr Key(KeyName name)
        : name_(name)
    {}
    static constexpr Key layout(char32_t character)
    {
        Key key{KeyName::Layout};
        key.character_ = character;
        return key;
    }
    static constexpr Key raw(std::uint16_t code)
    {
        Key key{KeyName::Raw};
        key.code_ = code;
        return key;
    }

    constexpr KeyName name() const { return name_; }
    constexpr std::size_t index() const { return static_cast<std::size_t>(name_); }
    constexpr char32_t character() const { return character_; }
    constexpr std::uint16_t code() const { return code_; }

    bool operator==(const Key&) const = default;

private:
    KeyName name_ = KeyName::Alt;
    char32_t character_ = 0;
    std::uint16_t code_ = 0;
};

// The form for log lines: "Alt", "Layout('a')", "Raw(57)". Not JSON.
std::string to_text(const Key& key);

enum class MouseButton : std::uint8_t
{
    Left,
    Middle,
    Right,
    Back,
    Forward,
    ScrollUp,
    ScrollDown,
    ScrollLeft,
    ScrollRight,
};

inline constexpr std::array<std::string_view, 9> kMouseButtonNames = {
    "Left", "Middle", "Right", "Back", "Forward", "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight",
};

constexpr std::string_view mouse_button_name(MouseButton button)
{
    return kMouseButtonNames[static_cast<std::size_t>(button)];
}

} // namespace input
