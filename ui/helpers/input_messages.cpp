/*
 * Turns input events into compact JSON through JsonObjectText, whose members appear in the order
 * they are added. Mouse messages write numbers as texts and, where they carry modifiers, add them
 * last through withModifiers. Touch messages nest a type and a ready-made JSON value inside an
 * outer object, and modifiers go on that outer level. The functions share no state, so they can be
 * called in any order.
 */
#include "input_messages.h"

#include "json_text.h"

#include <cmath>
#include <limits>

namespace helpers {

namespace {

// Appends to the caller's builder and returns the same one, so finish can follow directly. A key
// that is not held is left out rather than sent as "false", and the call has to come after the
// message's own members to keep the order.
JsonObjectText& withModifiers(JsonObjectText& json, const Modifiers& m)
{
    if (m.ctrl) {
        json.text("ctrl", "true");
    }
    if (m.shift) {
        json.text("shift", "true");
    }
    if (m.alt) {
        json.text("alt", "true");
    }
    if (m.command) {
        json.text("command", "true");
    }
    return json;
}

// One wheel axis: its direction reversed, as the peer expects.
const char* wheelStep(double delta)
{
    // Truncating first drops movement of less than one step: 0.9 gives "0", 2.7 gives "-1" and -3
    // gives "1". Size beyond the sign is lost, and NaN fails both comparisons and gives "0".
    const double step = std::trunc(delta);
    if (step > 0) {
        return "-1";
    }
    return step < 0 ? "1" : "0";
}

// valueJson is inserted unquoted, so it must already be valid JSON, such as a number or a finished
// object. A null modifiers pointer means the message carries none.
std::string touch(std::string_view type, std::string_view valueJson, const Modifiers* modifiers)
{
    const std::string inner = JsonObjectText().text("t", type).raw("v", valueJson).finish();
    JsonObjectText json;
    json.text("k", "touch").raw("v", inner);
    if (modifiers != nullptr) {
        withModifiers(json, *modifiers);
    }
    return json.finish();
}

} // namespace

std::string buttonName(std::int64_t mask)
{
    // Matches the whole mask, not single bits, so two buttons held together (1 | 2 = 3) give "".
    switch (mask) {
    case 1:
        return "left";
    case 2:
        return "right";
    case 4:
        return "wheel";
    case 8:
        return "back";
    case 16:
        return "forward";
    default:
        return "";
    }
}

std::string buttonName(MouseButtons button)
{
    // Relies on the enumerators standing in mask order: wheel is at position 2, and 1 << 2 = 4
    // names "wheel". Reordering them would send wrong names.
    return buttonName(std::int64_t{1} << static_cast<int>(button));
}

std::string pointerMessage(std::string_view type, std::int64_t buttonsMask, std::int64_t x, std::int64_t y,
                           const Modifiers& modifiers)
{
    // Only these two exact types pin the position to zero; other types send the coordinates given.
    const bool press = type == "down" || type == "up";
    JsonObjectText json;
    json.text("buttons", buttonName(buttonsMask))
        .text("type", type)
        .text("x", press ? "0" : std::to_string(x))
        .text("y", press ? "0" : std::to_string(y));
    return withModifiers(json, modifiers).finish();
}

std::string tapMessage(std::string_view type, MouseButtons button, const Modifiers& modifiers)
{
    JsonObjectText json;
    json.text("type", type).text("buttons", buttonName(button));
    return withModifiers(json, modifiers).finish();
}

std::string absoluteMoveMessage(std::int64_t x, std::int64_t y, const Modifiers& modifiers)
{
    JsonObjectText json;
    json.text("x", std::to_string(x)).text("y", std::to_string(y));
    return withModifiers(json, modifiers).finish();
}

std::string relativeMoveMessage(std::int64_t x, std::int64_t y, const Modifiers& modifiers)
{
    JsonObjectText json;
    json.text("type", "move_relative").text("x", std::to_string(x)).text("y", std::to_string(y));
    return withModifiers(json, modifiers).finish();
}

std::string relativeMouseModeMarker(bool on, const Modifiers& modifiers)
{
    JsonObjectText json;
    json.text("relative_mouse_mode", on ? "1" : "0");
    // Switching off sends no type or position, so the marker does not double as a move.
    if (on) {
        json.text("type", "move_relative").text("x", "0").text("y", "0");
    }
    return withModifiers(json, modifiers).finish();
}

std::string touchScrollMessage(std::string_view peerId, std::int64_t steps, const Modifiers& modifiers)
{
    JsonObjectText json;
    // The step count goes out with its sign and size as given, unlike wheelStepMessage, which
    // reverses and reduces it.
    json.text("id", peerId).text("type", "wheel").text("y", std::to_string(steps));
    return withModifiers(json, modifiers).finish();
}

std::string wheelStepMessage(double dx, double dy)
{
    // For dx = -3 and dy = 2 the horizontal axis wins, giving x "1" and y "0". A NaN on either
    // side makes the comparison false and selects the vertical axis.
    const bool horizontal = std::fabs(dx) > std::fabs(dy);
    return JsonObjectText()
        .text("type", "wheel")
        .text("x", horizontal ? wheelStep(dx) : "0")
        .text("y", horizontal ? "0" : wheelStep(dy))
        .finish();
}

std::string trackpadMessage(std::int64_t x, std::int64_t y)
{
    return JsonObjectText().text("type", "trackpad").text("x", std::to_string(x)).text("y", std::to_string(y)).finish();
}

std::string touchScaleMessage(std::int64_t value)
{
    return touch("scale", std::to_string(value), nullptr);
}

std::string touchPanMessage(std::string_view type, std::int64_t x, std::int64_t y, const Modifiers& modifiers)
{
    return touch(type, JsonObjectText().integer("x", x).integer("y", y).finish(), &modifiers);
}

std::optional<std::int64_t> pinchScaleChange(double scale, double lastScale)
{
    // A move from 1.0 to 1.25 gives 250, while 1.0 to 1.0004 gives 0.4, which truncates to 0 and
    // sends nothing.
    const double change = std::trunc((scale - lastScale) * 1000);
    // A scale that is no number, or beyond any pinch, sends nothing rather than a wrapped value.
    if (!std::isfinite(change) || change == 0 ||
        std::fabs(change) > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    // The range check above keeps this conversion defined, since a double outside the integer's
    // range must not be cast.
    return static_cast<std::int64_t>(change);
}

std::int32_t lockModes(bool capsLock, bool numLock, bool scrollLock)
{
    // Each lock has its own bit, so they combine freely: Caps Lock with Scroll Lock gives 2 | 8 =
    // 10.
    return (capsLock ? 2 : 0) | (numLock ? 4 : 0) | (scrollLock ? 8 : 0);
}

} // namespace helpers
