/*
 * Translates Qt key, pointer, wheel and gesture events into the input model's own structs. A key
 * event goes through two lookups on native X11 values: the keycode yields a USB HID usage from a
 * table, the keysym yields the modifier identity. Only native gestures keep state: the zoom scale
 * builds up across one gesture, so its begin event and its zoom steps have to reach the same
 * object.
 */
#include "qt_input_events.h"

#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <iterator>

namespace ui {

namespace {

constexpr std::uint32_t kKeyboardPage = 0x07 << 16;
constexpr std::uint32_t kX11KeycodeOffset = 8;

// Usage ids of the keyboard page by evdev code (linux/input-event-codes.h), 16 codes a row; 0
// where the page has none.
constexpr std::uint8_t kUsageByEvdev[] = {
    // clang-format off
    0x00, 0x29, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x2B,  // 0-
    0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x28, 0xE0, 0x04, 0x16,  // 16-
    0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x35, 0xE1, 0x31, 0x1D, 0x1B, 0x06, 0x19,  // 32-
    0x05, 0x11, 0x10, 0x36, 0x37, 0x38, 0xE5, 0x55, 0xE2, 0x2C, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,  // 48-
    0x3F, 0x40, 0x41, 0x42, 0x43, 0x53, 0x47, 0x5F, 0x60, 0x61, 0x56, 0x5C, 0x5D, 0x5E, 0x57, 0x59,  // 64-
    0x5A, 0x5B, 0x62, 0x63, 0x00, 0x94, 0x64, 0x44, 0x45, 0x87, 0x92, 0x93, 0x8A, 0x88, 0x8B, 0x8C,  // 80-
    0x58, 0xE4, 0x54, 0x46, 0xE6, 0x00, 0x4A, 0x52, 0x4B, 0x50, 0x4F, 0x4D, 0x51, 0x4E, 0x49, 0x4C,  // 96-
    0x00, 0x7F, 0x81, 0x80, 0x66, 0x67, 0x00, 0x48, 0x00, 0x85, 0x90, 0x91, 0x89, 0xE3, 0xE7, 0x65,  // 112-
    0x78, 0x79, 0x76, 0x7A, 0x77, 0x7C, 0x74, 0x7D, 0x7E, 0x7B, 0x75, 0x00, 0x00, 0x00, 0x00, 0x00,  // 128-
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 144-
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 160-
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,  // 176-
    0x71, 0x72, 0x73,  // 192-
    // clang-format on
};

PointerKind kindOf(const QPointingDevice* device)
{
    if (!device) {
        return PointerKind::unknown;
    }
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
        return PointerKind::mouse;
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::TouchPad:
        return PointerKind::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return PointerKind::stylus;
    default:
        return PointerKind::unknown;
    }
}

} // namespace

std::uint32_t usbHidFromX11Keycode(std::uint32_t keycode)
{
    // The lower bound is tested first because the unsigned subtraction would wrap for keycodes
    // under 8; the second test keeps the index inside the table.
    if (keycode < kX11KeycodeOffset || keycode - kX11KeycodeOffset >= std::size(kUsageByEvdev)) {
        return 0;
    }
    const std::uint8_t id = kUsageByEvdev[keycode - kX11KeycodeOffset];
    // A zero entry must stay a plain 0, as adding the page bits would turn an unknown key into
    // 0x00070000. Keycode 9 reads index 1, which holds 0x29, and gives 0x00070029.
    return id == 0 ? 0 : kKeyboardPage | id;
}

std::optional<ModifierKey> modifierFromKeysym(std::uint32_t keysym)
{
    switch (keysym) {
    case 0xffe1: // Shift_L
        return ModifierKey::shiftLeft;
    case 0xffe2: // Shift_R
        return ModifierKey::shiftRight;
    case 0xffe3: // Control_L
        return ModifierKey::controlLeft;
    case 0xffe4: // Control_R
        return ModifierKey::controlRight;
    case 0xffe9: // Alt_L
        return ModifierKey::altLeft;
    case 0xffea: // Alt_R
        return ModifierKey::altRight;
    case 0xffe7: // Meta_L
    case 0xffeb: // Super_L
        return ModifierKey::metaLeft;
    case 0xffe8: // Meta_R
    case 0xffec: // Super_R
        return ModifierKey::metaRight;
    case 0xffed: // Hyper_L
    case 0xffee: // Hyper_R
        return ModifierKey::super;
    default:
        return std::nullopt;
    }
}

std::optional<KeyEvent> KeyEventFromQt(const QKeyEvent& event)
{
    const bool release = event.type() == QEvent::KeyRelease;
    // Only releases made up by auto-repeat are dropped. The real release at the end of a hold is
    // not marked as a repeat, so the key still gets its up event.
    if (release && event.isAutoRepeat()) {
        return std::nullopt;
    }
    KeyEvent out;
    out.kind = release ? KeyEventKind::up : (event.isAutoRepeat() ? KeyEventKind::repeat : KeyEventKind::down);
    out.usbHid = usbHidFromX11Keycode(event.nativeScanCode());
    out.logicalKey = event.key();
    // Taken from the keysym, so a layout that remaps a key changes its modifier here while usbHid
    // keeps naming the physical key.
    out.modifier = modifierFromKeysym(event.nativeVirtualKey());
    out.character = event.text().toStdString();
    out.timeStampMs = static_cast<std::int64_t>(event.timestamp());
    return out;
}

PointerEvent PointerEventFromQt(const QSinglePointEvent& event)
{
    // Qt knows more buttons than the model does. A state of 33, left plus a further extra button,
    // is cut to 1.
    constexpr int kButtonMask =
        Qt::LeftButton | Qt::RightButton | Qt::MiddleButton | Qt::BackButton | Qt::ForwardButton;
    // These are the buttons held after the event, so a release no longer contains the button that
    // went up.
    return {kindOf(event.pointingDevice()), static_cast<int>(event.buttons()) & kButtonMask, event.scenePosition(),
            event.position()};
}

std::optional<WheelGestureEvent> WheelGestureFromQt::fromWheel(const QWheelEvent& event)
{
    switch (event.phase()) {
    case Qt::NoScrollPhase:
        // An angle delta of 120 on the vertical axis is passed on as -120.
        return ScrollSignal{-QPointF(event.angleDelta()), event.scenePosition()};
    case Qt::ScrollBegin:
        return PanZoomStart{event.scenePosition()};
    case Qt::ScrollUpdate:
        // A pan by wheel events has a constant scale and leaves m_scale alone.
        return PanZoomUpdate{QPointF(event.pixelDelta()), 1.0};
    case Qt::ScrollEnd:
        return PanZoomEnd{event.scenePosition()};
    case Qt::ScrollMomentum:
        break;
    }
    return std::nullopt;
}

std::optional<WheelGestureEvent> WheelGestureFromQt::fromGesture(const QNativeGestureEvent& event)
{
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        m_scale = 1.0;
        return PanZoomStart{event.scenePosition()};
    case Qt::ZoomNativeGesture:
        // The event carries an increment, but the model gets the running scale: steps of 0.1 and
        // 0.05 are reported as 1.1 and then 1.15.
        m_scale += event.value();
        return PanZoomUpdate{QPointF(), m_scale};
    case Qt::EndNativeGesture:
        return PanZoomEnd{event.scenePosition()};
    default:
        return std::nullopt;
    }
}

} // namespace ui
