/*
 * Finds the macOS key code for a Key and posts finished key events. In key_to_keycode raw codes
 * pass straight through, named keys go by way of physical_key to event synthesis's table, and
 * characters go to char_to_keycode. That one searches a map of the active keyboard layout and
 * falls back to the US positions in fixed_key. Maps are built on first need by build_layout_keymap
 * and kept by source id in the injector, which also owns an event source. post_key_event is the
 * last step and consumes the event.
 */
#include "input_injector.h"

#include "event_synthesis.h"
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
// Room for the UTF-16 text of one key press: four plain characters or two surrogate pairs.
constexpr std::size_t kTranslateUnits = 4;

// The US (ANSI) key that types each character from apostrophe to 'z' without modifiers; its code
// is the physical key's.
std::optional<PhysicalKey> fixed_key(char32_t c)
{
    using enum PhysicalKey;
    // Works by offset, so KeyA to KeyZ must stay contiguous: 'c' is 2 after 'a' and gives KeyC.
    // Capitals are not matched and end up with no key.
    if (c >= U'a' && c <= U'z') {
        return static_cast<PhysicalKey>(static_cast<unsigned>(KeyA) + (c - U'a'));
    }
    if (c >= U'0' && c <= U'9') {
        return static_cast<PhysicalKey>(static_cast<unsigned>(Digit0) + (c - U'0'));
    }
    switch (c) {
    case U'\'':
        return Quote;
    case U',':
        return Comma;
    case U'-':
        return Minus;
    case U'.':
        return Period;
    case U'/':
        return Slash;
    case U';':
        return Semicolon;
    case U'=':
        return Equal;
    case U'[':
        return BracketLeft;
    case U']':
        return BracketRight;
    case U'\\':
        return Backslash;
    case U'`':
        return Backquote;
    default:
        return std::nullopt;
    }
}

// Folds two failures into kNoKeycode: no physical key at all, and a physical key that has no Mac
// code.
std::uint16_t keycode_of(std::optional<PhysicalKey> key)
{
    return key ? key_to_macos_keycode(*key).value_or(kvk::kNoKeycode) : kvk::kNoKeycode;
}

// The physical key a named key stands for; its code is event synthesis's. Layout and Raw have
// none: they carry their own.
std::optional<PhysicalKey> physical_key(KeyName name)
{
    using enum KeyName;
    using Physical = PhysicalKey;
    // Several names may share one key, as Command, Meta, Super and Windows do. Every KeyName is
    // listed and there is no default, so compiler switch warnings can point out a newly added
    // name.
    switch (name) {
    case Alt:
    case Option:
        return Physical::AltLeft;
    case Command:
    case Meta:
    case Super:
    case Windows:
        return Physical::MetaLeft;
    case RWin:
        return Physical::MetaRight;
    case Backspace:
        return Physical::Backspace;
    case Delete:
        return Physical::Delete;
    case Control:
        return Physical::ControlLeft;
    case Shift:
        return Physical::ShiftLeft;
    case CapsLock:
        return Physical::CapsLock;
    case Space:
        return Physical::Space;
    case Tab:
        return Physical::Tab;
    case Return:
        return Physical::Enter;
    case Escape:
        return Physical::Escape;
    case Home:
        return Physical::Home;
    case End:
        return Physical::End;
    case PageUp:
        return Physical::PageUp;
    case PageDown:
        return Physical::PageDown;
    // The Mac's Help key sits where other keyboards have Insert.
    case Help:
        return Physical::Insert;
    case F1:
        return Physical::F1;
    case F2:
        return Physical::F2;
    case F3:
        return Physical::F3;
    case F4:
        return Physical::F4;
    case F5:
        return Physical::F5;
    case F6:
        return Physical::F6;
    case F7:
        return Physical::F7;
    case F8:
        return Physical::F8;
    case F9:
        return Physical::F9;
    case F10:
        return Physical::F10;
    case F11:
        return Physical::F11;
    case F12:
        return Physical::F12;
    case LeftArrow:
        return Physical::ArrowLeft;
    case RightArrow:
        return Physical::ArrowRight;
    case UpArrow:
        return Physical::ArrowUp;
    case DownArrow:
        return Physical::ArrowDown;
    case Mute:
        return Physical::VolumeMute;
    case VolumeUp:
        return Physical::VolumeUp;
    case VolumeDown:
        return Physical::VolumeDown;
    case RightShift:
        return Physical::ShiftRight;
    case RightControl:
        return Physical::ControlRight;
    case RightAlt:
        return Physical::AltRight;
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
        // Needs the keypad digits in the same unbroken order in both enums: Numpad7 is 7 after
        // Numpad0, which gives Physical::Numpad7.
        return static_cast<Physical>(static_cast<unsigned>(Physical::Numpad0) +
                                     (static_cast<unsigned>(name) - static_cast<unsigned>(Numpad0)));
    case Multiply:
        return Physical::NumpadMultiply;
    case Add:
        return Physical::NumpadAdd;
    case Subtract:
        return Physical::NumpadSubtract;
    case Decimal:
        return Physical::NumpadDecimal;
    case Divide:
        return Physical::NumpadDivide;
    case Equals:
        return Physical::NumpadEqual;
    case NumpadEnter:
        return Physical::NumpadEnter;
    // Both give the keypad's Clear key, which the Mac has in Num Lock's place.
    case Clear:
    case NumLock:
        return Physical::NumLock;
    // F13 sits where PC keyboards have Print Screen.
    case Snapshot:
        return Physical::F13;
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
    case Layout:
    case Raw:
        return std::nullopt;
    }
    // Reached only by a value outside the enum, for example from a cast integer.
    return std::nullopt;
}

// These characters are also on the keypad, whose key codes are higher than those of the main keys.
// As the highest code wins in the layout map, a lookup could return the keypad key; skipping the
// map gives the main one.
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
    // The scan goes on after the first character is found, so that an unpaired surrogate anywhere
    // rejects the whole text.
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment then steps over the low half.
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
    // The order matters: the source in use comes first, but an input method may have no layout
    // data of its own. The later lookups then supply a plain layout; null means that none of the
    // three had data.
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
    // A missing, zero or negative interval leaves the injector's initial value in place.
    if (auto seconds = carbon::double_click_interval(); seconds && *seconds > 0) {
        // Clamped before the cast, because converting a double that is too large for the integer
        // type is undefined. 0.5 seconds becomes 500; fractions of a millisecond are cut off.
        const double ms =
            std::clamp(*seconds * 1000.0, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
        injector->double_click_interval_ms = static_cast<std::uint32_t>(ms);
        qel_common::log::info(kLogTarget,
                              "double click interval: " + std::to_string(injector->double_click_interval_ms));
    }
    injector->event_source = cg::create_event_source(cg::kSourceStateCombinedSession);
    return injector;
}

// Asks the layout what each key code from 0 to 127 types without modifiers, and stores the answers
// the other way round, from character to code. Characters that need Shift or Option are therefore
// absent unless some key also types them plainly.
LayoutKeymap build_layout_keymap(const std::vector<std::uint8_t>& layout, std::string_view source_id)
{
    qel_common::log::info(kLogTarget, "Create keyboard map for " + std::string{source_id});
    LayoutKeymap map;
    std::uint32_t dead_key_state = 0;
    const std::uint32_t keyboard = carbon::keyboard_type();
    for (std::uint16_t code = 0; code < 128; ++code) {
        char16_t text[kTranslateUnits] = {};
        std::size_t length = 0;
        // The no-dead-keys option makes an accent key yield its own character at once; otherwise
        // its pending state could alter the result for the next code in the loop.
        const auto status = carbon::uc_key_translate(layout, code, carbon::kUCKeyActionDisplay, 0, keyboard,
                                                     carbon::kUCKeyTranslateNoDeadKeysMask, &dead_key_state,
                                                     kTranslateUnits, &length, text);
        if (status != carbon::kNoErr) {
            continue;
        }
        if (auto c = first_character(text, length)) {
            // Plain assignment lets a later code replace an earlier one when two keys type the
            // same character.
            map[*c] = code;
        }
    }
    return map;
}

std::uint16_t char_to_keycode(InputInjector& injector, char32_t character)
{
    if (!bypasses_layout(character)) {
        auto source = layout_source();
        // The id serves as cache key and log text, so it must be present, at most 255 bytes and
        // valid UTF-8. Otherwise the layout is passed over and the US position is used.
        if (source && source->source_id && source->source_id->size() <= kMaxSourceIdBytes &&
            qel_common::utf8::is_valid(*source->source_id)) {
            const std::string& id = *source->source_id;
            auto cached = injector.layout_keymaps.find(id);
            if (cached == injector.layout_keymaps.end()) {
                // layout_data can be dereferenced because layout_source returns only sources that
                // have it. The map is kept even if empty, so each id is translated once per
                // injector.
                cached = injector.layout_keymaps.emplace(id, build_layout_keymap(*source->layout_data, id)).first;
            }
            if (auto it = cached->second.find(character); it != cached->second.end()) {
                return it->second;
            }
        }
    }
    // Also reached when the layout has no plain key for the character. One that fixed_key does not
    // know either gives kNoKeycode.
    return keycode_of(fixed_key(character));
}

std::uint16_t key_to_keycode(InputInjector& injector, const Key& key)
{
    switch (key.name()) {
    case KeyName::Layout:
        return char_to_keycode(injector, key.character());
    case KeyName::Raw:
        // Taken as a Mac key code without any lookup or range check.
        return key.code();
    default:
        return keycode_of(physical_key(key.name()));
    }
}

// Takes ownership of the event and releases it after posting, so the caller must not use it again.
void post_key_event(cg::EventFlags flags, bool ignore_flags, cg::Event* event, std::uint16_t keycode)
{
    // F11 keeps the flags it was made with unless there are flags to put on it.
    const bool put_flags = keycode == kvk::F11 ? (!ignore_flags && flags != 0) : !ignore_flags;
    // With flags of 0 and ignore_flags false, a key other than F11 has its existing flags wiped.
    if (put_flags) {
        cg::event_set_flags(event, flags);
    }
    // The mark has to be on the event before it is posted, or receivers would see it unmarked.
    cg::event_set_integer_field(event, cg::kEventSourceUserData, kSyntheticInputMark);
    cg::post(cg::kHIDEventTap, event);
    cg::release(event);
}

} // namespace input::macos
