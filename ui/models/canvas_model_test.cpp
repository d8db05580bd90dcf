/*
 * Drives CanvasModel through fake views, scroll axes and frame tickers and checks the numbers it
 * arrives at. The geometry tests script the core's answers, run a view-style update and compare
 * scale, offset and available size. The scroll tests attach axes and check how shares, styles and
 * the pointer-following offset change. The edge-scroll tests move a pointer from the inner area
 * into the edge band and follow the result either through the main window's bump or, once that is
 * refused, through hand-stepped frames. Views and axes are attached as raw pointers, so each test
 * detaches them before they are destroyed.
 */
#include "canvas_model.h"

#include "ffi.h"
#include "shared_states.h"
#include "state_global.h"
#include "testing/canvas_fakes.h"
#include "testing/real_host_canvas.h"

#include <app_harness.h>
#include <log_capture.h>
#include <main_window_handler.h>
#include <platform_ffi.h>
#include <qt_facility_host.h>
#include <session_bar_layout.h>
#include <task_runner.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeScrollAxis;
using testing::FakeViewport;
using testing::ManualFrameTicker;

// A session root on the stand-in core whose canvas measures a fake view. Full screen, so the
// view is all the image's (no tab bar, no border) unless a test says otherwise.
class Canvas
{
public:
    Canvas(QSizeF view = {1000, 500}, double ratio = 1)
        : viewport(view, ratio)
    {
        fixture.init("main");
        stateGlobal(instance()).setFullscreen(true, false);
        canvas().attachViewport(&viewport);
    }
    // Runs before the members are destroyed. The viewport is declared last and so goes first,
    // while root and its canvas still exist; without the detach the canvas would hold a dangling
    // pointer in between.
    ~Canvas() { canvas().attachViewport(nullptr); }

    UiInstance& instance() { return *fixture.instance; }
    CanvasModel& canvas() { return root->canvasModel; }
    // Replaces the whole display list with one display and selects it, so the canvas measures
    // exactly width × height. Call it before the update or pointer move that reads the size.
    void display(int width, int height)
    {
        Display d;
        d.width = width;
        d.height = height;
        root->ffiModel.pi().displays.set({d});
        root->ffiModel.pi().currentDisplay = 0;
    }
    // A null answer stands for a session without a view style, in which case the update leaves the
    // canvas as it was.
    void viewStyle(const Json& style) { fixture.core.answer("sessionGetViewStyle", style); }
    // Starts the task, lets the scheduler go idle and moves the result out. The task has to be
    // finished by then, so a test that steps through a delay spawns its task and advances the
    // clock itself.
    template <class T>
    T run(Task<T> task)
    {
        auto out = testing::startTask(instance(), std::move(task));
        fixture.scheduler->runUntilIdle();
        EXPECT_TRUE(out->has_value());
        return std::move(**out);
    }
    void run(Task<void> task)
    {
        instance().spawn(std::move(task));
        fixture.scheduler->runUntilIdle();
    }
    void updateViewStyle(bool refreshMousePos = true) { run(canvas().updateViewStyle(refreshMousePos)); }

    testing::InstanceFixture fixture;
    // Initialised after fixture, whose instance it needs, and destroyed before it; keep this
    // member order.
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    FakeViewport viewport;
};

TEST(CanvasGeometry, ViewStylesSetScaleOffsetAndOverflow)
{
    struct Case
    {
        const char* name;
        Json style;
        QSizeF view;
        double ratio;
        int displayWidth, displayHeight;
        const char* customPercent;
        double scale, x, y;
        bool overflow;
    };
    // Offsets centre the scaled image: (view - display × scale) / 2. In the first row the scale is
    // min(1000 / 2000, 500 / 2000) = 0.25, so x = (1000 - 500) / 2 = 250. "original" uses 1 /
    // ratio and "custom" percent / 100 / ratio: 150 at ratio 2 gives 0.75 and x = (800 - 1440) / 2
    // = -320. A negative x or y is what counts as overflow, so one axis is enough.
    const Case cases[] = {
        {"adaptive fits the height", "adaptive", {1000, 500}, 1, 2000, 2000, nullptr, 0.25, 250, 0, false},
        {"adaptive enlarges a small display", "adaptive", {1000, 500}, 2, 500, 100, nullptr, 2, 0, 150, false},
        {"original counts physical pixels", "original", {800, 600}, 2, 1920, 1080, nullptr, 0.5, -80, 30, true},
        {"original at ratio 1", "original", {800, 600}, 1, 1920, 1080, nullptr, 1, -560, -240, true},
        {"custom percent over the ratio", "custom", {800, 600}, 2, 1920, 1080, "150", 0.75, -320, -105, true},
        {"custom without a percent is 100", "custom", {800, 600}, 1, 400, 300, nullptr, 1, 200, 150, false},
        {"any other text is 1", "foo", {800, 600}, 2, 400, 300, nullptr, 1, 200, 150, false},
        {"adaptive of a display of 0 is 1", "adaptive", {800, 600}, 1, 0, 0, nullptr, 1, 400, 300, false},
        {"adaptive in a view of 0 is 1", "adaptive", {0, 0}, 1, 400, 300, nullptr, 1, -200, -150, true},
        {"no view style changes nothing", nullptr, {800, 600}, 1, 400, 300, nullptr, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas f(c.view, c.ratio);
        f.display(c.displayWidth, c.displayHeight);
        f.viewStyle(c.style);
        // The pointer in the middle of the view: the image that follows it stays centred.
        f.root->inputModel.lastPointerPosition = QPointF(c.view.width() / 2, c.view.height() / 2);
        if (c.customPercent) {
            f.fixture.core.answer("sessionGetUiOption", c.customPercent);
        }
        // Attached after the setup so that the count covers the update alone. One update gives one
        // notification, though scale, both offsets and the ratio may all change.
        QSignalSpy changes(&f.canvas(), &RxBase::changed);
        f.updateViewStyle();
        EXPECT_DOUBLE_EQ(f.canvas().scale, c.scale);
        EXPECT_DOUBLE_EQ(f.canvas().x, c.x);
        EXPECT_DOUBLE_EQ(f.canvas().y, c.y);
        EXPECT_EQ(f.canvas().imageOverflow.get(), c.overflow);
        EXPECT_EQ(changes.count(), c.style.is_null() ? 0 : 1);
        EXPECT_EQ(f.root->inputModel.pointerMovedSinceEnter, !c.style.is_null()) << "refreshMousePos";
        EXPECT_DOUBLE_EQ(f.canvas().devicePixelRatio, c.style.is_null() ? 1 : c.ratio);
    }
}

TEST(CanvasGeometry, OnlyCustomIsRecomputedForTheSameInputs)
{
    Canvas f({800, 600}, 2);
    f.display(1920, 1080);
    f.fixture.core.answer("sessionGetUiOption", "150");
    f.viewStyle("custom");
    f.updateViewStyle();
    EXPECT_DOUBLE_EQ(f.canvas().scale, 0.75);
    // Same style, view and display as before, so only the percent differs: 200 / 100 / 2 = 1. The
    // percent is not part of ViewStyle, which is why "custom" cannot be skipped when the inputs
    // compare equal.
    f.fixture.core.answer("sessionGetUiOption", "200");
    f.updateViewStyle(false);
    EXPECT_DOUBLE_EQ(f.canvas().scale, 1) << "custom is read again";

    for (const char* style : {"original", "adaptive"}) {
        SCOPED_TRACE(style);
        f.viewStyle(style);
        f.updateViewStyle();
        const double scale = f.canvas().scale;
        // A marker that no computation here would produce; it survives only if the next update
        // returns early. For "adaptive" this is the telling check, because its scale would come
        // out the same.
        f.canvas().x = 7;
        QSignalSpy changes(&f.canvas(), &RxBase::changed);
        // The ratio is not part of ViewStyle either, so changing it does not make the inputs
        // differ. A recomputed "original" would go from 0.5 to 1 here.
        f.viewport.ratio = 1;
        f.updateViewStyle();
        EXPECT_EQ(f.canvas().scale, scale) << "the same view style is not computed again";
        EXPECT_EQ(f.canvas().x, 7);
        EXPECT_EQ(changes.count(), 0);
        // Back to 2 so that the next style starts from the same ratio.
        f.viewport.ratio = 2;
    }
}

TEST(CanvasGeometry, AFailingCustomScaleLogsAndCountsAsOne)
{
    Canvas f({800, 600}, 2);
    f.display(1920, 1080);
    f.viewStyle("custom");
    f.fixture.core.fail("sessionGetUiOption", "no session");
    testing::LogCapture logs;
    f.updateViewStyle();
    // The failed read counts as 100 percent, still divided by the ratio: 1 / 2 = 0.5.
    EXPECT_DOUBLE_EQ(f.canvas().scale, 0.5);
    EXPECT_EQ(logs.countPrefix("Error in getSessionCustomScale: "), 1u);
}

TEST(CanvasGeometry, ViewStylesCompareViewSizesInHundredths)
{
    const ViewStyle base{"adaptive", 1000, 500, 1920, 1080};
    auto with = [&](auto change) {
        ViewStyle v = base;
        change(v);
        return v;
    };
    // 1000.004 is 100000.4 hundredths and rounds to 100000, the same as 1000.
    EXPECT_EQ(base, with([](ViewStyle& v) { v.width = 1000.004; }));
    // 499.996 is 49999.6 hundredths and must round up to 50000; truncation would give 49999. Equal
    // styles need equal hashes, so the hash has to round the same way as the comparison.
    EXPECT_EQ(ViewStyleHash()(base), ViewStyleHash()(with([](ViewStyle& v) { v.height = 499.996; })));
    EXPECT_NE(base, with([](ViewStyle& v) { v.width = 1000.01; }));
    EXPECT_NE(base, with([](ViewStyle& v) { v.displayHeight = 1081; }));
    EXPECT_NE(base, with([](ViewStyle& v) { v.style = "original"; }));
    EXPECT_EQ(ViewStyle::defaultStyle(), (ViewStyle{"", 1080, 720, 1080, 720}));
}

TEST(CanvasGeometry, TheAvailableSizeLeavesTheFrameAndTheBottomBar)
{
    struct Case
    {
        const char* name;
        QSizeF view;
        bool fullscreen;
        bool sessionBarLayout;
        std::optional<SessionBarPlacement> placement;
        QSizeF size;
        SessionBarPlacement published;
    };
    using P = SessionBarPlacement;
    // Out of full screen the frame takes 1 px left and right and 29 + 1 px vertically: 1280 - 2 =
    // 1278 and 800 - 30 = 770. A bottom bar takes another 64, leaving 706; side and overlay take
    // nothing. In the last row both lengths fall below 0 and are clamped to 0.
    const Case cases[] = {
        {"bottom bar", {1280, 800}, false, true, P::bottom, {1278, 706}, P::bottom},
        {"side bar", {1280, 800}, false, true, P::side, {1278, 770}, P::side},
        {"overlay", {1280, 800}, false, true, P::overlay, {1278, 770}, P::overlay},
        {"no placer: no bar", {1280, 800}, false, true, std::nullopt, {1278, 770}, P::bottom},
        {"a page without the layout", {1280, 800}, false, false, P::side, {1278, 770}, P::bottom},
        {"full screen", {1280, 800}, true, false, std::nullopt, {1280, 800}, P::bottom},
        {"too small", {1, 20}, false, true, P::bottom, {0, 0}, P::bottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas f(c.view);
        stateGlobal(f.instance()).setFullscreen(c.fullscreen, false);
        f.canvas().useSessionBarLayout = c.sessionBarLayout;
        // The rows with no placer or no bar layout expect this value to stay, since nothing is
        // published for them.
        f.canvas().sessionBarPlacementObs.set(P::bottom);
        if (c.placement) {
            f.canvas().sessionBarPlacer = [&c](QSizeF view, int, int, int) {
                // For the 1 × 20 view this is (-1, -10): the placer sees the lengths before they
                // are clamped to 0, so it has to cope with negative ones.
                EXPECT_EQ(view, QSizeF(c.view.width() - 2, c.view.height() - 30)) << "before the bar's inset";
                return *c.placement;
            };
        }
        f.viewStyle("adaptive");
        f.updateViewStyle();
        EXPECT_EQ(f.canvas().size, c.size);
        EXPECT_EQ(f.canvas().getSize(), c.size);
        EXPECT_EQ(f.canvas().sessionBarPlacementObs.get(), c.published);
    }
}

TEST(CanvasGeometry, TheToolbarsPlacementFillsTheSeam)
{
    Canvas f({1280, 800});
    stateGlobal(f.instance()).setFullscreen(false, false);
    f.display(2000, 1000);
    f.canvas().useSessionBarLayout = true;
    f.canvas().sessionBarPlacer = computeSessionBarPlacement;
    f.viewStyle("adaptive");
    f.updateViewStyle();
    EXPECT_EQ(f.canvas().sessionBarPlacementObs.get(), SessionBarPlacement::bottom);
    EXPECT_EQ(f.canvas().size, QSizeF(1278, 706));
    // Fitted into the size left after the bar: min(1278 / 2000, 706 / 1000) = min(0.639, 0.706).
    EXPECT_DOUBLE_EQ(f.canvas().scale, 0.639);
}

TEST(CanvasGeometry, DerivedValuesFollowTheRootAndTheWindow)
{
    Canvas f;
    EXPECT_EQ(f.canvas().getDisplayWidth(), 1080) << "no displays";
    EXPECT_EQ(f.canvas().getDisplayHeight(), 720);
    f.display(1366, 768);
    EXPECT_EQ(f.canvas().getDisplayWidth(), 1366);
    EXPECT_FALSE(f.canvas().cursorEmbedded());
    stateGlobal(f.instance()).setFullscreen(false, false);
    // The tab bar's 28 plus the border's 1.
    EXPECT_EQ(f.canvas().topToEdge(), 29);
    EXPECT_EQ(f.canvas().leftToEdge(), 1);
    EXPECT_EQ(f.canvas().getAdjustY(), 0);

    // Its parent is not set, so it cannot reach the 1366 × 768 display of the root and falls back
    // to the default size.
    CanvasModel orphan(f.instance(), f.root->sessionId);
    EXPECT_EQ(orphan.getDisplayWidth(), 1080) << "no parent";
    EXPECT_FALSE(orphan.cursorEmbedded());
}

TEST(CanvasGeometry, OffsetUpdatesNotifyAndClearRestoresTheDefaults)
{
    Canvas f({800, 600});
    f.display(400, 300);
    // At scale 2 the 400 × 300 display fills the 800 × 600 view exactly, so the centred offset is
    // 0 on both axes.
    f.canvas().scale = 2;
    f.canvas().updateSize();
    QSignalSpy changes(&f.canvas(), &RxBase::changed);
    f.canvas().resetOffset();
    EXPECT_EQ(f.canvas().x, 0);
    EXPECT_EQ(f.canvas().y, 0);
    f.canvas().panX(5);
    f.canvas().panY(-3);
    f.canvas().update(10, 20, 0.5);
    // One notification each for resetOffset, panX, panY and update; resetOffset notifies even
    // though the offset was already 0.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(f.canvas().x, 10);
    // clear has to reset this as well. An update with the same inputs as the last one is skipped,
    // so a style left here could keep the cleared scale of 1 in place.
    f.canvas().lastViewStyle.style = "adaptive";
    f.canvas().clear();
    EXPECT_EQ(f.canvas().x, 0);
    EXPECT_EQ(f.canvas().scale, 1);
    EXPECT_EQ(f.canvas().lastViewStyle, ViewStyle::defaultStyle());
}

TEST(CanvasGeometry, TheLocalCursorComesBackUnlessTheKeyboardIsRefused)
{
    Canvas f;
    f.canvas().id = "987654321";
    f.canvas().activateLocalCursor(); // no registry entry: ignored
    // The flag is looked up by the canvas's id, so the entry must be registered under the same
    // text.
    RemoteCursorMovedState::init(f.instance().registry(), "987654321");
    auto moved = RemoteCursorMovedState::find(f.instance().registry(), "987654321");
    moved->set(true);
    // With the keyboard refused the flag stays set, so the local cursor is not brought back.
    f.root->ffiModel.permissions["keyboard"] = false;
    f.canvas().updateLocalCursor();
    EXPECT_TRUE(moved->get());
    f.root->ffiModel.permissions["keyboard"] = true;
    f.canvas().updateLocalCursor();
    EXPECT_FALSE(moved->get());
}

TEST(CanvasScroll, TheImageFollowsThePointerWhenLargerThanTheView)
{
    Canvas f({1000, 500});
    f.display(2000, 400);
    f.canvas().updateSize();
    f.canvas().y = 50;
    QSignalSpy changes(&f.canvas(), &RxBase::changed);
    f.canvas().moveDesktopMouse(500, 250);
    EXPECT_EQ(f.canvas().x, -500) << "500 - 2000 × 0.5";
    EXPECT_EQ(f.canvas().y, 50) << "the narrower height stays";
    EXPECT_EQ(changes.count(), 1);
    f.canvas().moveDesktopMouse(750.7, 100);
    EXPECT_EQ(f.canvas().x, -750) << "750.7 - 1501.4 + 500 = -250.7, truncated to -250";
    // The move is again taken relative to the current offset: 750.7 - 1501.4 + 750 = -0.7, which
    // truncates to 0. Repeating a position therefore neither drifts nor notifies.
    f.canvas().moveDesktopMouse(750.7, 100);
    EXPECT_EQ(changes.count(), 2) << "no move, no notification";

    testing::LogCapture logs;
    // A pointer that is not finite is logged and dropped, leaving the offset as it was; the count
    // of 2 checked below covers this call too.
    f.canvas().moveDesktopMouse(std::numeric_limits<double>::quiet_NaN(), 10);
    EXPECT_EQ(f.canvas().x, -750);
    EXPECT_EQ(logs.countPrefix("(x,y) (nan,10), (_x,_y) (-750,50), _scale 1, display size (2000,400), size "), 1u);

    // The pointer's share of the view would need a division by 0 here, so the move has to be
    // ignored.
    f.viewport.size = {0, 0};
    f.canvas().updateSize();
    f.canvas().moveDesktopMouse(1, 1);
    EXPECT_EQ(changes.count(), 2) << "a view of 0 × 0";
}

TEST(CanvasScroll, SharesComeFromTheAttachedBars)
{
    Canvas f;
    // Content 2000, viewport 1000, position 500. The share divides by the content and not by the
    // furthest position, 500 / 2000 = 0.25, so this bar scrolled to its end gives 0.5 and not 1.
    FakeScrollAxis horizontal(2000, 1000, 500);
    FakeScrollAxis vertical(0, 0, 0);
    f.canvas().attachScrollAxes(&horizontal, &vertical);
    f.canvas().updateScrollPercent();
    EXPECT_DOUBLE_EQ(f.canvas().scrollX, 0.25);
    EXPECT_EQ(f.canvas().scrollY, 0) << "0 / 0 is stored as 0";
    const auto info = f.canvas().getScrollInfo();
    EXPECT_EQ(info.position, QPointF(500, 0));
    EXPECT_EQ(info.maxExtent, QPointF(1000, 0));
    horizontal.isAttached = false;
    f.canvas().updateScrollPercent();
    EXPECT_EQ(f.canvas().scrollX, 0);
    EXPECT_EQ(f.canvas().getScrollInfo().maxExtent, QPointF(0, 0));

    f.canvas().setScrollPercent(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(f.canvas().scrollX, 0);
    EXPECT_EQ(f.canvas().scrollY, 0);
    f.canvas().pushScrollPositionToUI(30, 40);
    EXPECT_EQ(horizontal.at, 500) << "not attached";
    EXPECT_EQ(vertical.at, 40);
    // The axes are declared after the canvas and destroyed before it, so their pointers must be
    // taken back first.
    f.canvas().attachScrollAxes(nullptr, nullptr);
}

TEST(CanvasScroll, AViewStyleChangeRereadsTheBarsAfterTheDelay)
{
    Canvas f;
    FakeScrollAxis horizontal(2000, 1000, 500);
    FakeScrollAxis vertical(1000, 500, 0);
    f.canvas().attachScrollAxes(&horizontal, &vertical);
    struct Case
    {
        ScrollStyle scrollStyle;
        std::optional<std::string> viewStyle;
        Json coreViewStyle;
        bool reread;
    };
    // Rows with a given view style leave the core's answer null, which shows that the argument is
    // used; the third row gives none and depends on the core. "adaptive" and "scrollauto" leave
    // the shares alone.
    const Case cases[] = {
        {ScrollStyle::scrollbar, "original", nullptr, true},      {ScrollStyle::scrolledge, "custom", nullptr, true},
        {ScrollStyle::scrollbar, std::nullopt, "original", true}, {ScrollStyle::scrollbar, "adaptive", nullptr, false},
        {ScrollStyle::scrollauto, "original", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.scrollStyle) + " " + c.viewStyle.value_or("from the core"));
        f.viewStyle(c.coreViewStyle);
        f.canvas().scrollStyle = c.scrollStyle;
        // Neither bar can yield 0.9, as both end at 0.5, so a share that still reads 0.9 was not
        // touched.
        f.canvas().setScrollPercent(0.9, 0.9);
        f.instance().spawn(f.canvas().tryUpdateScrollStyle(300, c.viewStyle));
        // One millisecond before the delay ends the shares are already 0: the reset comes at once
        // and only the reading waits.
        f.fixture.scheduler->advance(299);
        EXPECT_EQ(f.canvas().scrollX, c.reread ? 0 : 0.9);
        f.fixture.scheduler->advance(1);
        EXPECT_EQ(f.canvas().scrollX, c.reread ? 0.25 : 0.9);
        EXPECT_EQ(f.canvas().scrollY, c.reread ? 0 : 0.9);
    }
    f.canvas().attachScrollAxes(nullptr, nullptr);
}

TEST(CanvasScroll, TheScrollStyleIsReadByName)
{
    struct Case
    {
        Json answer;
        ScrollStyle style;
        bool sharesReset;
    };
    const Case cases[] = {
        {nullptr, ScrollStyle::scrollauto, false},
        {"scrollauto", ScrollStyle::scrollauto, false},
        {"scrollbar", ScrollStyle::scrollbar, true},
        {"scrolledge", ScrollStyle::scrolledge, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.dump());
        Canvas f;
        f.fixture.core.answer("sessionGetScrollStyle", c.answer);
        // Starts away from the default, so that the rows ending in "scrollauto" show a real
        // change.
        f.canvas().scrollStyle = ScrollStyle::scrolledge;
        f.canvas().setScrollPercent(0.5, 0.5);
        QSignalSpy changes(&f.canvas(), &RxBase::changed);
        EXPECT_TRUE(f.run(f.canvas().updateScrollStyle()));
        EXPECT_EQ(f.canvas().scrollStyle, c.style);
        EXPECT_EQ(f.canvas().scrollX, c.sharesReset ? 0 : 0.5);
        EXPECT_EQ(changes.count(), 1);
    }
    Canvas f;
    f.fixture.core.answer("sessionGetScrollStyle", "bar");
    const auto failed = f.run(f.canvas().updateScrollStyle());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Unknown ScrollStyle string value: 'bar'");
    EXPECT_EQ(f.canvas().scrollStyle, ScrollStyle::scrollauto);
}

TEST(CanvasScroll, TheEdgeBandIsReadSilentlyAndSetWithANotification)
{
    Canvas f;
    QSignalSpy changes(&f.canvas(), &RxBase::changed);
    f.fixture.core.answer("sessionGetEdgeScrollEdgeThickness", nullptr);
    f.run(f.canvas().initializeEdgeScrollEdgeThickness());
    EXPECT_EQ(f.canvas().edgeScrollEdgeThickness, 100);
    f.fixture.core.answer("sessionGetEdgeScrollEdgeThickness", 40);
    f.run(f.canvas().initializeEdgeScrollEdgeThickness());
    EXPECT_EQ(f.canvas().edgeScrollEdgeThickness, 40);
    // Both reads together, the one that fell back to 100 and the one that changed the value to 40,
    // gave no notification.
    EXPECT_EQ(changes.count(), 0);
    f.canvas().updateEdgeScrollEdgeThickness(60);
    EXPECT_EQ(f.canvas().edgeScrollEdgeThickness, 60);
    EXPECT_EQ(changes.count(), 1);
}

// Edge scrolling in a 1000 × 500 view over content of 3000 × 1500, band 100; window 0 answers
// "bump_mouse" as the test says, the ticker is stepped by hand.
class EdgeScrolling : public Canvas
{
public:
    EdgeScrolling()
    {
        // Content of 3000 × 1500 in a view of 1000 × 500 lets the bars run to 2000 and 1000. With
        // a band of 100 the inner area spans x 100 to 900 and y 100 to 400.
        display(3000, 1500);
        canvas().updateSize();
        canvas().attachScrollAxes(&horizontal, &vertical);
        canvas().initializeEdgeScrollFallback([this](FrameTicker::Callback onTick) {
            auto made = std::make_unique<ManualFrameTicker>(std::move(onTick));
            // The model owns the ticker; this pointer lets a test step it and is valid as long as
            // the model's fallback state exists.
            ticker = made.get();
            return made;
        });
        fixture.host.multi.setMethodHandler(
            0, "Main", [this](const std::string& method, const host::Json& argument, int, host::Reply reply) {
                bumps.push_back(method + " " + argument.dump());
                // Read at the time of each call, so a test can change bumpAnswer after
                // construction.
                reply(bumpAnswer);
            });
    }
    // The axes belong to this class and are destroyed before the base's canvas, so they are
    // detached here and not in the base.
    ~EdgeScrolling() { canvas().attachScrollAxes(nullptr, nullptr); }

    // The pointer enters the view well inside, then moves to (x, y).
    void pointerTo(double x, double y)
    {
        // Arms and activates just once. While the state is active, later calls go straight to (x,
        // y), as a pointer that stays in the view would.
        if (canvas().edgeScrollState == EdgeScrollState::inactive) {
            canvas().rearmEdgeScroll();
            run(canvas().edgeScrollMouse(500, 250));
        }
        run(canvas().edgeScrollMouse(x, y));
    }

    FakeScrollAxis horizontal{3000, 1000, 0};
    FakeScrollAxis vertical{1500, 500, 0};
    ManualFrameTicker* ticker = nullptr;
    host::Answer bumpAnswer{host::Json(true)};
    std::vector<std::string> bumps;
};

TEST(EdgeScroll, AViewNoWiderThanTwoBandsNeverTurnsActive)
{
    EdgeScrolling f;
    // Two bands of 100 fill 200 px, so the inner area would run from 100 to 100. A pointer at
    // exactly 100 does not count as inside either, so the state can't leave armed.
    f.viewport.size = {200, 200};
    f.canvas().updateSize();
    f.canvas().rearmEdgeScroll();
    for (double at : {0.0, 50.0, 99.0, 100.0, 101.0, 150.0, 199.0}) {
        f.run(f.canvas().edgeScrollMouse(at, at));
        EXPECT_EQ(f.canvas().edgeScrollState, EdgeScrollState::armed) << at;
    }
    EXPECT_TRUE(f.bumps.empty());
    EXPECT_EQ(f.horizontal.at, 0);
}

TEST(EdgeScroll, ABumpAnsweredTrueScrollsByTheVector)
{
    EdgeScrolling f;
    f.canvas().rearmEdgeScroll();
    f.run(f.canvas().edgeScrollMouse(990, 250));
    EXPECT_TRUE(f.bumps.empty()) << "armed: not yet inside the inner area";
    f.pointerTo(500, 250);
    EXPECT_EQ(f.canvas().edgeScrollState, EdgeScrollState::active);
    QSignalSpy changes(&f.canvas(), &RxBase::changed);
    f.pointerTo(990.2, 10);
    ASSERT_EQ(f.bumps.size(), 1u);
    // The pointer is pushed back by the whole pixels of the scroll plus one: 90.2 gives 91 and
    // lands it at 899.2, inside the inner area that ends at 900. The clamped axis scrolls by 0 and
    // gets no bump.
    EXPECT_EQ(f.bumps[0], R"(bump_mouse {"dx":-91,"dy":0})") << "90.2 right; up is clamped at the top";
    EXPECT_DOUBLE_EQ(f.horizontal.at, 90.2);
    EXPECT_EQ(f.vertical.at, 0);
    EXPECT_DOUBLE_EQ(f.canvas().scrollX, 90.2 / 3000);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(f.ticker->running);

    f.vertical.at = 500;
    f.pointerTo(5, 490);
    // Down the scroll is 490 - 400 = 90, and the extra pixel makes the bump 91; with 90 the
    // pointer would stop on the edge at 400.
    EXPECT_EQ(f.bumps.back(), R"(bump_mouse {"dx":91,"dy":-91})") << "95 left, clamped to the 90.2 there are";
    EXPECT_DOUBLE_EQ(f.horizontal.at, 0);
    EXPECT_DOUBLE_EQ(f.vertical.at, 590);

    f.canvas().disableEdgeScroll();
    f.run(f.canvas().edgeScrollMouse(990, 250));
    EXPECT_EQ(f.bumps.size(), 2u) << "the pointer left the view";
}

TEST(EdgeScroll, ARefusedOrMissingBumpHandsOverToTheTickerForGood)
{
    // A refusal, no answer and an error are treated alike: each one clears bumpMouseWorks for
    // good.
    for (const auto& answer : {host::Answer(host::Json(false)), host::Answer(std::nullopt),
                               host::Answer(qel_common::make_error(qel_common::ErrorKind::Other, "no main window"))}) {
        EdgeScrolling f;
        f.bumpAnswer = answer;
        f.pointerTo(950, 250);
        EXPECT_FALSE(f.canvas().bumpMouseWorks);
        EXPECT_TRUE(f.ticker->running);
        EXPECT_EQ(f.canvas().edgeScrollFallbackState()->scrollVector, QPointF(50, 0));
        f.ticker->frame(1000);
        EXPECT_EQ(f.horizontal.at, 0) << "the first frame only records";
        f.ticker->frame(1033);
        // A frame scrolls a tenth of the vector per sixtieth of a second, scaled by the elapsed
        // time: 50 × 0.1 × 33 / 16.67 = 9.9.
        EXPECT_DOUBLE_EQ(f.horizontal.at, 50 * 33 * 0.1 / 16.666666666666668);
        f.pointerTo(990, 250);
        EXPECT_EQ(f.bumps.size(), 1u) << "never asked again";
        EXPECT_EQ(f.ticker->starts, 1) << "a running ticker is not restarted";
    }
}

TEST(EdgeScroll, APointerAtAnEndStopsTheTickerAndScrollingNeverPassesAnEnd)
{
    EdgeScrolling f;
    f.bumpAnswer = host::Answer(host::Json(false));
    f.pointerTo(950, 250);
    ASSERT_TRUE(f.ticker->running);
    // 5 - 100 = -95 would scroll left, but there is nothing left of position 0. A vector of (0, 0)
    // has to stop the ticker, or it would go on firing frames that move nothing.
    f.pointerTo(5, 250);
    EXPECT_FALSE(f.ticker->running) << "the bar at 0: x clamps to 0, the vector is (0, 0)";

    f.horizontal.at = 1990;
    f.pointerTo(999, 250);
    EXPECT_EQ(f.canvas().edgeScrollFallbackState()->scrollVector, QPointF(10, 0)) << "10 left before the end";
    f.ticker->frame(0);
    // 10 × 0.1 × 500 / 16.67 = 30 px is more than the 10 that remain, so each frame must clamp the
    // position as well; clamping the vector is not enough after a long frame.
    f.ticker->frame(500);
    EXPECT_EQ(f.horizontal.at, 2000);
    f.ticker->frame(1000);
    EXPECT_EQ(f.horizontal.at, 2000);
    EXPECT_DOUBLE_EQ(f.canvas().scrollX, 2000.0 / 3000);
}

TEST(EdgeScroll, NothingWithoutBarsOrOutsideTheView)
{
    EdgeScrolling f;
    f.horizontal.isAttached = false;
    f.vertical.isAttached = false;
    // Passes through the middle of the view first, and even that does not activate edge scrolling
    // while neither bar is attached.
    f.pointerTo(990, 250);
    EXPECT_EQ(f.canvas().edgeScrollState, EdgeScrollState::armed);
    EXPECT_TRUE(f.bumps.empty());
    EXPECT_EQ(toString(EdgeScrollState::armed), "EdgeScrollState.armed");
}

TEST(EdgeScroll, TheMainWindowsBumpIsNotInTheFacilitysCallLog)
{
    testing::ScriptedCore core;
    auto scheduler = testing::makeCoreScheduler();
    testing::FakeHost fake(*scheduler);
    testing::QtFacilityHost qtHost(fake);
    UiInstance instance(qtHost, scheduler);
    instance.spawn(platformFFI(instance).init("main"));
    scheduler->runUntilIdle();
    // Here the real main-window handler answers bump_mouse and passes it on to the host as
    // bumpMouse, where the other tests script the reply themselves.
    installMainWindowHandler(instance);
    fake.channelAnswers["bumpMouse"] = true;
    auto root = FFI::create(instance);
    FakeViewport viewport({1000, 500});
    FakeScrollAxis horizontal(3000, 1000, 0);
    // Content and viewport are equal, so there is no vertical range and the bump's dy stays 0.
    FakeScrollAxis vertical(500, 500, 0);
    stateGlobal(instance).setFullscreen(true, false);
    root->canvasModel.attachViewport(&viewport);
    root->canvasModel.attachScrollAxes(&horizontal, &vertical);
    root->canvasModel.updateSize();
    root->canvasModel.rearmEdgeScroll();
    // Started after the setup, so the count below covers the scroll's own calls.
    testing::LogCapture logs;
    // The canvas comes in as a parameter and not as a capture: the lambda is a temporary that is
    // gone after this statement, while the coroutine keeps its parameters in its own frame.
    auto done = testing::startTask(instance, [](CanvasModel& canvas) -> Task<bool> {
        co_await canvas.edgeScrollMouse(500, 250);
        co_await canvas.edgeScrollMouse(980, 250);
        co_return true;
    }(root->canvasModel));
    // Pumps until both moves have finished, so the checks below see the bump's whole round trip.
    EXPECT_TRUE(testing::pumpUntil(*scheduler, [&] { return done->has_value(); }));
    EXPECT_EQ(horizontal.at, 80);
    EXPECT_EQ(fake.logOf("host: bumpMouse"), std::vector<std::string>{R"(host: bumpMouse {"dx":-81,"dy":0})"});
    EXPECT_EQ(logs.countPrefix("[Main] call bump_mouse"), 0u);
    root->canvasModel.attachScrollAxes(nullptr, nullptr);
    root->canvasModel.attachViewport(nullptr);
}

TEST(EdgeScroll, OnTheOffscreenPlatformTheHostCannotBumpAndTheTickerTakesOver)
{
    testing::RealHostCanvas f;
    f.pointerTo(980, 250);
    EXPECT_FALSE(f.canvas().bumpMouseWorks);
    ASSERT_TRUE(f.ticker->running);
    f.ticker->frame(0);
    f.ticker->frame(16.7);
    // The 16.7 ms step is truncated to 16, so the scroll is 80 × 0.1 × 16 / 16.67 = 7.68.
    EXPECT_DOUBLE_EQ(f.horizontal.at, 80 * 16 * 0.1 / 16.666666666666668) << "whole milliseconds";
}

} // namespace
} // namespace ui
