/*
 * Feeds random pointer streams to a host carrying six recognizers at once and checks what must
 * hold whichever gestures come out. Each of 40 seeds gets its own clock, host and counters; after
 * the stream the remaining fingers lift and the clock runs on, then the pan flags and the arena
 * are checked. A second, short gesture is cut off by destroying the host, after which advancing
 * the clock must add no callback.
 */
#include "custom_touch_recognizer.h"
#include "double_finger_tap_recognizer.h"
#include "double_tap_recognizer.h"
#include "gesture_host.h"
#include "hold_tap_move_recognizer.h"
#include "long_press_recognizer.h"
#include "tap_recognizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

namespace ui::gestures {
namespace {

// What the callbacks saw; it outlives the host, so calls after the host is gone are counted.
struct Observed
{
    int calls = 0;
    // Set by a one-finger pan start; cleared by its end or cancel, by a two-finger scale start or
    // by a three-finger drag update.
    bool panOpen = false;
    int panStartsWhileOpen = 0;
};

// The callbacks keep a reference to `seen`, so it must outlive the host and any timer that could
// still call them.
void bindAll(GestureHost& host, Observed& seen)
{
    auto count = [&seen] { ++seen.calls; };
    auto closePan = [&seen] { seen.panOpen = false; };
    auto& tap = host.add<TapGestureRecognizer>();
    tap.onTapDown = [count](const TapDownDetails&) { count(); };
    tap.onTapUp = [count](const TapUpDetails&) { count(); };
    tap.onTap = count;
    auto& doubleTap = host.add<DoubleTapGestureRecognizer>();
    doubleTap.onDoubleTapDown = [count](const TapDownDetails&) { count(); };
    doubleTap.onDoubleTap = count;
    auto& press = host.add<LongPressGestureRecognizer>();
    press.onLongPressDown = [count](const LongPressDownDetails&) { count(); };
    press.onLongPress = count;
    press.onLongPressMoveUpdate = [count](const LongPressMoveUpdateDetails&) { count(); };
    press.onLongPressUp = count;
    auto& hold = host.add<HoldTapMoveGestureRecognizer>();
    hold.onHoldDragStart = [count](const DragStartDetails&) { count(); };
    hold.onHoldDragUpdate = [count](const DragUpdateDetails&) { count(); };
    hold.onHoldDragEnd = [count](const DragEndDetails&) { count(); };
    auto& fingers = host.add<DoubleFingerTapGestureRecognizer>();
    fingers.onDoubleFingerTapDown = [count](const TapDownDetails&) { count(); };
    fingers.onDoubleFingerTap = [count](const TapDownDetails&) { count(); };
    auto& custom = host.add<CustomTouchGestureRecognizer>();
    custom.onOneFingerPanStart = [count, &seen](const DragStartDetails&) {
        count();
        // Tested before the flag is set, so only a start that follows another with no close
        // between them counts.
        seen.panStartsWhileOpen += seen.panOpen ? 1 : 0;
        seen.panOpen = true;
    };
    custom.onOneFingerPanUpdate = [count](const DragUpdateDetails&) { count(); };
    custom.onOneFingerPanEnd = [count, closePan](const DragEndDetails&) {
        count();
        closePan();
    };
    custom.onOneFingerPanCancel = [count, closePan] {
        count();
        closePan();
    };
    // A pan that turns into a pinch or a three-finger drag ends there.
    custom.onTwoFingerScaleStart = [count, closePan](const ScaleStartDetails&) {
        count();
        closePan();
    };
    custom.onTwoFingerScaleUpdate = [count](const ScaleUpdateDetails&) { count(); };
    custom.onTwoFingerScaleEnd = [count](const ScaleEndDetails&) { count(); };
    custom.onThreeFingerVerticalDragUpdate = [count, closePan](const DragUpdateDetails&) {
        count();
        closePan();
    };
}

TEST(GestureStreams, RandomStreamsLeaveNoPanOpenAndNoCallbackAfterTheRegion)
{
    // Fixed seeds make a failing stream repeatable, and the trace names the seed.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        ManualScheduler clock;
        Observed seen;
        auto host = std::make_unique<GestureHost>(clock);
        bindAll(*host, seen);

        std::map<int, QPointF> down;
        const PointerDeviceKind kinds[] = {PointerDeviceKind::Touch, PointerDeviceKind::Mouse,
                                           PointerDeviceKind::Stylus, PointerDeviceKind::InvertedStylus};
        auto send = [&](PointerPhase phase, int id, PointerDeviceKind kind) {
            PointerEvent event;
            event.phase = phase;
            event.pointer = id;
            event.kind = kind;
            event.buttons = phase == PointerPhase::Up || phase == PointerPhase::Cancel ? 0 : kPrimaryButton;
            // Looks the position up by id, so the entry must still be in `down` when an up or
            // cancel is sent; erasing it first would make operator[] insert a point at (0, 0).
            event.position = down[id];
            event.localPosition = event.position;
            host->handleEvent(event);
        };
        for (int step = 0; step < 2000; ++step) {
            const int id = pick(10);
            // Drawn anew each step, so a finger's kind can change between its down and its moves.
            const auto kind = kinds[pick(4)];
            // Of eight equal draws, two are downs, three moves, two lifts or cancels and one a
            // wait; moves and lifts of an id that is not down do nothing.
            switch (pick(8)) {
            case 0:
            case 1:
                // Sometimes a down for a pointer already down: its up was lost.
                down[id] = QPointF(pick(800), pick(600));
                send(PointerPhase::Down, id, kind);
                break;
            case 2:
            case 3:
            case 4:
                if (down.contains(id)) {
                    // Each axis shifts by -20 to 20, so one move may stay inside the 18 px touch
                    // slop or pass it.
                    down[id] += QPointF(pick(41) - 20, pick(41) - 20);
                    send(PointerPhase::Move, id, kind);
                }
                break;
            case 5:
                if (down.contains(id)) {
                    send(PointerPhase::Up, id, kind);
                    down.erase(id);
                }
                break;
            case 6:
                if (down.contains(id)) {
                    send(pick(4) == 0 ? PointerPhase::Cancel : PointerPhase::Up, id, kind);
                    down.erase(id);
                }
                break;
            default:
                // Waits 0 to 349 ms: a single wait cannot reach the 500 ms long press, but several
                // can add up to it.
                clock.advance(pick(350));
                break;
            }
            clock.runPending();
        }
        for (const auto& [id, at] : std::map(down)) {
            send(PointerPhase::Up, id, PointerDeviceKind::Touch);
        }
        // Well past the 500 ms long-press deadline, so pending timers have run before the checks.
        clock.advance(2000);
        EXPECT_FALSE(seen.panOpen);
        EXPECT_EQ(seen.panStartsWhileOpen, 0);
        EXPECT_TRUE(host->arena().empty());

        // A gesture in progress with timers pending, then the region goes away.
        down[1] = QPointF(100, 100);
        send(PointerPhase::Down, 1, PointerDeviceKind::Touch);
        down[2] = QPointF(150, 100);
        send(PointerPhase::Down, 2, PointerDeviceKind::Touch);
        send(PointerPhase::Up, 2, PointerDeviceKind::Touch);
        host.reset();
        // Read after the host is gone, so the check covers timers that come due later, not the
        // destruction itself.
        const int before = seen.calls;
        clock.advance(2000);
        EXPECT_EQ(seen.calls, before);
    }
}

} // namespace
} // namespace ui::gestures
