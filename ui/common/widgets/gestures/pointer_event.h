#pragma once

// One pointer event as the recognizers see it, whatever Qt event it came from: the regions turn
// touch points, tablet events and mouse events into these, so the recognizers stay QtCore-only.

#include <QPointF>
#include <optional>

namespace ui::gestures {

enum class PointerDeviceKind
{
    Touch,
    Mouse,
    Stylus,
    InvertedStylus,
    Trackpad,
    Unknown,
};

enum class PointerPhase
{
    Down,
    Move,
    Up,
    Cancel,
};

// Button bits: the primary button is the left mouse button, a touching finger or a pen tip.
constexpr int kPrimaryButton = 0x01;
constexpr int kSecondaryButton = 0x02;
constexpr int kMiddleButton = 0x04;

// Maps global positions to a region's local ones. Regions are only ever moved, never scaled or
// turned (the canvas scale is the cursor model's business), so an offset is the whole transform.
struct PointerTransform
{
    QPointF offset;

    QPointF map(QPointF global) const { return global + offset; }
};

struct PointerEvent
{
    PointerPhase phase = PointerPhase::Down;
    int pointer = 0;
    PointerDeviceKind kind = PointerDeviceKind::Touch;
    int buttons = 0;
    // Global (screen) position, and the position in the receiving region.
    QPointF position;
    QPointF localPosition;
    // Movement since this pointer's previous event, in global pixels.
    QPointF delta;
    // Maps global positions to the region's local ones; the router applies it to later events.
    PointerTransform transform;
};

// True for the kinds the touch region turns into remote input.
inline bool isTouchBased(std::optional<PointerDeviceKind> kind)
{
    return kind == PointerDeviceKind::Touch || kind == PointerDeviceKind::Stylus ||
           kind == PointerDeviceKind::InvertedStylus;
}

} // namespace ui::gestures
