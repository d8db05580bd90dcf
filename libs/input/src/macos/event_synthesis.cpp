/*
 * Turns one SimulatedEvent into a new CoreGraphics event and leaves the posting to the caller.
 * event_to_cgevent takes over the source, then make chooses the creation call by the variant held;
 * a null from it, whether the input has no mapping or the creation failed, becomes SimulateError.
 * Key events first go through keycode_of, which uses a raw or numbered code directly and looks up
 * a physical key in key_to_macos_keycode. Key releases also pass through clear_auto_key_flags
 * before they are returned.
 */
#include "event_synthesis.h"

#include "virtual_keycodes.h"

#include <limits>

namespace input::macos {

namespace cg = platform::frameworks::cg;

namespace {

// Releases the source when the scope ends, so early returns need no release of their own. Do not
// copy it: each copy would release the same source again.
struct SourceRelease
{
    cg::EventSource* source;
    ~SourceRelease() { cg::release(source); }
};

std::optional<std::uint16_t> keycode_of(const SimulatedKey& key)
{
    if (const auto* raw = std::get_if<RawKey>(&key)) {
        // A code of another platform's kind is refused, because the same number would mean a
        // different key here.
        if (raw->kind != static_cast<std::uint16_t>(RawKind::MacVirtualKeycode)) {
            return std::nullopt;
        }
        return raw->code;
    }
    if (const auto* numbered = std::get_if<NumberedKey>(&key)) {
        // Keeps the low 16 bits, the width of a CoreGraphics key code: 0x10024 becomes 0x0024.
        return static_cast<std::uint16_t>(numbered->code & 0xFFFF);
    }
    return key_to_macos_keycode(std::get<PhysicalKey>(key));
}

// Both limits are included: 2147483647 fits, 2147483648 does not. The wheel deltas are tested with
// this before the narrowing casts, which would otherwise change their value.
bool fits_i32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// Gives an event the caller must release, or null. The source is only borrowed here; its release
// belongs to event_to_cgevent.
cg::Event* make(const SimulatedEvent& event, cg::EventSource* source)
{
    if (const auto* press = std::get_if<KeyPress>(&event)) {
        auto code = keycode_of(press->key);
        return code ? cg::create_keyboard_event(source, *code, true) : nullptr;
    }
    if (const auto* release = std::get_if<KeyRelease>(&event)) {
        auto code = keycode_of(release->key);
        if (!code) {
            return nullptr;
        }
        cg::Event* made = cg::create_keyboard_event(source, *code, false);
        // The flags have to be corrected before the event leaves this function, since the caller
        // may post it as it is. Presses keep the flags they were created with.
        if (made) {
            clear_auto_key_flags(made, *code);
        }
        return made;
    }
    if (std::holds_alternative<ButtonPress>(event) || std::holds_alternative<ButtonRelease>(event)) {
        const bool down = std::holds_alternative<ButtonPress>(event);
        const SimulatedButton button =
            down ? std::get<ButtonPress>(event).button : std::get<ButtonRelease>(event).button;
        // Without this test Other would fall into the right-button branch of the type choice
        // below.
        if (button == SimulatedButton::Other) {
            return nullptr;
        }
        // A button event carries no position, but a mouse event needs one. A blank event made from
        // the HID source reports where the pointer is now, so the click lands there.
        cg::EventSource* hid = cg::create_event_source(cg::kSourceStateHIDSystem);
        if (!hid) {
            return nullptr;
        }
        SourceRelease release_hid{hid};
        cg::Event* probe = cg::create_event(hid);
        if (!probe) {
            return nullptr;
        }
        const cg::Point at = cg::event_location(probe);
        // The location has already been copied out, so the probe can go before the real event is
        // made.
        cg::release(probe);
        const cg::EventType type = button == SimulatedButton::Left
                                       ? (down ? cg::kEventLeftMouseDown : cg::kEventLeftMouseUp)
                                       : (down ? cg::kEventRightMouseDown : cg::kEventRightMouseUp);
        // The last argument is 0 for both buttons: CoreGraphics reads the button number only for
        // the "other" mouse types, so the event type alone says left or right.
        return cg::create_mouse_event(source, type, at, 0);
    }
    if (const auto* move = std::get_if<PointerMove>(&event)) {
        return cg::create_mouse_event(source, cg::kEventMouseMoved, {move->x, move->y}, 0);
    }
    const auto& wheel = std::get<Wheel>(event);
    if (!fits_i32(wheel.delta_x) || !fits_i32(wheel.delta_y)) {
        return nullptr;
    }
    // CoreGraphics takes the vertical wheel first, hence delta_y before delta_x: a delta_x of 5
    // and delta_y of -3 are passed as -3, 5.
    return cg::create_scroll_wheel_event2(source, cg::kScrollEventUnitPixel, 2,
                                          static_cast<std::int32_t>(wheel.delta_y),
                                          static_cast<std::int32_t>(wheel.delta_x));
}

} // namespace

qel_common::Result<cg::Event*, SimulateError> event_to_cgevent(const SimulatedEvent& event, cg::EventSource* source)
{
    // Set up before make runs, so that failure releases the source just as success does. The
    // caller must not use its reference afterwards.
    SourceRelease release_source{source};
    cg::Event* made = make(event, source);
    if (!made) {
        return SimulateError{};
    }
    return made;
}

// Contiguous runs of keys are looked up by offset and the rest one by one. Keys with no entry,
// such as F21 to F24, PrintScreen, ScrollLock and Pause, give no code.
std::optional<std::uint16_t> key_to_macos_keycode(PhysicalKey key)
{
    using enum PhysicalKey;
    // Tables are needed because Mac key codes do not follow the alphabet or the digits. Each table
    // must keep the order of its run in PhysicalKey.
    static constexpr std::uint16_t letters[26] = {
        kvk::A, kvk::B, kvk::C, kvk::D, kvk::E, kvk::F, kvk::G, kvk::H, kvk::I, kvk::J, kvk::K, kvk::L, kvk::M,
        kvk::N, kvk::O, kvk::P, kvk::Q, kvk::R, kvk::S, kvk::T, kvk::U, kvk::V, kvk::W, kvk::X, kvk::Y, kvk::Z};
    static constexpr std::uint16_t digits[10] = {kvk::Digit0, kvk::Digit1, kvk::Digit2, kvk::Digit3, kvk::Digit4,
                                                 kvk::Digit5, kvk::Digit6, kvk::Digit7, kvk::Digit8, kvk::Digit9};
    static constexpr std::uint16_t functions[20] = {
        kvk::F1,  kvk::F2,  kvk::F3,  kvk::F4,  kvk::F5,  kvk::F6,  kvk::F7,  kvk::F8,  kvk::F9,  kvk::F10,
        kvk::F11, kvk::F12, kvk::F13, kvk::F14, kvk::F15, kvk::F16, kvk::F17, kvk::F18, kvk::F19, kvk::F20};
    const auto at = static_cast<unsigned>(key);
    // The range tests rely on each run being unbroken in the enum. KeyC is 2 after KeyA, so it
    // reads letters[2], which is kvk::C.
    if (key >= KeyA && key <= KeyZ) {
        return letters[at - static_cast<unsigned>(KeyA)];
    }
    if (key >= Digit0 && key <= Digit9) {
        return digits[at - static_cast<unsigned>(Digit0)];
    }
    if (key >= F1 && key <= F20) {
        return functions[at - static_cast<unsigned>(F1)];
    }
    if (key >= Numpad0 && key <= Numpad9) {
        return kvk::keypad_digit(at - static_cast<unsigned>(Numpad0));
    }
    switch (key) {
    case Backquote:
        return kvk::Grave;
    case Minus:
        return kvk::Minus;
    case Equal:
        return kvk::Equal;
    case BracketLeft:
        return kvk::LeftBracket;
    case BracketRight:
        return kvk::RightBracket;
    case Semicolon:
        return kvk::Semicolon;
    case Quote:
        return kvk::Quote;
    case Backslash:
        return kvk::Backslash;
    case Comma:
        return kvk::Comma;
    case Period:
        return kvk::Period;
    case Slash:
        return kvk::Slash;
    case Enter:
        return kvk::Return;
    case Tab:
        return kvk::Tab;
    case Space:
        return kvk::Space;
    case Escape:
        return kvk::Escape;
    case Backspace:
        // On the Mac, the key named Delete erases backwards; the forward one has its own code,
        // used for Delete below.
        return kvk::Delete;
    case Delete:
        return kvk::ForwardDelete;
    case ArrowLeft:
        return kvk::LeftArrow;
    case ArrowRight:
        return kvk::RightArrow;
    case ArrowUp:
        return kvk::UpArrow;
    case ArrowDown:
        return kvk::DownArrow;
    case Home:
        return kvk::Home;
    case End:
        return kvk::End;
    case PageUp:
        return kvk::PageUp;
    case PageDown:
        return kvk::PageDown;
    case CapsLock:
        return kvk::CapsLock;
    case ShiftLeft:
        return kvk::Shift;
    case ShiftRight:
        return kvk::RightShift;
    case ControlLeft:
        return kvk::Control;
    case ControlRight:
        return kvk::RightControl;
    case AltLeft:
        return kvk::Option;
    case AltRight:
    case AltGr:
        return kvk::RightOption;
    case MetaLeft:
        return kvk::Command;
    case MetaRight:
        return kvk::RightCommand;
    case Fn:
        return kvk::Function;
    case NumpadDecimal:
        return kvk::KeypadDecimal;
    case NumpadMultiply:
        return kvk::KeypadMultiply;
    case NumpadAdd:
        return kvk::KeypadPlus;
    case NumpadSubtract:
        return kvk::KeypadMinus;
    case NumpadDivide:
        return kvk::KeypadDivide;
    case NumpadEqual:
        return kvk::KeypadEquals;
    case NumpadEnter:
        return kvk::KeypadEnter;
    case VolumeUp:
        return kvk::VolumeUp;
    case VolumeDown:
        return kvk::VolumeDown;
    case VolumeMute:
        return kvk::Mute;
    case IntlBackslash:
        return kvk::IsoSection;
    case IntlYen:
        return kvk::JisYen;
    case IntlRo:
        return kvk::JisUnderscore;
    case NumpadComma:
        return kvk::JisKeypadComma;
    case Lang2:
        return kvk::JisEisu;
    case Lang1:
        return kvk::JisKana;
    case NumLock:
        return kvk::KeypadClear;
    case Insert:
        return kvk::Help;
    case ContextMenu:
        return kvk::ContextualMenu;
    default:
        return std::nullopt;
    }
}

void clear_auto_key_flags(cg::Event* event, std::uint16_t keycode)
{
    // The mask is applied with AND, so it can remove flags but not add them. Key codes outside the
    // lists return early with their flags untouched.
    cg::EventFlags mask = 0;
    switch (keycode) {
    case 64:
    case 71:
    case 79:
    case 80:
    case 96:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
    case 103:
    case 105:
    case 106:
    case 107:
    case 109:
    case 111:
    case 113:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 121:
    case 122:
    case 129:
    case 130:
    case 131:
    case 144:
    case 145:
        // Keeps bits 16 to 22 and bit 8. The next mask, 0x3F0100, also drops bit 22.
        mask = 0x7F0100;
        break;
    case 114:
        mask = 0x3F0100;
        break;
    case 123:
    case 124:
    case 125:
    case 126:
        // Drops bit 21 as well as bit 23: flags of 0xA00100 become 0x000100.
        mask = 0x5F0100;
        break;
    default:
        return;
    }
    cg::event_set_flags(event, cg::event_flags(event) & mask);
}

} // namespace input::macos
