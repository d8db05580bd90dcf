#pragma once

// Qt's key and pointer events as the session's input model takes them (Linux, X11): the physical
// key's USB HID usage from the X11 keycode, the modifier identity from the keysym, the
// character, the time stamp; the pointer's kind, buttons and positions.

#include "key_event.h"
#include "pointer_event.h"
#include "wheel_events.h"

#include <cstdint>
#include <optional>

class QKeyEvent;
class QNativeGestureEvent;
class QSinglePointEvent;
class QWheelEvent;

namespace ui {

// The keyboard page's usage (page 7 in the high 16 bits) of an X11 keycode (the evdev code + 8);
// 0 for a key the page does not have.
std::uint32_t usbHidFromX11Keycode(std::uint32_t keycode);
// The tracked modifier an X11 keysym is: Shift, Control and Alt by side; Super and Meta are the
// left and right Meta keys (Cmd); Hyper is Super.
std::optional<ModifierKey> modifierFromKeysym(std::uint32_t keysym);

// None for the release half of an auto-repeat, which the repeat itself stands for.
std::optional<KeyEvent> KeyEventFromQt(const QKeyEvent& event);
PointerEvent PointerEventFromQt(const QSinglePointEvent& event);

// Wheel and gesture events of one view. A wheel event with a scroll phase is the trackpad's pan
// (begin, updates with their pixel delta, end; the system's own momentum is dropped, the model
// flings itself); one without a phase is a wheel turn whose delta is the negated angle delta. A
// zoom gesture adds each increment to a scale that starts at 1.0 with the gesture.
class WheelGestureFromQt
{
public:
    std::optional<WheelGestureEvent> fromWheel(const QWheelEvent& event);
    std::optional<WheelGestureEvent> fromGesture(const QNativeGestureEvent& event);

private:
    double m_scale = 1.0;
};

} // namespace ui
