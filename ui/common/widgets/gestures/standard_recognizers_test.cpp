/*
 * Drives the tap, double-tap and long-press recognizers with simulated fingers and a clock that
 * moves only when a test advances it, then compares a text log of the callbacks. The fixture's
 * host and recorder serve the tests on exact callback times. The table-driven tests build a new
 * host for each case, so no arena or recognizer state carries over, while the clock runs on.
 */
#include "double_tap_recognizer.h"
#include "gesture_test_support.h"
#include "long_press_recognizer.h"
#include "tap_recognizer.h"

#include <gtest/gtest.h>

#include <string>

namespace ui::gestures {
namespace {

using testing::Finger;

// Appends each callback with its clock time and a trailing space, such as "up@150 ", so one string
// comparison checks content, order and timing.
struct Recorder
{
    std::string log;
    void operator()(const std::string& what, ManualScheduler& clock)
    {
        log += what + "@" + std::to_string(clock.nowMs()) + " ";
    }
};

struct StandardRecognizers : ::testing::Test
{
    // Declared before the host, which is constructed with a reference to it or its value and so
    // needs it initialized first.
    ManualScheduler clock;
    GestureHost host{clock};
    Recorder rec;

    void bindTap(TapGestureRecognizer& tap)
    {
        // The local x is logged so that a tap-down carrying the global position would show.
        tap.onTapDown = [this](const TapDownDetails& d) {
            rec("down(" + std::to_string(int(d.localPosition.x())) + ")", clock);
        };
        tap.onTapUp = [this](const TapUpDetails&) { rec("up", clock); };
        tap.onTap = [this] { rec("tap", clock); };
    }
    void bindLongPress(LongPressGestureRecognizer& press)
    {
        press.onLongPressDown = [this](const LongPressDownDetails&) { rec("lpdown", clock); };
        press.onLongPress = [this] { rec("longpress", clock); };
        press.onLongPressMoveUpdate = [this](const LongPressMoveUpdateDetails&) { rec("lpmove", clock); };
        press.onLongPressUp = [this] { rec("lpup", clock); };
    }
    Finger finger(int id, QPointF at) { return Finger{host, clock, id, at}; }
};

// The long press is added as a rival, so the arena stays undecided while the finger rests and the
// tap has to wait for its own deadline.
TEST_F(StandardRecognizers, TapDownComesAt100MsWhileUndecidedAndAtOnceWhenTheTapWins)
{
    auto& tap = host.add<TapGestureRecognizer>();
    bindTap(tap);
    auto& press = host.add<LongPressGestureRecognizer>();
    bindLongPress(press);

    auto f = finger(1, {110, 120});
    f.down();
    clock.advance(99);
    EXPECT_EQ(rec.log, "lpdown@0 ");
    clock.advance(1);
    // The finger is at x = 110 globally, and the log shows the local 100.
    EXPECT_EQ(rec.log, "lpdown@0 down(100)@100 ");
    clock.advance(50);
    // At 150 ms the long press is still far from its 500 ms, so lifting lets the tap win and up
    // and tap come together.
    f.up();
    EXPECT_EQ(rec.log, "lpdown@0 down(100)@100 up@150 tap@150 ");

    // Alone in its arena the tap wins on the next turn, long before 100 ms.
    GestureHost alone(clock);
    bindTap(alone.add<TapGestureRecognizer>());
    rec.log.clear();
    Finger{alone, clock, 1, {110, 120}}.down();
    // The clock still stands at 150 from the first half, so an entry at 150 means no time passed
    // since this down.
    EXPECT_EQ(rec.log, "down(100)@150 ");
}

TEST_F(StandardRecognizers, TapToleratesAMoveOf18Px)
{
    struct Case
    {
        double dx;
        bool tapped;
    };
    // Exactly 18 px still taps and 18.5 does not; the negative case shows that distance counts,
    // not direction.
    for (const auto c : {Case{18.0, true}, Case{18.5, false}, Case{-25.0, false}}) {
        SCOPED_TRACE(c.dx);
        GestureHost h(clock);
        std::string log;
        auto& tap = h.add<TapGestureRecognizer>();
        tap.onTap = [&] { log += "tap "; };
        // A second member keeps the arena undecided until the up.
        h.add<LongPressGestureRecognizer>().onLongPress = [&] { log += "long "; };
        Finger f{h, clock, 1, {0, 0}};
        // The clock is not advanced between down and up, so the long press cannot fire and only
        // the movement decides.
        f.down().moveBy({c.dx, 0}).up();
        EXPECT_EQ(log, c.tapped ? "tap " : "");
    }
}

TEST_F(StandardRecognizers, DoubleTapNeedsTheSecondDownWithin300MsAnd100Px)
{
    struct Case
    {
        const char* name;
        std::int64_t firstTapMs;
        std::int64_t gapMs;
        double distance;
        bool doubled;
    };
    // The cases sit on both sides of each limit: a gap of 299 or 300 ms, a distance of 99 or 101
    // px. In the bounce case the second down comes 30 + 5 = 35 ms after the first, under the 40 ms
    // minimum.
    const Case cases[] = {
        {"close and quick", 50, 299, 50, true},
        {"too late", 50, 300, 50, false},
        {"too far", 50, 100, 101, false},
        {"just near enough", 50, 100, 99, true},
        {"a first tap shorter than 40 ms is a bounce", 30, 5, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GestureHost h(clock);
        std::string log;
        auto& doubleTap = h.add<DoubleTapGestureRecognizer>();
        doubleTap.onDoubleTapDown = [&](const TapDownDetails&) { log += "ddown "; };
        doubleTap.onDoubleTap = [&] { log += "double "; };
        Finger first{h, clock, 1, {0, 0}};
        first.down();
        clock.advance(c.firstTapMs);
        first.up();
        clock.advance(c.gapMs);
        Finger second{h, clock, 2, {c.distance, 0}};
        second.down();
        clock.advance(20);
        second.up();
        // Runs past the 300 ms double-tap timeout, so that a lone tap has given up its arena entry
        // before the arena is checked to be empty.
        clock.advance(400);
        EXPECT_EQ(log, c.doubled ? "ddown double " : "");
        EXPECT_TRUE(h.arena().empty());
    }
}

TEST_F(StandardRecognizers, LongPressAt500MsThenMovesAndUp)
{
    auto& press = host.add<LongPressGestureRecognizer>();
    bindLongPress(press);
    auto& tap = host.add<TapGestureRecognizer>();
    bindTap(tap);

    auto f = finger(1, {10, 20});
    f.down();
    clock.advance(499);
    EXPECT_EQ(rec.log, "lpdown@0 down(0)@100 ");
    clock.advance(1);
    // Once the long press has won, a 40 px move is reported instead of rejecting it. The losing
    // tap leaves no entry because bindTap() does not bind onTapCancel.
    f.moveBy({40, 0});
    f.up();
    EXPECT_EQ(rec.log, "lpdown@0 down(0)@100 longpress@500 lpmove@500 lpup@500 ");

    // Moving past the slop first gives no long press.
    rec.log.clear();
    auto g = finger(2, {10, 20});
    // 19 px is just over the 18 px slop, so the 600 ms that follow must not produce a long press.
    g.down().moveBy({19, 0});
    clock.advance(600);
    g.up();
    EXPECT_EQ(rec.log.find("longpress"), std::string::npos);
}

} // namespace
} // namespace ui::gestures
