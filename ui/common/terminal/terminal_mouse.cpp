/*
 * Turns mouse events into the escape sequences a remote program reads. An event passes through a
 * handler or straight into the default rules, which decide from the tracking mode whether it is
 * reported and build its button code; the encoder then writes code and cell in the active
 * encoding. Nothing is sent or remembered here: an empty optional means no report.
 */
#include "terminal_mouse.h"

#include "terminal_emulator.h"

namespace ui::terminal {

namespace {

// Coordinates are sent with 32 added: 223 gives 255, the last value of one byte, and 2015 gives
// 2047, the last code point UTF-8 holds in two.
constexpr int kNormalCap = 223;
constexpr int kUtf8Cap = 2015;
constexpr int kWheelUpCode = 64;

QChar coordinate(int value, int cap)
{
    return value <= cap ? QChar(char16_t(value + 32)) : QChar(char16_t(0));
}

int buttonCode(MouseButton button)
{
    switch (button) {
    case MouseButton::Primary:
        return 0;
    case MouseButton::Middle:
        return 1;
    case MouseButton::Secondary:
        return 2;
    case MouseButton::WheelUp:
        return kWheelUpCode;
    case MouseButton::WheelDown:
        return kWheelUpCode + 1;
    case MouseButton::None:
        return 3;
    }
    return 0;
}

bool isWheel(MouseButton button)
{
    return button == MouseButton::WheelUp || button == MouseButton::WheelDown;
}

} // namespace

QString encodeTerminalMouseReport(MouseEncoding encoding, int code, MouseCell cell, bool release)
{
    // 28 is the Shift, Alt and Ctrl bits. Right button with Alt and Ctrl is 2 + 8 + 16 = 26; its
    // release is 24 | 3 = 27, so the button is lost.
    const int b = release ? (code & 28) | 3 : code;
    const int x = cell.column + 1;
    const int y = cell.row + 1;
    switch (encoding) {
    case MouseEncoding::Sgr:
        return QStringLiteral("\x1b[<%1;%2;%3%4")
            .arg(code)
            .arg(x)
            .arg(y)
            .arg(release ? QStringLiteral("m") : QStringLiteral("M"));
    case MouseEncoding::Urxvt:
        return QStringLiteral("\x1b[%1;%2;%3M").arg(b + 32).arg(x).arg(y);
    case MouseEncoding::Normal:
    case MouseEncoding::Utf8:
        break;
    }
    const int cap = encoding == MouseEncoding::Utf8 ? kUtf8Cap : kNormalCap;
    QString out = QStringLiteral("\x1b[M");
    out += QChar(char16_t(b + 32));
    out += coordinate(x, cap);
    out += coordinate(y, cap);
    return out;
}

bool reportsWheel(MouseTracking mode)
{
    return mode != MouseTracking::None && mode != MouseTracking::X10;
}

std::optional<QString> defaultTerminalMouseReport(const TerminalMouseEvent& event, const TerminalModes& modes)
{
    const auto encode = [&](int code, bool release = false) {
        return encodeTerminalMouseReport(modes.encoding, code, event.cell, release);
    };
    const int code = buttonCode(event.button);
    switch (modes.mouse) {
    case MouseTracking::None:
        return std::nullopt;
    case MouseTracking::X10:
        if (event.state != MouseButtonState::Down || isWheel(event.button) || event.button == MouseButton::None) {
            return std::nullopt;
        }
        return encode(code);
    case MouseTracking::Click:
    case MouseTracking::Drag:
    case MouseTracking::Any:
        break;
    }
    // This must come before the release code below, or a wheel's Up would be sent as a button
    // release. Modifiers are left out of wheel codes.
    if (isWheel(event.button)) {
        return event.state == MouseButtonState::Down ? std::optional(encode(code)) : std::nullopt;
    }
    if (event.state == MouseButtonState::Move) {
        if (modes.mouse == MouseTracking::Any && event.button == MouseButton::None) {
            // No button has code 3, so plain motion is 32 + 3 = 35, and 43 with Alt.
            return encode(kMouseMotion + code + event.modifiers);
        }
        return std::nullopt;
    }
    // In the drag and any-motion modes the primary button's presses and releases are left out here
    // too, not just its drags.
    if (event.button == MouseButton::None ||
        (event.button == MouseButton::Primary && modes.mouse != MouseTracking::Click)) {
        return std::nullopt;
    }
    return encode(code + event.modifiers, event.state == MouseButtonState::Up);
}

std::optional<QString> WheelButtonFixMouseHandler::call(const TerminalMouseEvent& event,
                                                        const TerminalEmulator& terminal)
{
    if (!isWheel(event.button)) {
        return defaultTerminalMouseReport(event, terminal.modes());
    }
    if (!reportsWheel(terminal.modes().mouse) || event.state != MouseButtonState::Down) {
        return std::nullopt;
    }
    // Calling an empty std::function throws, so it is tested first. A missing function and a
    // missing position both fall back to the event's cell.
    const MouseCell cell = (pointerCell ? pointerCell() : std::nullopt).value_or(event.cell);
    return encodeTerminalMouseReport(terminal.modes().encoding, buttonCode(event.button), cell);
}

} // namespace ui::terminal
