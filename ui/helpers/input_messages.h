#pragma once

// The mouse and touch messages a session's input sends to the core (sessionSendMouse and
// sessionSendPointer), and the lock-mode bits of its key events. Mouse messages hold texts only;
// touch messages hold JSON numbers. All are compact JSON with their members in a fixed order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace helpers {

enum class MouseButtons
{
    left,
    right,
    wheel,
    back,
    forward,
};

// Masks 1, 2, 4, 8, 16 name "left", "right", "wheel", "back", "forward"; any other gives "".
std::string buttonName(std::int64_t mask);
std::string buttonName(MouseButtons button);

// Held modifier keys; each held one adds "true" under its name, in the order ctrl, shift, alt,
// command, after the message's own members.
struct Modifiers
{
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool command = false;
};

// A pointer event over the remote image: type "down", "up", or "" for a move; "down" and "up"
// carry "0" and "0" whatever the position.
std::string pointerMessage(std::string_view type, std::int64_t buttonsMask, std::int64_t x, std::int64_t y,
                           const Modifiers& modifiers);
// A click the UI makes itself: "type" then "buttons".
std::string tapMessage(std::string_view type, MouseButtons button, const Modifiers& modifiers);
std::string absoluteMoveMessage(std::int64_t x, std::int64_t y, const Modifiers& modifiers);
std::string relativeMoveMessage(std::int64_t x, std::int64_t y, const Modifiers& modifiers);
// Relative mouse mode at the peer: on, {"relative_mouse_mode":"1"} with a move of (0, 0); off,
// {"relative_mouse_mode":"0"} alone.
std::string relativeMouseModeMarker(bool on, const Modifiers& modifiers);
// The peer id is "" once the session root is gone.
std::string touchScrollMessage(std::string_view peerId, std::int64_t steps, const Modifiers& modifiers);
// Only the axis with the larger absolute delta moves (the vertical one on a tie): a positive
// delta is "-1", a negative one "1", one that truncates to 0 is "0". No modifiers.
std::string wheelStepMessage(double dx, double dy);
// No modifiers.
std::string trackpadMessage(std::int64_t x, std::int64_t y);

// {"k":"touch","v":{"t":"scale","v":value}}.
std::string touchScaleMessage(std::int64_t value);
// {"k":"touch","v":{"t":type,"v":{"x":x,"y":y}}} with the modifiers at the top level; type is
// "pan_start", "pan_update" or "pan_end".
std::string touchPanMessage(std::string_view type, std::int64_t x, std::int64_t y, const Modifiers& modifiers);
// The integer part of (scale - lastScale) x 1000, or nothing to send when it is 0. A pinch's
// end sends touchScaleMessage(0) instead.
std::optional<std::int64_t> pinchScaleChange(double scale, double lastScale);

// Caps Lock 2, Num Lock 4, Scroll Lock 8.
std::int32_t lockModes(bool capsLock, bool numLock, bool scrollLock);

} // namespace helpers
