#pragma once

// Carbon's text input sources and key translation, and NSEvent's double-click interval, as the
// input library reads them. On Linux a layout's data is a table of what each of the 128 key
// codes types without modifiers; US ANSI and French are built in, tests choose which of the
// three current-source lookups find what, and every translation is counted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::frameworks::carbon {

struct InputSource
{
    // kTISPropertyUnicodeKeyLayoutData; none when the source has no Unicode layout.
    std::optional<std::vector<std::uint8_t>> layout_data;
    // kTISPropertyInputSourceID, as the bytes it gives (not always UTF-8).
    std::optional<std::string> source_id;
};

// The TISCopyCurrent… lookups; a null reference when there is no such source.
std::shared_ptr<const InputSource> copy_current_keyboard_input_source();
std::shared_ptr<const InputSource> copy_current_keyboard_layout_input_source();
std::shared_ptr<const InputSource> copy_current_ascii_capable_keyboard_layout_input_source();

constexpr std::uint16_t kUCKeyActionDisplay = 3;
constexpr std::uint32_t kUCKeyTranslateNoDeadKeysMask = 0x80000000;
constexpr std::int32_t kNoErr = 0;
constexpr std::int32_t kParamErr = -50;

// UCKeyTranslate: the UTF-16 text of `code` in the layout, at most `max_length` units.
std::int32_t uc_key_translate(const std::vector<std::uint8_t>& layout, std::uint16_t code, std::uint16_t action,
                              std::uint32_t modifier_state, std::uint32_t keyboard_type, std::uint32_t options,
                              std::uint32_t* dead_key_state, std::size_t max_length, std::size_t* actual_length,
                              char16_t* text);
// LMGetKbdType.
std::uint32_t keyboard_type();
// [NSEvent doubleClickInterval] in seconds; none when the class cannot be found.
std::optional<double> double_click_interval();

namespace layouts {

std::vector<std::uint8_t> us_ansi();
std::vector<std::uint8_t> french();
// A layout of the given texts per key code (the rest type nothing).
std::vector<std::uint8_t> from_texts(const std::vector<std::pair<std::uint16_t, std::u16string>>& texts);

// What the three lookups find, in their order; the default is the US layout for all three.
void set_sources(std::shared_ptr<const InputSource> keyboard, std::shared_ptr<const InputSource> keyboard_layout,
                 std::shared_ptr<const InputSource> ascii_capable);
void set_double_click_interval(std::optional<double> seconds);
std::size_t translations();
void reset();

} // namespace layouts

} // namespace platform::frameworks::carbon
