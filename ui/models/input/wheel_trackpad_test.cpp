/*
 * Drives the input model with wheel, pan and pinch events and compares the exact text of the
 * messages that reach a recorded core. Cases build fresh fixtures, since the scale, the carried
 * remainders and the fling state stay in the model from one event to the next. Fling tests clear
 * the recorded calls after the gesture ends and then advance the scheduler, so that what is left
 * comes from the timer. The last test covers the step before the model, where an adapter turns Qt
 * events into the model's event types.
 */
#include "input_model.h"

#include "input/qt_input_events.h"
#include "state_global.h"

#include <testing/session_events_fixture.h>

#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace ui {
namespace {

using Strings = std::vector<std::string>;

std::string trackpad(int x, int y)
{
    return R"({"type":"trackpad","x":")" + std::to_string(x) + R"(","y":")" + std::to_string(y) + R"("})";
}

// The demo peer's session, its 1920 × 1080 display shown at scale 1 from the view's top-left
// (full screen: no bars around the view).
class Wheel : public testing::SessionEventsFixture
{
public:
    // With equal display and canvas sizes at scale 1, a local position reaches the peer as the
    // same numbers. Mac OS has no pan factor; the Windows and Linux cases set their own platform.
    Wheel()
    {
        stateGlobal(*instance).setFullscreen(true, false);
        model().rect = QRectF(0, 0, 1920, 1080);
        model().pi().platform = "Mac OS";
        root->canvasModel.size = QSizeF(1920, 1080);
        root->canvasModel.scale = 1;
    }
    InputModel& input() { return root->inputModel; }
    // The recorder writes a call as method(session, argument). Cutting the prefix and the closing
    // bracket leaves the argument.
    Strings texts(const std::string& method) const
    {
        Strings out;
        const std::string prefix = method + "(" + session() + ", ";
        for (const auto& call : callsOf(method)) {
            out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
        }
        return out;
    }
    Strings mouse() const { return texts("sessionSendMouse"); }
    Strings pointer() const { return texts("sessionSendPointer"); }
    Strings trackpads() const
    {
        Strings out;
        for (const auto& m : mouse()) {
            if (m.find("trackpad") != std::string::npos) {
                out.push_back(m);
            }
        }
        return out;
    }
    void pan(double dx, double dy) { input().onPointerPanZoomUpdate({QPointF(dx, dy), 1.0}); }
    void start() { input().onPointerPanZoomStart({QPointF(200, 100)}); }
    void end() { input().onPointerPanZoomEnd({QPointF(200, 100)}); }
};

TEST(WheelTrackpad, AWheelTurnSendsOneInvertedStepOnItsMainAxisAfterAMove)
{
    struct Case
    {
        QPointF delta;
        const char* message;
    };
    // The larger axis wins and its sign flips: (3, -120) gives y 1. On a tie, as in (120, 120), y
    // is taken. Deltas under one still send a step, with both values zero.
    for (const Case& c : {Case{{3.0, -120.0}, R"({"type":"wheel","x":"0","y":"1"})"},
                          Case{{-240.0, 10.0}, R"({"type":"wheel","x":"1","y":"0"})"},
                          Case{{120.0, 120.0}, R"({"type":"wheel","x":"0","y":"-1"})"},
                          Case{{0.5, -0.7}, R"({"type":"wheel","x":"0","y":"0"})"}}) {
        SCOPED_TRACE(c.message);
        Wheel f;
        f.input().shift = true;
        f.input().onPointerSignalImage({c.delta, QPointF(100, 50)});
        f.run();
        ASSERT_EQ(f.mouse().size(), 2u);
        EXPECT_EQ(f.mouse()[0], R"({"buttons":"","type":"","x":"100","y":"50","shift":"true"})");
        EXPECT_EQ(f.mouse()[1], c.message) << "no modifiers";
    }
    Wheel viewOnly;
    viewOnly.model().viewOnly = true;
    viewOnly.input().onPointerSignalImage({QPointF(0, 120), QPointF(100, 50)});
    EXPECT_TRUE(viewOnly.mouse().empty());
}

TEST(WheelTrackpad, APinchSendsItsScaleChangesAndEndsWithZero)
{
    Wheel f;
    f.start();
    // 1.0234 is 0.0234 above the starting 1.0 and goes out as 23 thousandths; the return to 1.0
    // gives -23. The pan of (5, 5) in the same event is dropped.
    f.input().onPointerPanZoomUpdate({QPointF(5, 5), 1.0234});
    f.input().onPointerPanZoomUpdate({QPointF(), 1.0});
    f.end();
    f.run();
    EXPECT_EQ(f.pointer(),
              (Strings{R"({"k":"touch","v":{"t":"scale","v":23}})", R"({"k":"touch","v":{"t":"scale","v":-23}})",
                       R"({"k":"touch","v":{"t":"scale","v":0}})"}));
    EXPECT_TRUE(f.trackpads().empty()) << "a pinch step has no pan part";
}

TEST(WheelTrackpad, PanStepsFollowTheFilterTheMinimumAndThePeersFactor)
{
    struct Case
    {
        const char* platform;
        std::int32_t speed;
        QPointF delta;
        std::string message;
    };
    // (0.15, 0.05) truncates to nothing, but its main axis is above 0.1 and gives one unit. In (1,
    // 2) y is at least 1.6 times x, so x is cleared; (3, 2.5) is too diagonal for that and both
    // parts are truncated. Towards Windows, 1.0 becomes 3 at speed 300 and then 7.5, sent as 7.
    for (const Case& c : {
             Case{"Mac OS", 100, {0.15, 0.05}, trackpad(1, 0)},
             Case{"Mac OS", 100, {-0.05, -0.15}, trackpad(0, -1)},
             Case{"Mac OS", 100, {1.0, 2.0}, trackpad(0, 2)},
             Case{"Mac OS", 100, {3.0, 2.5}, trackpad(3, 2)},
             Case{"Windows", 300, {1.0, 0.0}, trackpad(7, 0)},
         }) {
        SCOPED_TRACE(c.message);
        Wheel f;
        f.model().pi().platform = c.platform;
        f.input().trackpadSpeed = c.speed;
        f.input().trackpadSpeedRatio = c.speed / 100.0;
        f.pan(c.delta.x(), c.delta.y());
        f.run();
        EXPECT_EQ(f.mouse(), Strings{c.message});
    }
    Wheel small;
    small.pan(0.05, 0.08);
    EXPECT_TRUE(small.mouse().empty()) << "below the minimum nothing is sent";
}

TEST(WheelTrackpad, ALinuxPeerGetsTheCarriedSixHundredths)
{
    Wheel f;
    f.model().pi().platform = "Linux";
    // Each pan is worth 25 × 0.06 = 1.5. The first sends 1 and keeps 0.5, the second reaches 2.0
    // and sends 2, and the pair repeats.
    for (int i = 0; i < 4; ++i) {
        f.pan(0, 25);
    }
    f.run();
    EXPECT_EQ(f.mouse(), (Strings{trackpad(0, 1), trackpad(0, 2), trackpad(0, 1), trackpad(0, 2)}));
}

TEST(WheelTrackpad, TheStoredSpeedIsTakenWithin10To1000)
{
    struct Case
    {
        nlohmann::ordered_json stored;
        std::int32_t speed;
    };
    // A missing value and one out of range both give 100: 5 isn't raised to 10, nor is 2000
    // lowered to 1000. The limit 10 itself is accepted.
    for (const Case& c : {Case{nullptr, 100}, Case{5, 100}, Case{300, 300}, Case{2000, 100}, Case{10, 10}}) {
        SCOPED_TRACE(c.stored.dump());
        Wheel f;
        f.core.answer("sessionGetTrackpadSpeed", c.stored);
        f.instance->spawn(f.input().updateTrackpadSpeed());
        f.scheduler->runUntilIdle();
        EXPECT_EQ(f.input().trackpadSpeed, c.speed);
        EXPECT_DOUBLE_EQ(f.input().trackpadSpeedRatio, c.speed / 100.0);
    }
}

TEST(WheelTrackpad, AFlingStartsAboveItsThresholdAndDecays)
{
    // Speed 300 towards Windows: the threshold is 15.
    for (const auto& [pan, flings] : {std::pair{2.0, false}, std::pair{2.1, true}}) {
        Wheel f;
        f.model().pi().platform = "Windows";
        f.input().trackpadSpeedRatio = 3;
        f.start();
        // 2.0 × 3 × 2.5 is exactly 15, which isn't above the threshold; 2.1 gives 15.75 and
        // flings.
        f.pan(pan, 0);
        f.end();
        f.core.clearCalls();
        // 30 ms leaves time for one fling step and not for a second.
        f.advance(30);
        EXPECT_EQ(f.trackpads().size(), flings ? 1u : 0u) << pan;
    }

    Wheel f;
    f.start();
    f.pan(0, 10);
    f.end();
    f.core.clearCalls();
    f.scheduler->runUntilIdle();
    const Strings steps = f.trackpads();
    // A decay of 0.97 takes the first step from 10 to 9.7, sent as 9. Step 75 is still about 1.02;
    // step 76 falls to 0.99, truncates to zero and ends the fling.
    ASSERT_EQ(steps.size(), 75u);
    EXPECT_EQ(steps.front(), trackpad(0, 9));
    EXPECT_EQ(steps.back(), trackpad(0, 1));
    EXPECT_FALSE(f.input().flingRunning);

    // The first step towards Linux is velocity × 0.97 × 0.06: 17.19 gives 1.0005 and sends 1,
    // 17.18 gives 0.9999 and sends nothing.
    for (const auto& [velocity, sent] : {std::pair{17.19, 1u}, std::pair{17.18, 0u}}) {
        Wheel linux;
        linux.model().pi().platform = "Linux";
        linux.start();
        linux.pan(0, velocity);
        linux.end();
        linux.core.clearCalls();
        linux.scheduler->runUntilIdle();
        EXPECT_EQ(linux.trackpads().size(), sent) << velocity;
        EXPECT_FALSE(linux.input().flingRunning);
    }
}

TEST(WheelTrackpad, AGestureStartDuringAFlingStopsItAtOnce)
{
    Wheel f;
    f.start();
    f.pan(0, 40);
    f.end();
    f.advance(90);
    ASSERT_TRUE(f.input().flingRunning);
    f.core.clearCalls();
    const std::int64_t before = f.scheduler->nowMs();
    f.start();
    EXPECT_EQ(f.scheduler->nowMs(), before) << "nothing waits";
    // The start only sets the stop flag. The timer still pending fires here, sees the flag and
    // clears flingRunning without sending.
    f.scheduler->runUntilIdle();
    EXPECT_TRUE(f.trackpads().empty());
    EXPECT_FALSE(f.input().flingRunning);

    // A new gesture's end stops the old fling's timer before its own fling.
    Wheel g;
    g.start();
    g.pan(0, 40);
    g.end();
    g.advance(30);
    // No start comes before this pan, so the stop flag is still off and the end alone has to deal
    // with the running timer. Were it left, two timers would each send a step.
    g.pan(0, 40);
    g.end();
    g.core.clearCalls();
    g.advance(30);
    EXPECT_EQ(g.trackpads().size(), 1u) << "one fling runs";
}

TEST(WheelTrackpad, AnAndroidPeerGetsTouchPansAndNoScale)
{
    Wheel f;
    f.model().pi().platform = "Android";
    f.input().ctrl = true;
    f.input().onPointerPanZoomStart({QPointF(300.7, 200.2)});
    f.input().onPointerPanZoomUpdate({QPointF(0, 3.6), 1.5});
    f.input().onPointerPanZoomEnd({QPointF(300.7, 220.2)});
    f.run();
    EXPECT_EQ(f.pointer(), (Strings{
                               R"({"k":"touch","v":{"t":"pan_start","v":{"x":300,"y":200}},"ctrl":"true"})",
                               R"({"k":"touch","v":{"t":"pan_update","v":{"x":0,"y":3}},"ctrl":"true"})",
                               R"({"k":"touch","v":{"t":"pan_end","v":{"x":300,"y":220}},"ctrl":"true"})",
                           }));
    EXPECT_TRUE(f.trackpads().empty());
}

TEST(WheelTrackpad, QtWheelAndGestureEventsBecomeTheModelsEvents)
{
    WheelGestureFromQt adapter;
    const auto wheel = [&](QPoint pixel, QPoint angle, Qt::ScrollPhase phase) {
        QWheelEvent event(QPointF(10, 20), QPointF(110, 220), pixel, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        return adapter.fromWheel(event);
    };
    auto turn = wheel({}, QPoint(0, 120), Qt::NoScrollPhase);
    ASSERT_TRUE(turn && std::holds_alternative<ScrollSignal>(*turn));
    EXPECT_EQ(std::get<ScrollSignal>(*turn).scrollDelta, QPointF(0, -120)) << "towards the user is positive";
    EXPECT_TRUE(std::holds_alternative<PanZoomStart>(*wheel({}, {}, Qt::ScrollBegin)));
    // The pixel delta is taken over the angle delta when both are present, and a pan keeps its
    // sign, unlike a wheel turn.
    auto update = wheel(QPoint(3, -4), QPoint(30, -40), Qt::ScrollUpdate);
    ASSERT_TRUE(update && std::holds_alternative<PanZoomUpdate>(*update));
    EXPECT_EQ(std::get<PanZoomUpdate>(*update).panDelta, QPointF(3, -4));
    EXPECT_TRUE(std::holds_alternative<PanZoomEnd>(*wheel({}, {}, Qt::ScrollEnd)));
    EXPECT_FALSE(wheel(QPoint(1, 1), QPoint(1, 1), Qt::ScrollMomentum)) << "the model flings itself";

    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 20), QPointF(10, 20),
                                  QPointF(110, 220), value, QPointF());
        return adapter.fromGesture(event);
    };
    std::vector<double> scales;
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(std::holds_alternative<PanZoomStart>(*gesture(Qt::BeginNativeGesture, 0)));
        // Each zoom value is an increment: 1.0 + 0.25 is 1.25, and 1.25 - 0.125 is 1.125. If the
        // sum were kept, the second round would go on from 1.125.
        for (double step : {0.25, -0.125}) {
            scales.push_back(std::get<PanZoomUpdate>(*gesture(Qt::ZoomNativeGesture, step)).scale);
        }
        EXPECT_TRUE(std::holds_alternative<PanZoomEnd>(*gesture(Qt::EndNativeGesture, 0)));
    }
    EXPECT_EQ(scales, (std::vector<double>{1.25, 1.125, 1.25, 1.125})) << "each gesture starts at 1.0";
}

} // namespace
} // namespace ui
