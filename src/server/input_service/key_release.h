#pragma once

// The keys the input service holds down on a remote peer's behalf, and their release before the
// process ends, so that no key stays stuck. Key-ups are synthesised on the main queue: the
// key-code form through the input library's injector (behind its own mutex), the raw form
// through event synthesis to the tap location the input service set up.

#include "event_synthesis.h"
#include "events.h"
#include "key.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace libtarnwick::server::input_service {

struct RawPressedKey
{
    // Kind 4 is the macOS virtual key code.
    std::uint16_t kind = 0;
    std::uint16_t code = 0;
    bool operator==(const RawPressedKey&) const = default;
};

// Up to 9998 a control key of control_key_table; above, a character: the number minus 9999.
struct CodePressedKey
{
    std::uint64_t number = 0;
    bool operator==(const CodePressedKey&) const = default;
};

using PressedKey = std::variant<RawPressedKey, CodePressedKey>;

// The input service's bookkeeping.
void record_pressed_key(const PressedKey& key);
void forget_pressed_key(const PressedKey& key);
std::size_t pressed_key_count();

// The control key of a number, none for 0, 76 and above and the keys that have no number.
std::optional<input::Key> control_key(std::uint64_t number);
// The key a key-code form stands for (NUL for a number that is no Unicode scalar value); none
// when a control number has no key.
std::optional<input::Key> key_of(const CodePressedKey& key);

// Where raw key events go: none posts nothing (the default).
void set_raw_event_tap_location(std::optional<platform::frameworks::cg::TapLocation> location);
void post_raw_key_event(const input::macos::SimulatedEvent& event);

// On the main queue: the key-up of one held key.
void release_pressed_key(const PressedKey& key);
// Empties keys_down and hands each key-up to the main queue; does not wait.
void release_held_keys();
// Once per process: releases every held key and waits for the key-ups at most 500 ms (run
// inline when called on the main thread), then logs "fix_key_down_timeout_at_exit".
void fix_key_down_timeout_at_exit();

// What the input service last saw of clicks and moves; answered by ClickTime and MouseMoveTime.
void set_click_time(std::int64_t value);
std::int64_t click_time();
void set_mouse_move_time(std::int64_t value);
std::int64_t mouse_move_time();

} // namespace libtarnwick::server::input_service
