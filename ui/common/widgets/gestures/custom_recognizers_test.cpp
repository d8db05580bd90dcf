/*
 * Plays scripted touches against six recognizers that share one host and compares the complete log
 * of their callbacks. A script places, moves and lifts fingers and advances a manual clock, so
 * time passes only where the script says so. Each entry is a name and the time in milliseconds.
 * The match is exact: an extra callback fails a timeline just as a missing one does, and a change
 * in one recognizer can alter a timeline meant for another.
 */
#include "custom_touch_recognizer.h"
#include "double_finger_tap_recognizer.h"
#include "double_tap_recognizer.h"
#include "gesture_test_support.h"
#include "hold_tap_move_recognizer.h"
#include "long_press_recognizer.h"
#include "tap_recognizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ui::gestures {
namespace {

using testing::Finger;

// The six recognizers of a touch region, in its order, with the custom ones recording.
struct Region
{
    // Declared before the host, which is constructed with it.
    ManualScheduler clock;
    GestureHost host{clock};
    std::string log;

    Region()
    {
        // The first three recognizers have empty callbacks. They compete for touches but write
        // nothing, so a win by one of them shows only as missing entries from the others.
        host.add<TapGestureRecognizer>().onTap = [] {};
        host.add<DoubleTapGestureRecognizer>().onDoubleTap = [] {};
        host.add<LongPressGestureRecognizer>().onLongPress = [] {};
        auto& hold = host.add<HoldTapMoveGestureRecognizer>();
        hold.onHoldDragStart = [this](const DragStartDetails&) { note("holdStart"); };
        hold.onHoldDragUpdate = [this](const DragUpdateDetails&) { note("holdUpdate"); };
        hold.onHoldDragEnd = [this](const DragEndDetails&) { note("holdEnd"); };
        auto& fingers = host.add<DoubleFingerTapGestureRecognizer>();
        fingers.onDoubleFingerTapDown = [this](const TapDownDetails&) { note("fingerTapDown"); };
        fingers.onDoubleFingerTap = [this](const TapDownDetails&) { note("fingerTap"); };
        auto& custom = host.add<CustomTouchGestureRecognizer>();
        custom.onOneFingerPanStart = [this](const DragStartDetails&) { note("panStart"); };
        custom.onOneFingerPanUpdate = [this](const DragUpdateDetails&) { note("pan"); };
        custom.onOneFingerPanEnd = [this](const DragEndDetails&) { note("panEnd"); };
        custom.onOneFingerPanCancel = [this] { note("panCancel"); };
        custom.onTwoFingerScaleStart = [this](const ScaleStartDetails&) { note("scaleStart"); };
        custom.onTwoFingerScaleUpdate = [this](const ScaleUpdateDetails&) { note("scale"); };
        custom.onTwoFingerScaleEnd = [this](const ScaleEndDetails&) { note("scaleEnd"); };
        custom.onThreeFingerVerticalDragUpdate = [this](const DragUpdateDetails&) { note("three"); };
    }
    // A note repeated at the same time is logged once, so timelines read as phases.
    void note(const std::string& what)
    {
        // Only a direct repeat is dropped: several pan updates at 0 ms become one "pan@0", while
        // the same note after a different one, or at a later time, is logged again.
        const auto entry = what + "@" + std::to_string(clock.nowMs()) + " ";
        if (last != entry) {
            log += entry;
        }
        last = entry;
    }
    Finger finger(int id, QPointF at) { return Finger{host, clock, id, at}; }

    std::string last;
};

// The expected text is the entries joined in order, each followed by a space, the last one
// included.
struct Timeline
{
    const char* name;
    std::function<void(Region&)> script;
    std::string expected;
};

TEST(CustomRecognizers, Timelines)
{
    const Timeline timelines[] = {
        {"two fingers 100 ms apart lifting within 300 ms",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             auto b = r.finger(2, {160, 100});
             a.down();
             r.clock.advance(100);
             b.down();
             r.clock.advance(100);
             // Both fingers are up at 200 ms, yet the tap is logged at 300: it is reported during
             // the final advance, not by the lift.
             a.up();
             b.up();
             r.clock.advance(400);
         },
         "fingerTapDown@100 fingerTap@300 "},
        {"a finger sliding 20 px is not counted",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             auto b = r.finger(2, {160, 100});
             a.down();
             b.down();
             // The slide comes after both touches, so the tap-down is already logged and only the
             // tap itself is lost.
             b.moveBy({20, 0});
             a.up();
             b.up();
             // Leaves time for a late tap to appear in the log if one were still pending.
             r.clock.advance(400);
         },
         "fingerTapDown@0 "},
        {"a second touch 120 px from the first tap is ignored",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             r.clock.advance(50);
             a.up();
             auto b = r.finger(2, {220, 100});
             b.down();
             // The finger is held for 300 ms, as in the hold cases below, but from 120 px away
             // instead of 50; no hold starts.
             r.clock.advance(300);
             b.up();
         },
         // The two-finger tap sees a second finger within 300 ms of the first touch.
         "fingerTapDown@50 "},
        {"a second touch 50 px away held 300 ms starts a hold drag",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             r.clock.advance(50);
             a.up();
             r.clock.advance(100);
             auto b = r.finger(2, {150, 100});
             b.down();
             // The second touch lands at 50 + 100 = 150 ms, so the hold starts at 450.
             r.clock.advance(300);
             b.moveBy({0, 10});
             // The two moves add up to 19 px and produce an update, where the next case's 10 px
             // produces none.
             b.moveBy({0, 9});
             b.up();
         },
         "fingerTapDown@150 holdStart@450 holdUpdate@450 holdEnd@450 "},
        {"held 300 ms, a 10 px move gives no update",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             r.clock.advance(50);
             a.up();
             auto b = r.finger(2, {150, 100});
             b.down();
             // The second touch lands at 50 ms, right after the lift, so the hold starts at 350.
             r.clock.advance(300);
             b.moveBy({10, 0});
             // The hold still ends with the lift, though no update came between.
             b.up();
         },
         "fingerTapDown@50 holdStart@350 holdEnd@350 "},
        {"a quick second touch after the two-finger tap gave up is a double tap, not a hold drag",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             r.clock.advance(50);
             a.up();
             // Late enough for the two-finger tap to have given up on the first touch.
             r.clock.advance(260);
             // This touch lands at 310 ms, past the 300 ms in which the two-finger tap accepts a
             // second finger, so not even a tap-down is logged.
             auto b = r.finger(2, {150, 100});
             b.down();
             r.clock.advance(100);
             b.up();
             r.clock.advance(400);
             // The double tap's callback is silent, so the log stays empty; the arena check shows
             // that no contest is left open.
             EXPECT_TRUE(r.host.arena().empty());
         },
         ""},
        {"no second touch: the first tap's arena is released",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             r.clock.advance(50);
             a.up();
             r.clock.advance(300);
             // At 350 ms the wait for a second touch must be over, or the first tap would still
             // hold its arena.
             EXPECT_TRUE(r.host.arena().empty());
         },
         ""},
        {"three to two fingers: a pause under 200 ms keeps the three-finger drag, one of 200 ms pinches",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             auto b = r.finger(2, {200, 100});
             auto c = r.finger(3, {300, 100});
             a.down();
             b.down();
             c.down();
             // Six rounds move all three fingers 120 px down together at 0 ms, which the log shows
             // as a single "three@0".
             for (int i = 0; i < 6; ++i) {
                 a.moveBy({0, 20});
                 b.moveBy({0, 20});
                 c.moveBy({0, 20});
             }
             // With two fingers left, what counts is the pause before a move. The one at 150 ms
             // follows a pause of 150 and stays a three-finger drag; the one at 350 follows a
             // pause of 200 and starts the scale.
             c.up();
             a.moveBy({0, 5});
             r.clock.advance(150);
             a.moveBy({0, 5});
             r.clock.advance(200);
             b.moveBy({0, 5});
             a.up();
             // The scale ended with the first lift, so this second one adds nothing.
             b.up();
         },
         "fingerTapDown@0 three@0 three@150 scaleStart@350 scale@350 scaleEnd@350 "},
        {"a pointer cancel ends a one-finger pan",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             // Four moves of 15 px make 60 px, enough to start the pan before the pointer is
             // cancelled.
             for (int i = 0; i < 4; ++i) {
                 a.moveBy({15, 0});
             }
             // A cancelled pointer logs panEnd; panCancel appears in the next case, where the
             // recognizer is rejected.
             a.cancel();
         },
         "panStart@0 pan@0 panEnd@0 "},
        {"a rejection cancels a one-finger pan",
         [](Region& r) {
             auto a = r.finger(1, {100, 100});
             a.down();
             for (int i = 0; i < 4; ++i) {
                 a.moveBy({15, 0});
             }
             // A quick second touch goes to the tap once the two-finger tap gives up on it,
             // which rejects the pan in that touch's arena.
             auto b = r.finger(2, {400, 100});
             b.down();
             b.up();
             r.clock.advance(300);
             // The pan was cancelled at 300 ms, so lifting its finger must not add a panEnd.
             a.up();
         },
         "panStart@0 pan@0 fingerTapDown@0 panCancel@300 "},
    };
    for (const auto& t : timelines) {
        SCOPED_TRACE(t.name);
        // A new region for each timeline restarts the clock at 0 and leaves no touches or timers
        // from the one before.
        Region region;
        t.script(region);
        EXPECT_EQ(region.log, t.expected);
    }
}

} // namespace
} // namespace ui::gestures
