#include "raw_touch_gesture_detector_region.h"

#include <app_harness.h>
#include <ffi.h>
#include <input_messages.h>
#include <log_capture.h>
#include <state_global.h>
#include <testing/canvas_fakes.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QTouchEvent>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui::remote_input {
namespace {

using helpers::MouseButtons;

const helpers::Modifiers kNone{};

// This and the next three helpers give a call as Touch::sent lists it, without the session id. The
// JSON comes from the message helpers, so the tests pin which messages go out, with what values
// and in what order, and not the JSON's spelling.
std::string moveTo(int x, int y)
{
    return "sessionSendMouse(" + helpers::absoluteMoveMessage(x, y, kNone) + ")";
}
std::string button(const char* type, MouseButtons which)
{
    return "sessionSendMouse(" + helpers::tapMessage(type, which, kNone) + ")";
}
// The value is the change of the pinch ratio in thousandths, and 0 ends the pinch.
std::string scale(std::int64_t value)
{
    return "sessionSendPointer(" + helpers::touchScaleMessage(value) + ")";
}
std::string wheelStep(std::int64_t steps)
{
    return "sessionSendMouse(" + helpers::touchScrollMessage("", steps, kNone) + ")";
}

// Made on first use and shared by all the tests, so that the touches come from one device.
QPointingDevice& touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return *device;
}

// A session of a 1920 × 1080 macOS display shown at scale 1 from the view's top-left, with the
// touch region around a plain child (the pointer region's place) of 800 × 600.
class Touch
{
public:
    explicit Touch(bool camera = false)
    {
        fixture.init("main");
        stateGlobal(*fixture.instance).setFullscreen(true, false);
        root->ffiModel.rect = QRectF(0, 0, 1920, 1080);
        root->ffiModel.pi().platform = "Mac OS";
        root->canvasModel.attachViewport(&viewport);
        root->canvasModel.scale = 1;
        // The region gets the camera flag separately, in its constructor; here the session is made
        // to agree with it.
        if (camera) {
            root->connType = helpers::ConnType::ViewCamera;
        }
        child = new QWidget;
        region = new RawTouchGestureDetectorRegion(root, child, camera, &window);
        region->setGeometry(0, 0, 800, 600);
        window.resize(800, 600);
        window.show();
        QApplication::processEvents();
        // Lets the work started by showing the window finish, so that clearing the calls leaves an
        // empty log for the test.
        settle();
        fixture.core.clearCalls();
    }
    // The viewport is destroyed before root, so the canvas model must drop its pointer here.
    ~Touch() { root->canvasModel.attachViewport(nullptr); }

    // The mouse and touch messages, without the session id each carries first.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        // Turns "sessionSendMouse(id, {...})" into "sessionSendMouse({...})", the form the helpers
        // above build. The id differs from session to session, so it cannot stand in an expected
        // string.
        const std::string session = root->sessionId.toString() + ", ";
        for (auto call : fixture.core.callsOf({"sessionSendMouse", "sessionSendPointer"})) {
            if (auto at = call.find(session); at != std::string::npos) {
                call.erase(at, session.size());
            }
            out.push_back(call);
        }
        return out;
    }
    void clear() { fixture.core.clearCalls(); }
    // Runs what is due now and the core's answers to it.
    void settle()
    {
        // One round can queue more work: an answer resumes a handler, which then makes its next
        // call. A tap needs this for its move, press and release. The number of rounds is a fixed
        // bound; nothing checks that the queue is empty afterwards.
        for (int i = 0; i < 20; ++i) {
            fixture.scheduler->runPending();
        }
    }
    void advance(std::int64_t ms)
    {
        fixture.scheduler->advance(ms);
        settle();
    }

    // Touch points by id, sent as Qt sends them: every point down, with its own state.
    void down(int id, QPointF at) { touch(id, at, QEventPoint::State::Pressed); }
    void move(int id, QPointF to) { touch(id, to, QEventPoint::State::Updated); }
    // A finger lifts where it last was. The id must be down, since at throws for an unknown one.
    void up(int id) { touch(id, m_points.at(id), QEventPoint::State::Released); }
    void tap(QPointF at)
    {
        down(0, at);
        up(0);
    }

    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    ui::testing::FakeViewport viewport{QSizeF(1920, 1080)};
    // Declared after root and the viewport, so that it is destroyed before them, together with the
    // region it owns.
    QWidget window;
    QWidget* child = nullptr;
    RawTouchGestureDetectorRegion* region = nullptr;

private:
    // Sends one event for a change of one finger. With finger 0 down, down(1, p) gives a
    // TouchUpdate holding point 0 as Stationary and point 1 as Pressed.
    void touch(int id, QPointF at, QEventPoint::State state)
    {
        // Read before the point is stored, as afterwards the map is never empty.
        const bool first = m_points.empty();
        m_points[id] = at;
        QList<QEventPoint> points;
        for (const auto& [pointId, position] : m_points) {
            // Tests give positions in the region's coordinates; the event needs them in the
            // window's and the screen's.
            const QPointF global = region->mapToGlobal(position);
            points.append(QEventPoint(pointId, pointId == id ? state : QEventPoint::State::Stationary,
                                      window.mapFromGlobal(global), global));
        }
        // Erased only after the list is built, because the event of a release still has to carry
        // the lifted point.
        if (state == QEventPoint::State::Released) {
            m_points.erase(id);
        }
        // The first finger begins the sequence and the last one lifted ends it; lifting one of two
        // is an update.
        const QEvent::Type type = first              ? QEvent::TouchBegin
                                  : m_points.empty() ? QEvent::TouchEnd
                                                     : QEvent::TouchUpdate;
        QTouchEvent event(type, &touchScreen(), Qt::NoModifier, points);
        QApplication::sendEvent(region, &event);
        settle();
    }

    std::map<int, QPointF> m_points;
};

// A tap gives three messages: the cursor moves to the point, then the left button goes down and up
// there.
TEST(TouchGestureRegion, ATapMovesThereThenPressesAndReleasesInOrderInsideTheRemoteRectangleOnly)
{
    Touch f;
    f.tap({100, 50});
    EXPECT_TRUE(f.sent().empty()) << "the two-finger tap holds the arena for its 300 ms";
    f.advance(300);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{moveTo(100, 50), button("down", MouseButtons::left),
                                                  button("up", MouseButtons::left)}));

    f.clear();
    // The point tapped next, (500, 400), is still inside the 800 × 600 region but outside this
    // smaller remote rectangle, so only the rectangle can stop it.
    f.root->ffiModel.rect = QRectF(0, 0, 400, 300);
    f.tap({500, 400});
    // Well past the 300 ms hold, so an empty list means a refused tap and not one still waiting.
    f.advance(1000);
    EXPECT_TRUE(f.sent().empty()) << "outside the remote rectangle";
}

TEST(TouchGestureRegion, TouchesPensAndErasersTapButAMouseClickSendsNothingFromHere)
{
    struct Case
    {
        const char* name;
        std::function<void(Touch&)> click;
        bool sends;
    };
    auto tablet = [](QPointingDevice::PointerType type) {
        // Returns a click for one pointer type, so that pen and eraser go through the same steps.
        return [type](Touch& f) {
            // The application owns it: devices outlive the events that name them.
            auto* pen = new QPointingDevice("pen", 77 + int(type), QInputDevice::DeviceType::Stylus, type,
                                            QInputDevice::Capability::Position, 1, 2, QString(),
                                            QPointingDeviceUniqueId(), QCoreApplication::instance());
            const QPointF local(100, 50);
            const QPointF global = f.region->mapToGlobal(local);
            // The last argument of the event is the buttons still held: left at the press, none at
            // the release.
            for (auto [kind, buttons] :
                 {std::pair{QEvent::TabletPress, Qt::LeftButton}, std::pair{QEvent::TabletRelease, Qt::NoButton}}) {
                QTabletEvent event(kind, pen, local, global, 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                                   buttons);
                // Goes to the child, as a pen over the picture would, and the region has to pick
                // it up from there.
                QApplication::sendEvent(f.child, &event);
                f.settle();
            }
        };
    };
    const std::vector<Case> cases = {
        {"a touch through Qt's delivery to the child",
         [](Touch& f) {
             // The temporary sends its points when it is destroyed, at the end of the statement,
             // so press and release arrive as two events.
             QTest::touchEvent(f.child, &touchScreen()).press(0, QPoint(100, 50), f.child);
             QTest::touchEvent(f.child, &touchScreen()).release(0, QPoint(100, 50), f.child);
             f.settle();
         },
         true},
        {"a pen", tablet(QPointingDevice::PointerType::Pen), true},
        {"an eraser", tablet(QPointingDevice::PointerType::Eraser), true},
        {"a mouse click",
         [](Touch& f) {
             QTest::mouseClick(f.child, Qt::LeftButton, {}, QPoint(100, 50));
             f.settle();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Touch f;
        c.click(f);
        f.advance(1000);
        if (c.sends) {
            EXPECT_EQ(f.sent(), (std::vector<std::string>{moveTo(100, 50), button("down", MouseButtons::left),
                                                          button("up", MouseButtons::left)}));
        } else {
            // The child here is a plain widget and no pointer region, so nothing else would send
            // the click, and a message here could only come from the touch region.
            EXPECT_TRUE(f.sent().empty());
        }
    }
}

// The wait before the move changes the start of the pan: the cursor is first brought back to the
// press point, so that the drag grabs what was under the finger and not what lies 60 pixels below.
TEST(TouchGestureRegion, APanSoonAfterALongPressDownStartsBackAtThePressPoint)
{
    Touch f;
    f.down(0, {100, 100});
    // Short of the 500 ms after which a long press fires. Without this wait, as in the next test,
    // the press is already the second message and not the third.
    f.advance(150);
    f.move(0, {100, 160});
    f.up(0);
    const auto sent = f.sent();
    ASSERT_GE(sent.size(), 5u) << ::testing::PrintToString(sent);
    // Only the first four are compared in full; between them and the final release more moves may
    // follow.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{moveTo(100, 100), moveTo(100, 100), button("down", MouseButtons::left),
                                        moveTo(100, 160)}))
        << "the tap down's point, the long press's point, the press, the pan's start";
    EXPECT_EQ(sent.back(), button("up", MouseButtons::left));
}

// Without that release the remote side would go on dragging after the touch was taken away.
TEST(TouchGestureRegion, ACancelledPanReleasesTheLeftButtonItPressed)
{
    Touch f;
    f.down(0, {100, 100});
    f.move(0, {100, 160});
    ASSERT_NE(f.sent().size(), 0u);
    ASSERT_EQ(f.sent()[1], button("down", MouseButtons::left)) << ::testing::PrintToString(f.sent());
    // A cancel carries no points and does not pass through Touch, which still counts finger 0 as
    // down afterwards.
    QTouchEvent cancel(QEvent::TouchCancel, &touchScreen());
    QApplication::sendEvent(f.region, &cancel);
    f.settle();
    EXPECT_EQ(f.sent().back(), button("up", MouseButtons::left));
}

TEST(TouchGestureRegion, APinchSendsItsScaleChangesThenZeroAndALeftReleaseAndTheNextStartsAtOne)
{
    Touch f;
    f.down(0, {100, 300});
    f.down(1, {300, 300});
    // The fingers are 200 apart at first. At 300 the ratio is 1.5, a change of 500 from 1; at 400
    // it is 2.0, again 500 more.
    f.move(1, {400, 300});
    f.move(1, {500, 300});
    f.up(1);
    f.up(0);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{scale(500), scale(500), scale(0), button("up", MouseButtons::left)}));

    // Lets the timers of the first pinch run out before the log is cleared.
    f.advance(300);
    f.clear();
    f.down(0, {100, 300});
    f.down(1, {300, 300});
    f.move(1, {350, 300});
    // From 200 to 250 apart is a ratio of 1.25, so 250 counted from 1. Counted from the 2.0 of the
    // pinch before, it would be -750.
    EXPECT_EQ(f.sent(), std::vector<std::string>{scale(250)});

    Touch camera(true);
    camera.down(0, {100, 300});
    camera.down(1, {300, 300});
    camera.move(1, {400, 300});
    camera.up(1);
    camera.up(0);
    camera.advance(1000);
    EXPECT_TRUE(camera.sent().empty()) << "the camera view sends no pinch, not even its end";
}

TEST(TouchGestureRegion, AFailingPinchMessageIsLoggedAndEndsItsHandler)
{
    Touch f;
    // Applies to the closing 0 as well as to the change. The left release comes after that 0 in
    // the same handler, so it must not be sent.
    f.fixture.core.fail("sessionSendPointer", "no such session");
    ui::testing::LogCapture log;
    f.down(0, {100, 300});
    f.down(1, {300, 300});
    f.move(1, {400, 300});
    f.up(1);
    f.up(0);
    EXPECT_TRUE(log.mentions("sessionSendPointer failed: no such session"));
    for (const auto& call : f.sent()) {
        EXPECT_EQ(call.find("sessionSendMouse"), std::string::npos) << "no left release after the failed 0: " << call;
    }
}

// The limit is strict, and one update gives at most one step: 4 sends nothing, 4.1 one step, 12
// still one and not three. The sign follows the direction of the drag.
TEST(TouchGestureRegion, ThreeFingerDragsStepTheWheelOncePerMoreThanFourPixels)
{
    struct Case
    {
        double dy;
        std::vector<std::string> sent;
    };
    for (const Case& c :
         std::vector<Case>{{4, {}}, {4.1, {wheelStep(1)}}, {12, {wheelStep(1)}}, {-12, {wheelStep(-1)}}}) {
        SCOPED_TRACE(c.dy);
        Touch f;
        f.down(0, {100, 300});
        f.down(1, {200, 300});
        f.down(2, {300, 300});
        // Sideways first, to claim the gesture without vertical movement.
        f.move(2, {420, 300});
        // Drops whatever the sideways move sent, leaving only the vertical part to compare.
        f.clear();
        // One finger of three moving 3 × dy moves the focal point by dy.
        f.move(2, {420, 300 + 3 * c.dy});
        EXPECT_EQ(f.sent(), c.sent);
    }

    Touch android;
    android.root->ffiModel.pi().platform = "Android";
    android.down(0, {100, 300});
    android.down(1, {200, 300});
    android.down(2, {300, 300});
    android.move(2, {420, 300});
    // One finger moves 60, so the focal point moves 20, far over the limit of 4: only the peer's
    // platform can hold the wheel back.
    android.move(2, {420, 360});
    for (const auto& call : android.sent()) {
        EXPECT_EQ(call.find("wheel"), std::string::npos) << "no three-finger wheel for an Android peer: " << call;
    }
}

TEST(TouchGestureRegion, InRelativeMouseModeAPanSendsRelativeMovesAndNoButtons)
{
    Touch f;
    f.root->ffiModel.pi().version = "1.4.6";
    f.root->inputModel.relativeMouseModeEnabled.set(true);
    f.down(0, {100, 100});
    f.move(0, {100, 160});
    // From (100, 160) to (130, 170), which is the relative move of 30 and 10 looked for below.
    f.move(0, {130, 170});
    f.up(0);
    const auto sent = f.sent();
    // Searched for and not compared as a whole list, so what the first move sends is left open.
    EXPECT_NE(
        std::find(sent.begin(), sent.end(), "sessionSendMouse(" + helpers::relativeMoveMessage(30, 10, kNone) + ")"),
        sent.end())
        << ::testing::PrintToString(sent);
    for (const auto& call : sent) {
        EXPECT_EQ(call.find("buttons"), std::string::npos) << call;
    }
}

// For Android the press comes when the long press fires and the release when the finger lifts, so
// the move between them is a drag.
TEST(TouchGestureRegion, AnAndroidLongPressHoldsTheLeftButtonWhileItMoves)
{
    Touch f;
    f.root->ffiModel.pi().platform = "Android";
    f.down(0, {100, 100});
    f.advance(500);
    f.move(0, {150, 130});
    f.up(0);
    EXPECT_EQ(f.sent(), (std::vector<std::string>{moveTo(100, 100), button("down", MouseButtons::left),
                                                  moveTo(150, 130), button("up", MouseButtons::left)}));

    Touch mac;
    mac.down(0, {100, 100});
    mac.advance(500);
    mac.up(0);
    // The right button is down and up again before the finger lifts; the left release follows on
    // lifting, though no left press was sent.
    EXPECT_EQ(mac.sent(),
              (std::vector<std::string>{moveTo(100, 100), button("down", MouseButtons::right),
                                        button("up", MouseButtons::right), button("up", MouseButtons::left)}))
        << "elsewhere a right click, and the left release every long press ends with";
}

TEST(TouchGestureRegion, NothingRunsAfterTheRegionIsGone)
{
    Touch f;
    f.down(0, {100, 100});
    f.down(1, {300, 100});
    // Two fingers are down and their timers still pending. Deleting the region also takes it out
    // of the window, which then does not delete it again.
    delete f.region;
    f.advance(1000);
    EXPECT_TRUE(f.sent().empty());

    // A handler waiting for the core when its region goes.
    Touch waiting;
    // The core never answers, so the tap's handler stops at its first call, the move.
    waiting.fixture.core.never("sessionSendMouse");
    waiting.tap({100, 50});
    waiting.advance(300);
    // Exactly one message shows that the press waits for the answer to the move.
    ASSERT_EQ(waiting.sent().size(), 1u);
    delete waiting.region;
    // The core answers again from here, so a handler that had outlived its region could go on and
    // would show as a second message.
    waiting.fixture.core.clearScript("sessionSendMouse");
    waiting.advance(1000);
    EXPECT_EQ(waiting.sent().size(), 1u);
}

} // namespace
} // namespace ui::remote_input
