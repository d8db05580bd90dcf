#pragma once

// The macOS back end of the input library: product key names and characters to virtual key
// codes (characters through the active keyboard layout, one map per layout built once) and the
// posting of key events that carry the synthetic-input mark, which privacy mode lets through.
// Not thread-safe: its owner keeps it behind a lock.

#include "key.h"

#include "events.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace input::macos {

// Set in the source user-data field of every event the input library posts.
inline constexpr std::int64_t kSyntheticInputMark = 100;

using LayoutKeymap = std::unordered_map<char32_t, std::uint16_t>;

struct InputInjector
{
    InputInjector() = default;
    ~InputInjector();
    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    // Combined-state source for the caller's keyboard and mouse events; none if creation failed.
    platform::frameworks::cg::EventSource* event_source = nullptr;
    std::optional<std::chrono::steady_clock::time_point> last_click_time;
    std::int64_t click_count = 1;
    platform::frameworks::cg::EventFlags flags = 0;
    std::uint32_t double_click_interval_ms = 500;
    bool ignore_flags = false;
    // By input-source id; never invalidated, so a layout changed under the same id keeps its map.
    std::unordered_map<std::string, LayoutKeymap> layout_keymaps;
};

std::unique_ptr<InputInjector> input_injector_new();

// 0xFFFF when the key has no code.
std::uint16_t key_to_keycode(InputInjector& injector, const Key& key);
std::uint16_t char_to_keycode(InputInjector& injector, char32_t character);
// What each of the codes 0 to 127 types without modifiers; a later code wins a character.
LayoutKeymap build_layout_keymap(const std::vector<std::uint8_t>& layout, std::string_view source_id);
// Puts the injector's flags on the event (see the F11 rule), marks it, posts it at the HID
// location and releases it.
void post_key_event(platform::frameworks::cg::EventFlags flags, bool ignore_flags,
                    platform::frameworks::cg::Event* event, std::uint16_t keycode);

} // namespace input::macos
