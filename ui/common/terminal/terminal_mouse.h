#pragma once

// Mouse reports to remote programs: the report text of each encoding, the terminal's mouse
// events, and the replaceable handler the emulator asks for every mouse input. Every report
// comes from `encodeTerminalMouseReport`; libvterm's own mouse encoder is never used.

#include "sequence_tap.h"

#include <QString>

#include <functional>
#include <optional>

namespace ui::terminal {

class TerminalEmulator;

// 0-based, as the view resolves a point; reports carry column + 1 and row + 1.
struct MouseCell
{
    int column = 0;
    int row = 0;
    bool operator==(const MouseCell&) const = default;
};

// Modifier bits of a report: physical keys only (Cmd is never reported).
inline constexpr int kMouseShift = 4;
inline constexpr int kMouseAlt = 8;
inline constexpr int kMouseCtrl = 16;
inline constexpr int kMouseMotion = 32;

// A release sends (code AND 28) OR 3, except in sgr, which keeps the code and ends in "m".
// Coordinates above 223 (normal) or 2015 (utf) are sent as a NUL character.
QString encodeTerminalMouseReport(MouseEncoding encoding, int code, MouseCell cell, bool release = false);

enum class MouseButton
{
    Primary,
    Middle,
    Secondary,
    WheelUp,
    WheelDown,
    // Motion without a button held.
    None,
};

enum class MouseButtonState
{
    Down,
    Up,
    // Motion: with `button` held, or None.
    Move,
};

struct TerminalMouseEvent
{
    MouseButton button = MouseButton::Primary;
    MouseButtonState state = MouseButtonState::Down;
    MouseCell cell;
    // kMouseShift | kMouseAlt | kMouseCtrl.
    int modifiers = 0;
};

// Whether the mode reports wheel events (every mode but none and X10).
bool reportsWheel(MouseTracking mode);

// The view's own reports: clicks in X10 (presses only, no modifier bits) and 1000 (presses and
// releases), buttons other than the primary in 1002 and 1003, motion without a button in 1003,
// wheels where the mode reports them. The primary button's drags in 1002 and 1003 are the drag
// reporter's.
std::optional<QString> defaultTerminalMouseReport(const TerminalMouseEvent& event, const TerminalModes& modes);

class TerminalMouseHandler
{
public:
    virtual ~TerminalMouseHandler() = default;
    // The report to send for this input, or none.
    virtual std::optional<QString> call(const TerminalMouseEvent& event, const TerminalEmulator& terminal) = 0;
};

// Wheel reports 64 and 65 at the cell under the pointer (the view's own cell may be stale
// after a scroll); every other input as the default handling.
class WheelButtonFixMouseHandler final : public TerminalMouseHandler
{
public:
    explicit WheelButtonFixMouseHandler(std::function<std::optional<MouseCell>()> pointerCell = {})
        : pointerCell(std::move(pointerCell))
    {}
    std::optional<QString> call(const TerminalMouseEvent& event, const TerminalEmulator& terminal) override;

    std::function<std::optional<MouseCell>()> pointerCell;
};

} // namespace ui::terminal
