#include "input_injector.h"

#include "input_sources.h"
#include "virtual_keycodes.h"

#include "log.h"
#include "utf8.h"

#include <algorithm>
#include <limits>

namespace input::macos {

namespace cg = platform::frameworks::cg;
namespace carbon = platform::frameworks::carbon;

namespace {

constexpr std::string_view kLogTarget = "input::macos";
constexpr std::size_t kMaxSourceIdBytes = 255;
constexpr std::size_t kTranslateUnits = 4;

// The US (ANSI) key that types each character from apostrophe to 'z' without modifiers.
std::uint16_t fixed_keycode(char32_t c)
{
    if (c >= U'a' && c <= U'z') {
        static constexpr std::uint16_t letters[26] = {
            kvk::A, kvk::B, kvk::C, kvk::D, kvk::E, kvk::F, kvk::G, kvk::H, kvk::I, kvk::J, kvk::K, kvk::L, kvk::M,
            kvk::N, kvk::O, kvk::P, kvk::Q, kvk::R, kvk::S, kvk::T, kvk::U, kvk::V, kvk::W, kvk::X, kvk::Y, kvk::Z};
        return letters[c - U'a'];
    }
    if (c >= U'0' && c <= U'9') {
        static constexpr std::uint16_t digits[10] = {kvk::Digit0, kvk::Digit1, kvk::Digit2, kvk::Digit3, kvk::Digit4,
                                                     kvk::Digit5, kvk::Digit6, kvk::Digit7, kvk::Digit8, kvk::Digit9};
        return digits[c - U'0'];
    }
    switch (c) {
    case U'\'':
        return kvk::Quote;
    case U',':
        return kvk::Comma;
    case U'-':
        return kvk::Minus;
    case U'.':
        return kvk::Period;
    case U'/':
        return kvk::Slash;
    case U';':
        return kvk::Semicolon;
    case U'=':
        return kvk::Equal;
    case U'[':
        return kvk::LeftBracket;
    case U']':
        return kvk::RightBracket;
    case U'\\':
        return kvk::Backslash;
    case U'`':
        return kvk::Grave;
    default:
        return kvk::kNoKeycode;
    }
}

bool bypasses_layout(char32_t c)
{
    return (c >= U'0' && c <= U'9') || c == U'-' || c == U'.' || c == U'/' || c == U'=';
}

// The first character of valid UTF-16 text, or none.
std::optional<char32_t> first_character(const char16_t* text, std::size_t length)
{
    if (length == 0) {
        return std::nullopt;
    }
    std::optional<char32_t> first;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (!first) {
            first = c;
        }
    }
    return first;
}

std::shared_ptr<const carbon::InputSource> layout_source()
{
    for (auto lookup : {carbon::copy_current_keyboard_input_source, carbon::copy_current_keyboard_layout_input_source,
                        carbon::copy_current_ascii_capable_keyboard_layout_input_source}) {
        auto source = lookup();
        if (source && source->layout_data) {
            return source;
        }
    }
    return nullptr;
}

} // namespace

InputInjector::~InputInjector()
{
    cg::release(event_source);
}

std::unique_ptr<InputInjector> input_injector_new()
{
    auto injector = std::make_unique<InputInjector>();
    if (auto seconds = carbon::double_click_interval(); seconds && *seconds > 0) {
        const double ms =
            std::clamp(*seconds * 1000.0, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
        injector->double_click_interval_ms = static_cast<std::uint32_t>(ms);
        qel_common::log::info(kLogTarget,
                              "double click interval: " + std::to_string(injector->double_click_interval_ms));
    }
    injector->event_source = cg::create_event_source(cg::kSourceStateCombinedSession);
    return injector;
}

LayoutKeymap build_layout_keymap(const std::vector<std::uint8_t>& layout, std::string_view source_id)
{
    qel_common::log::info(kLogTarget, "Create keyboard map for " + std::string{source_id});
    LayoutKeymap map;
    std::uint32_t dead_key_state = 0;
    const std::uint32_t keyboard = carbon::keyboard_type();
    for (std::uint16_t code = 0; code < 128; ++code) {
        char16_t text[kTranslateUnits] = {};
        std::size_t length = 0;
        const auto status = carbon::uc_key_translate(layout, code, carbon::kUCKeyActionDisplay, 0, keyboard,
                                                     carbon::kUCKeyTranslateNoDeadKeysMask, &dead_key_state,
                                                     kTranslateUnits, &length, text);
        if (status != carbon::kNoErr) {
            continue;
        }
        if (auto c = first_character(text, length)) {
            map[*c] = code;
        }
    }
    return map;
}

std::uint16_t char_to_keycode(InputInjector& injector, char32_t character)
{
    if (!bypasses_layout(character)) {
        auto source = layout_source();
        if (source && source->source_id && source->source_id->size() <= kMaxSourceIdBytes &&
            qel_common::utf8::is_valid(*source->source_id)) {
            const std::string& id = *source->source_id;
            auto cached = injector.layout_keymaps.find(id);
            if (cached == injector.layout_keymaps.end()) {
                cached = injector.layout_keymaps.emplace(id, build_layout_keymap(*source->layout_data, id)).first;
            }
            if (auto it = cached->second.find(character); it != cached->second.end()) {
                return it->second;
            }
        }
    }
    return fixed_keycode(character);
}

std::uint16_t key_to_keycode(InputInjector& injector, const Key& key)
{
    using enum KeyName;
    switch (key.name()) {
    case Alt:
    case Option:
        return kvk::Option;
    case Command:
    case Meta:
    case Super:
    case Windows:
        return kvk::Command;
    case RWin:
        return kvk::RightCommand;
    case Backspace:
        return kvk::Delete;
    case Delete:
        return kvk::ForwardDelete;
    case Control:
        return kvk::Control;
    case Shift:
        return kvk::Shift;
    case CapsLock:
        return kvk::CapsLock;
    case Space:
        return kvk::Space;
    case Tab:
        return kvk::Tab;
    case Return:
        return kvk::Return;
    case Escape:
        return kvk::Escape;
    case Home:
        return kvk::Home;
    case End:
        return kvk::End;
    case PageUp:
        return kvk::PageUp;
    case PageDown:
        return kvk::PageDown;
    case Help:
        return kvk::Help;
    case F1:
        return kvk::F1;
    case F2:
        return kvk::F2;
    case F3:
        return kvk::F3;
    case F4:
        return kvk::F4;
    case F5:
        return kvk::F5;
    case F6:
        return kvk::F6;
    case F7:
        return kvk::F7;
    case F8:
        return kvk::F8;
    case F9:
        return kvk::F9;
    case F10:
        return kvk::F10;
    case F11:
        return kvk::F11;
    case F12:
        return kvk::F12;
    case LeftArrow:
        return kvk::LeftArrow;
    case RightArrow:
        return kvk::RightArrow;
    case UpArrow:
        return kvk::UpArrow;
    case DownArrow:
        return kvk::DownArrow;
    case Mute:
        return kvk::Mute;
    case VolumeUp:
        return kvk::VolumeUp;
    case VolumeDown:
        return kvk::VolumeDown;
    case RightShift:
        return kvk::RightShift;
    case RightControl:
        return kvk::RightControl;
    case RightAlt:
        return kvk::RightOption;
    case Numpad0:
    case Numpad1:
    case Numpad2:
    case Numpad3:
    case Numpad4:
    case Numpad5:
    case Numpad6:
    case Numpad7:
    case Numpad8:
    case Numpad9:
        return kvk::keypad_digit(static_cast<unsigned>(key.index() - static_cast<std::size_t>(Numpad0)));
    case Multiply:
        return kvk::KeypadMultiply;
    case Add:
        return kvk::KeypadPlus;
    case Subtract:
        return kvk::KeypadMinus;
    case Decimal:
        return kvk::KeypadDecimal;
    case Divide:
        return kvk::KeypadDivide;
    case Equals:
        return kvk::KeypadEquals;
    case NumpadEnter:
        return kvk::KeypadEnter;
    case Clear:
    case NumLock:
        return kvk::KeypadClear;
    case Snapshot:
        return kvk::F13;
    case Layout:
        return char_to_keycode(injector, key.character());
    case Raw:
        return key.code();
    case Cancel:
    case Pause:
    case Kana:
    case Hangul:
    case Junja:
    case Final:
    case Hanja:
    case Kanji:
    case Convert:
    case Select:
    case Print:
    case Execute:
    case Insert:
    case Sleep:
    case Separator:
    case Scroll:
    case Apps:
        return kvk::kNoKeycode;
    }
    return kvk::kNoKeycode;
}

void post_key_event(cg::EventFlags flags, bool ignore_flags, cg::Event* event, std::uint16_t keycode)
{
    // F11 keeps the flags it was made with unless there are flags to put on it.
    const bool put_flags = keycode == kvk::F11 ? (!ignore_flags && flags != 0) : !ignore_flags;
    if (put_flags) {
        cg::event_set_flags(event, flags);
    }
    cg::event_set_integer_field(event, cg::kEventSourceUserData, kSyntheticInputMark);
    cg::post(cg::kHIDEventTap, event);
    cg::release(event);
}

} // namespace input::macos
