/*
 * Drives both mouse regions with synthetic Qt events and compares the text lines left by a
 * recording input with the expected ones. A templated window builds the region around a picture of
 * fixed size. The mouse, wheel and zoom helpers each build one event and deliver it synchronously,
 * so the records can be read right after a send. Routes come from a table, while the cursor rules
 * and the camera region have tests of their own.
 */
#include "raw_pointer_mouse_region.h"
#include "recording_pointer_input.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ui::remote_input {
namespace {

using testing::PointerCalls;
using testing::RecordingPointerInput;

// A window whose region sits 30 px in, around a picture of 400 × 300: window and region
// positions differ by 30.
template <class Region>
struct Window
{
    // The region owns the recorder, but the recorder's calls are read from here.
    PointerCalls input;
    std::vector<std::string> handlers;
    // Last, so that its teardown still finds the lists above.
    QWidget window;
    QWidget* picture = new QWidget;
    Region* region = nullptr;

    // The extra arguments go to the region's constructor between the picture and the handlers: the
    // mouse region takes its optional cursor there, the camera region takes nothing.
    template <class... Args>
    explicit Window(bool withEnterAndExit, Args&&... args)
    {
        PointerRegionFrame::Handlers callbacks;
        if (withEnterAndExit) {
            callbacks.onEnter = [this](const PointerEvent&) { handlers.push_back("enter"); };
            callbacks.onExit = [this](const PointerEvent&) { handlers.push_back("exit"); };
        }
        // Writes to the same list as the input, so that the order of the callback and the input's
        // own press can be checked.
        callbacks.onPointerDown = [this](const PointerEvent& e) {
            input.calls.push_back("pointerDown " + testing::text(e.localPosition));
        };
        picture->setFixedSize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(30, 30, 30, 30);
        region = new Region(std::make_unique<RecordingPointerInput>(input), picture, std::forward<Args>(args)...,
                            std::move(callbacks));
        layout->addWidget(region);
        window.show();
        QApplication::processEvents();
        // Drops whatever the input recorded while the window was being shown.
        input.calls.clear();
    }
};

void mouse(QWidget* to, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The window position is derived from the local one: with the 30 px margins, 10,20 on the
    // picture becomes 40,50 in the window.
    const QPointF scene = to->mapTo(to->window(), local);
    QMouseEvent event(type, local, scene, to->mapToGlobal(local), button, buttons, Qt::NoModifier);
    // A plain QWidget ignores mouse events, so one sent to the picture propagates to the region.
    // The picture fills the region from its origin, which is why the local position stays the
    // same.
    QApplication::sendEvent(to, &event);
}

void wheel(QWidget* to, Qt::ScrollPhase phase, QPoint pixelDelta, QPoint angleDelta)
{
    const QPointF local(10, 20);
    // Qt takes the pixel delta before the angle delta; 120 angle units are one notch of a common
    // wheel. The final false means the scroll direction is not inverted.
    QWheelEvent event(local, to->mapToGlobal(local), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier, phase,
                      false);
    QApplication::sendEvent(to, &event);
}

void zoom(QWidget* to, Qt::NativeGestureType type, double value)
{
    const QPointF local(10, 20);
    // The 2 is the number of fingers in the gesture.
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, local, to->mapTo(to->window(), local),
                              to->mapToGlobal(local), value, QPointF());
    QApplication::sendEvent(to, &event);
}

// One row of the route table: a way to cause an event and the exact records it has to leave, in
// order.
struct Route
{
    const char* event;
    std::function<void(Window<RawPointerMouseRegion>&)> send;
    std::vector<std::string> calls;
    // What the enter and exit handlers saw, when the region has them.
    std::vector<std::string> handlers;
};

TEST(RawPointerRegion, EveryPointerEventTakesItsRouteWithOrWithoutEnterAndExitHandlers)
{
    using W = Window<RawPointerMouseRegion>;
    const std::vector<Route> routes = {
        {"press on the picture",
         [](W& w) {
             // The callback's record comes first. In the input's record, 1 is the mask of the left
             // button, followed by the window position and the local one.
             mouse(w.picture, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
         },
         {"pointerDown 10,20", "down mouse 1 40,50 10,20"},
         {}},
        {"drag",
         [](W& w) {
             // A move names no changed button, only the held ones: left 1 and right 2 make the
             // mask 3.
             mouse(w.picture, QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
         },
         {"move mouse 3 45,55 15,25"},
         {}},
        {"release",
         [](W& w) {
             // The button is already up when the release arrives, so the mask is 0.
             mouse(w.picture, QEvent::MouseButtonRelease, {15, 25}, Qt::LeftButton, Qt::NoButton);
         },
         {"up mouse 0 45,55 15,25"},
         {}},
        {"hover",
         [](W& w) {
             mouse(w.picture, QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::NoButton);
         },
         {"hover mouse 0 35,36 5,6"},
         {}},
        {"double click: a second press",
         [](W& w) {
             mouse(w.picture, QEvent::MouseButtonDblClick, {7, 8}, Qt::LeftButton, Qt::LeftButton);
         },
         {"pointerDown 7,8", "down mouse 1 37,38 7,8"},
         {}},
        // Qt propagates only the window system's wheel events from the picture up: these go to the
        // region, and a wheel event made here has no window position of its own.
        {"wheel turn",
         [](W& w) {
             // The signal has the opposite sign of Qt's angle delta: 120 becomes -120.
             wheel(w.region, Qt::NoScrollPhase, {}, {0, 120});
         },
         {"signal 0,-120"},
         {}},
        {"trackpad pan",
         [](W& w) {
             // The update carries the pixel delta 3,-4 and not the angle delta 24,-32. The
             // momentum event leads to no call, so there is just one update between start and end.
             wheel(w.region, Qt::ScrollBegin, {}, {});
             wheel(w.region, Qt::ScrollUpdate, {3, -4}, {24, -32});
             wheel(w.region, Qt::ScrollMomentum, {1, 1}, {8, 8});
             wheel(w.region, Qt::ScrollEnd, {}, {});
         },
         {"panZoomStart 10,20", "panZoomUpdate 3,-4 100", "panZoomEnd 10,20"},
         {}},
        {"trackpad zoom",
         [](W& w) {
             // A zoom value of 0.25 raises the scale from 1 to 1.25, recorded as 125, while the
             // pan part stays 0,0. Unlike the wheel events above, these carry a window position,
             // hence 40,50.
             zoom(w.region, Qt::BeginNativeGesture, 0);
             zoom(w.region, Qt::ZoomNativeGesture, 0.25);
             zoom(w.region, Qt::EndNativeGesture, 0);
         },
         {"panZoomStart 40,50", "panZoomUpdate 0,0 125", "panZoomEnd 40,50"},
         {}},
        {"the picture's wheel hand-off",
         [](W& w) {
             const QPointF local(10, 20);
             QWheelEvent event(local, w.picture->mapToGlobal(local), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             // Called directly, as a scroll area would do it, so Qt's event delivery plays no
             // part.
             w.region->handleWheel(event);
         },
         {"signal 0,240"},
         {}},
        {"enter",
         [](W& w) {
             QEnterEvent event(QPointF(1, 2), QPointF(31, 32), w.region->mapToGlobal(QPointF(1, 2)));
             QApplication::sendEvent(w.region, &event);
         },
         {},
         {"enter"}},
        {"leave",
         [](W& w) {
             // A leave is a plain QEvent without a position, so the region has to ask for the
             // pointer's place itself.
             QEvent event(QEvent::Leave);
             QApplication::sendEvent(w.region, &event);
         },
         {},
         {"exit"}},
    };
    // The second pass leaves the enter and exit handlers empty: the input's calls must be the
    // same, and the empty handlers must not be invoked.
    for (const bool withHandlers : {true, false}) {
        for (const auto& route : routes) {
            SCOPED_TRACE(std::string(route.event) + (withHandlers ? "" : ", no enter and exit handlers"));
            // A fresh window for each row keeps a pan or zoom begun in one route from affecting
            // the next.
            W w(withHandlers, std::nullopt);
            route.send(w);
            EXPECT_EQ(w.input.calls, route.calls);
            EXPECT_EQ(w.handlers, withHandlers ? route.handlers : std::vector<std::string>{});
        }
    }
}

TEST(RawPointerRegion, AGivenCursorShowsUnlessTheSessionIsViewOnly)
{
    Window<RawPointerMouseRegion> none(true, std::nullopt);
    // The attribute tells whether the widget has a cursor of its own; cursor() would return an
    // inherited shape as well.
    EXPECT_FALSE(none.region->testAttribute(Qt::WA_SetCursor)) << "no cursor defers to the picture's";

    Window<RawPointerMouseRegion> given(true, QCursor(Qt::CrossCursor));
    ASSERT_TRUE(given.region->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(given.region->cursor().shape(), Qt::CrossCursor);
    // Setting the flag is enough: the region hears of it through the notifier and updates its
    // cursor before the next line.
    given.input.viewOnly.set(true);
    EXPECT_FALSE(given.region->testAttribute(Qt::WA_SetCursor)) << "view-only defers even a given cursor";
    given.input.viewOnly.set(false);
    EXPECT_EQ(given.region->cursor().shape(), Qt::CrossCursor);

    given.input.viewOnly.set(true);
    Window<RawPointerMouseRegion> startedViewOnly(true, QCursor(Qt::CrossCursor));
    EXPECT_TRUE(startedViewOnly.region->testAttribute(Qt::WA_SetCursor)) << "its own session is not view-only";
}

TEST(RawPointerRegion, TheCameraRegionSendsHoversOnlyWithYAtLeastZero)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Window<CameraRawPointerMouseRegion> w(true);
    // Takes the window position directly instead of mapping it from a widget, so that points above
    // or left of the window and a NaN can be sent. The local position is 30 less on both axes.
    auto hoverAt = [&](QPointF scene) {
        QMouseEvent event(QEvent::MouseMove, scene - QPointF(30, 30), scene, scene, Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w.region, &event);
    };
    hoverAt({50, 70});
    hoverAt({50, -7});
    hoverAt({-4, nan});
    EXPECT_EQ(w.input.calls, (std::vector<std::string>{
                                 "devicePos mouse move '' 50,70",
                                 "devicePos mouse move '' 50,0",
                                 "devicePos mouse move '' -4,nan",
                             }));

    w.input.calls.clear();
    mouse(w.picture, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    // The left button is held, so this is a drag and not a hover.
    mouse(w.picture, QEvent::MouseMove, {12, 22}, Qt::NoButton, Qt::LeftButton);
    mouse(w.picture, QEvent::MouseButtonRelease, {12, 22}, Qt::LeftButton, Qt::NoButton);
    wheel(w.region, Qt::NoScrollPhase, {}, {0, 120});
    EXPECT_EQ(w.input.calls, std::vector<std::string>{"pointerDown 10,20"})
        << "a press reaches the callback and sends nothing; drags, releases and wheels have no route";
}

} // namespace
} // namespace ui::remote_input
