/*
 * Drives a real camera page in a test window against a core that records its calls, and checks its
 * start-up, layers, events, teardown and painting. CameraFixture fixes the session id, lets a hook
 * set options or arguments, and only then builds the page, because the page reads them while it
 * comes up. A test then moves the session on with step() and settle() and compares the page's
 * state with the recorded calls. The layout tests paint into a recording device, while the frame
 * tests attach a camera peer of their own and sample pixels from the grabbed view.
 */
#include "view_camera_page.h"

#include <session_page_window.h>

#include <app_harness.h>
#include <camera_frame_peer.h>
#include <control.h>
#include <dialog_manager.h>
#include <draggable_positions.h>
#include <fake_host.h>
#include <glib_leak_suppression.h>
#include <image_paint.h>
#include <quality_monitor.h>
#include <remote_page.h>
#include <remote_toolbar.h>
#include <session_menu_state.h>
#include <shared_states.h>
#include <state_global.h>
#include <theme.h>
#include <toolbar_state.h>
#include <view_test_support.h>
#include <wakelock_manager.h>

#include <log_capture.h>
#include <page_cover.h>

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::InstanceFixture;
using testing::LogCapture;

// The start-up test spells this id out again inside its expected sessionAddSync text, so the two
// must change together.
constexpr const char* kDemoPeer = "987654321";

// Before the instance: the page in its window holds them until the window goes.
struct CameraPageParts
{
    // The page holds a reference to this state, so it has to live in a base that is destroyed
    // after the window and the page in it.
    std::unique_ptr<ToolbarState> toolbarState;
    // Stays null unless withTabController runs; the page then gets a null controller and works
    // without tabs.
    std::unique_ptr<DesktopTabController> tabs;
    // Peer ids in the order the tab controller's on-selected callback reported them. A step that
    // ran twice would show as a second entry.
    std::vector<std::string> selected;
};

// The main window in the light theme and the camera page of the demo peer filling it; the session
// id is chosen first, so its options can be set before the page reads them. The window is shown
// unless `shown` is false.
struct CameraFixture : CameraPageParts, testing::SessionPageWindow
{
    // The order in here matters: id and session id first, then the hook, then the toolbar state,
    // then the page. The hook gets the arguments by reference, so what it changes in them reaches
    // the page.
    explicit CameraFixture(QSize pageSize = QSize(1278, 706), ViewCameraPageArgs args = {},
                           std::function<void(CameraFixture&, ViewCameraPageArgs&)> beforePage = {}, bool shown = true)
        : SessionPageWindow(pageSize)
    {
        // An empty id means the demo peer, so a test that passes only a session id or displays
        // still gets a peer to talk to.
        if (args.id.empty()) {
            args.id = kDemoPeer;
        }
        // A session id given by the test is kept, which is how a handed-over session is set up.
        // Otherwise each fixture gets a fresh random one, so options stored for one session do not
        // meet another's.
        if (!args.sessionId) {
            args.sessionId = bridge::SessionId::randomV4();
        }
        // Has to be set before the hook runs, because setSessionOption builds its key from this
        // string.
        session = args.sessionId->toString();
        if (beforePage) {
            beforePage(*this, args);
        }
        toolbarState = std::make_unique<ToolbarState>(*fx.instance);
        // The arguments are moved away here, so nothing below may read them. The page is a child
        // of the window, and the fixture does not delete it; a test may delete it early, and must
        // not use `page` after that.
        page = new ViewCameraPage(*fx.instance, std::move(args), *toolbarState, fx.instance->window());
        // Sized before the window shows, so the first visible layout already has the size the test
        // asked for.
        page->setGeometry(QRect(QPoint(), pageSize));
        if (shown) {
            show();
        }
    }
    void setSessionOption(const std::string& key, const std::string& value)
    {
        // Options are stored per session under "session," followed by the id, so this one does not
        // touch the peer's other sessions.
        fx.core.setOption("session," + session, key, value);
    }
    ViewCameraPage* page = nullptr;
};

// The page in a 'viewCamera' tab controller whose on-selected callback records the peer.
void withTabController(CameraFixture& f, ViewCameraPageArgs& args)
{
    // The controller belongs to the fixture and not to the arguments, so it is still there while
    // the page is being destroyed.
    f.tabs = std::make_unique<DesktopTabController>(*f.fx.instance, DesktopTabType::viewCamera);
    // Capturing the fixture by reference holds because the controller that stores this callback is
    // itself a member of the fixture.
    f.tabs->onSelected = [&f](const std::string& key) { f.selected.push_back(key); };
    args.tabController = f.tabs.get();
}

TEST(CameraPage, StartUpStepsInOrder)
{
    CameraFixture f({1278, 706}, {}, withTabController);
    auto& registry = f.fx.instance->registry();
    EXPECT_EQ(registry.find<FFI>(kDemoPeer).get(), &f.page->ffi());
    EXPECT_TRUE(CurrentDisplayState::find(registry, kDemoPeer)) << "the peer's shared states";
    EXPECT_EQ(f.page->ffi().connType, helpers::ConnType::ViewCamera);
    EXPECT_TRUE(wakelockManager(*f.fx.instance).isOn());
    // The frame comes from the demo session's steps and not from the constructor, so the checks
    // above see the page before any peer information and those below see it after the first image.
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.step());
    const auto calls = f.callsOf(
        {"sessionAddSync", "sessionStart", "sessionGetToggleOption", "getLocalUiOption", "sessionGetIsRecording"});
    const auto add = CameraFixture::indexOf(calls, "sessionAddSync(987654321, false, true, false, false, false");
    const auto start = CameraFixture::indexOf(calls, "sessionStart");
    const auto quality = CameraFixture::indexOf(calls, "sessionGetToggleOption(show-quality-monitor)");
    const auto mobile = CameraFixture::indexOf(calls, "getLocalUiOption(showMobileActions)");
    const auto recording = CameraFixture::indexOf(calls, "sessionGetIsRecording");
    // Checking the last index alone is enough. The comparisons below form one chain, add < start <
    // quality < mobile < recording, so with this one inside the list the others are inside it too.
    ASSERT_LT(recording, calls.size()) << ::testing::PrintToString(calls);
    EXPECT_LT(add, start) << ::testing::PrintToString(calls);
    EXPECT_LT(start, quality);
    EXPECT_LT(quality, mobile);
    EXPECT_LT(mobile, recording) << "the recording state is read when the first image arrives";
    EXPECT_EQ(f.selected, std::vector<std::string>{kDemoPeer}) << "the tab's selection after the first frame";
    EXPECT_EQ(f.page->ffi().dialogManager().tags().size(), 0u) << "the loading box went when the image showed";
    EXPECT_TRUE(f.fx.core.callsOf({"sessionSetViewStyle"}).empty()) << "the camera page sets no view style";
    // The demo peer introduces every session with its key's fingerprint, a camera view's too.
    EXPECT_EQ(FingerprintState::find(registry, kDemoPeer)->get(), "3F9A 71C2 0B8E D4A6 5E17 C93B 28F0 A6D1 7B4E 9C05");
}

// A window built hidden: the peer's first image ends the wait and clears the dialogs before the
// window shows. The steps after the first frame run once it shows, though the page under a
// layer that fills it never paints, and no "Connecting..." box goes up with nothing left to close it.
TEST(CameraPage, AFirstImageBeforeTheWindowShowsRunsTheFirstFrameStepsOnceItShows)
{
    // The last argument leaves the window hidden; the test shows it itself after the frame has
    // come.
    CameraFixture f({1278, 706}, {}, withTabController, false);
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.step());
    ASSERT_EQ(f.page->stage(), ViewCameraPage::Stage::ready) << "the peer's first image arrived";
    // Covering the page before it shows means that no paint of the page can be what triggers the
    // steps after the first frame.
    testing::coverPage(*f.page);
    EXPECT_TRUE(f.selected.empty()) << "nothing before the window shows";
    // No settle() follows, so the selection has to be recorded while the window is being shown and
    // not in a later turn of the event loop.
    f.show();
    EXPECT_EQ(f.selected, std::vector<std::string>{kDemoPeer}) << "the first-frame steps ran";
    EXPECT_TRUE(f.page->ffi().dialogManager().tags().empty()) << "no \"Connecting...\" over the frames";
}

// A session id and token passed in must reach the core unchanged. The fixture takes a copy of the
// arguments, so the local ones can still be compared afterwards.
TEST(CameraPage, AHandedOverSessionKeepsItsIdAndConnToken)
{
    ViewCameraPageArgs args;
    args.sessionId = bridge::SessionId::randomV4();
    args.connToken = "token-1";
    CameraFixture f({1278, 706}, args);
    EXPECT_EQ(f.page->ffi().sessionId, *args.sessionId);
    const auto adds = f.callsOf({"sessionAddSync"});
    // One add exactly: a second would mean that the page had opened the session twice.
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_NE(adds[0].find("token-1"), std::string::npos) << adds[0];
}

// Before the peer information a blocking layer covers everything; with it, only the image until the
// first frame; with the frame, nothing but the session's own overlay.
TEST(CameraPage, TheThreeOverlayStates)
{
    CameraFixture f;
    auto* page = f.page;
    // Qt draws later children over earlier ones, so a higher index in the parent's child list
    // means nearer to the top. A widget that is not a child there gives -1, which would count as
    // lowest.
    auto stackIndex = [&](QWidget* w) { return page->overlay()->child()->children().indexOf(w); };
    EXPECT_EQ(page->stage(), ViewCameraPage::Stage::connecting);
    EXPECT_TRUE(page->emptyOverlay()->isVisible());
    EXPECT_FALSE(page->imageView()->isVisible()) << "a transparent box before the peer information";
    EXPECT_GT(stackIndex(page->emptyOverlay()), stackIndex(page->toolbar())) << "over the toolbar";
    EXPECT_EQ(page->ffi().dialogManager().tags().size(), 1u) << "the loading box";
    // The page swallows what the layer covers: a press on it asks nothing of the image.
    QTest::mouseClick(page->emptyOverlay(), Qt::LeftButton, {}, QPoint(300, 300));
    // A press that got through the blocking layer would have given the image area the keyboard
    // focus.
    EXPECT_FALSE(page->focusNode()->hasFocus());

    ASSERT_TRUE(f.step());
    EXPECT_EQ(page->stage(), ViewCameraPage::Stage::ready);
    EXPECT_FALSE(page->emptyOverlay()->isVisible());
    EXPECT_TRUE(page->imageView()->isVisible());

    // A new display list makes the page wait for the first image again.
    page->ffi().ffiModel.waitForFirstImage.set(true);
    // The stage follows the flag only after queued work has run, so the checks come after
    // settle().
    f.settle();
    EXPECT_EQ(page->stage(), ViewCameraPage::Stage::waitingForImage);
    EXPECT_TRUE(page->emptyOverlay()->isVisible());
    // Unlike in the connecting stage, the picture stays visible below the layer here, because the
    // peer information is already known.
    EXPECT_TRUE(page->imageView()->isVisible());
    EXPECT_LT(stackIndex(page->emptyOverlay()), stackIndex(page->toolbar())) << "under the toolbar";
    ASSERT_TRUE(f.step());
    EXPECT_EQ(page->stage(), ViewCameraPage::Stage::ready);
}

// Most sessions never show the quality monitor: it is made once, when the quality model first shows
// it, inside the page (never a window of its own) 10 px from the top and the right.
TEST(CameraPage, TheQualityMonitorIsMadeWhenItsModelFirstShowsIt)
{
    CameraFixture f;
    ASSERT_TRUE(f.step());
    auto& quality = f.page->ffi().qualityMonitorModel;
    // The signal alone must not create the monitor; the model's `show` is still false at this
    // point.
    Q_EMIT quality.changed();
    f.settle();
    EXPECT_EQ(f.page->qualityMonitor(), nullptr) << "a change that still hides it";
    EXPECT_TRUE(f.page->findChildren<QWidget*>("qualityMonitor").isEmpty());

    quality.show = true;
    Q_EMIT quality.changed();
    f.settle();
    const QualityMonitor* monitor = f.page->qualityMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_FALSE(monitor->isWindow());
    // Mapped into page coordinates, because the monitor's own position is relative to its parent,
    // which need not be the page.
    const QRect placed(monitor->mapTo(f.page, QPoint()), monitor->size());
    EXPECT_EQ(placed.top(), 10);
    // QRect::right() is left + width - 1, so one more pixel comes off to get the gap. A monitor
    // 200 wide placed at 1068 has right() 1267, and 1278 - 1267 - 1 is 10.
    EXPECT_EQ(1278 - placed.right() - 1, 10);
    Q_EMIT quality.changed();
    f.settle();
    // Another change with the monitor already there must reuse it and not add a second.
    EXPECT_EQ(f.page->findChildren<QWidget*>("qualityMonitor").size(), 1);
}

// The image becoming ready renews the overlay, unless the privacy mode was toggled 3000 ms ago or
// less. (The session root dismisses the dialogs at that first image itself.)
TEST(CameraPage, PrivacyModeToggledRecentlyKeepsDialogsAndOverlay)
{
    struct Case
    {
        // Age of the last privacy-mode toggle at the moment the next image arrives.
        std::int64_t toggledAgoMs;
        bool renewed;
    };
    // 3000 and 3001 pin the limit down to the millisecond: an age equal to the limit still keeps
    // the overlay, and one more renews it.
    for (const Case c : {Case{1000, false}, Case{3000, false}, Case{3001, true}}) {
        SCOPED_TRACE(c.toggledAgoMs);
        CameraFixture f;
        ASSERT_TRUE(f.step());
        // Back to waiting for an image (a new display list).
        f.page->ffi().ffiModel.waitForFirstImage.set(true);
        f.settle();
        ASSERT_EQ(f.page->stage(), ViewCameraPage::Stage::waitingForImage);
        // Counted back from the scheduler's clock and not from real time, so the age is exact.
        // With the clock at 10000, the middle case stores 7000. If the step below moved that
        // clock, the 3000 case would slip over the limit.
        sessionMenuState(*f.fx.instance).togglePrivacyModeTime = f.fx.scheduler->nowMs() - c.toggledAgoMs;
        // A copy of the shared pointer, although the getter returns a reference. It holds the old
        // state alive, so a renewed one cannot get the same address and look unchanged.
        const auto before = f.page->overlayState();
        ASSERT_TRUE(f.step());
        ASSERT_EQ(f.page->stage(), ViewCameraPage::Stage::ready);
        EXPECT_EQ(f.page->overlayState() != before, c.renewed);
        // Renewed or not, the overlay widget must use the state the page holds, or blocking set on
        // one would not show on the other.
        EXPECT_EQ(f.page->overlay()->state(), f.page->overlayState());
    }
}

// Calls enterView and leaveView directly, without pointer events, to see which steps belong to
// them: the hover flag, the focus, the toolbar's callback and the call to the core.
TEST(CameraPage, EnterAndLeaveTellTheToolbarAndTheCore)
{
    CameraFixture f;
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.page->hasToolbarHoverCallback()) << "the toolbar registered after its first frame";
    std::vector<bool> heard;
    auto hooks = f.page->toolbarHooks();
    // Replaces the callback that the toolbar registered itself. 7, 8 and 9 are just owner tokens
    // that differ from each other.
    hooks.registerCallback(7, [&](bool inside) { heard.push_back(inside); });
    hooks.unregisterCallback(8);
    EXPECT_TRUE(f.page->hasToolbarHoverCallback()) << "another owner's unregistration is ignored";
    // Drops what start-up recorded, so the counts below cover only this enter and leave.
    f.fx.core.clearCalls();

    f.page->enterView();
    f.settle();
    EXPECT_TRUE(f.page->cursorOverImage.get());
    EXPECT_TRUE(f.page->focusNode()->hasFocus());
    f.page->leaveView();
    f.settle();
    EXPECT_FALSE(f.page->cursorOverImage.get());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(f.callsOf({"hostStopSystemKeyPropagate"}).empty()) << "the image area's, not the picture's";
    const auto enterOrLeave = f.callsOf({"sessionEnterOrLeave"});
    ASSERT_EQ(enterOrLeave.size(), 2u);
    EXPECT_EQ(enterOrLeave[0], "sessionEnterOrLeave(true)");
    EXPECT_EQ(enterOrLeave[1], "sessionEnterOrLeave(false)");

    // A callback that throws changes nothing of the steps around it.
    hooks.registerCallback(9, [](bool) { throw std::runtime_error("toolbar gone"); });
    f.fx.core.clearCalls();
    f.page->enterView();
    f.page->leaveView();
    f.settle();
    // The flag went back to false although the callback threw in both calls, so leaveView
    // completed its work after the exception.
    EXPECT_FALSE(f.page->cursorOverImage.get());
    EXPECT_EQ(f.callsOf({"sessionEnterOrLeave"}).size(), 2u);
    hooks.unregisterCallback(9);
    EXPECT_FALSE(f.page->hasToolbarHoverCallback());
    // With no callback registered, entering must still work and set the flag.
    f.page->enterView();
    EXPECT_TRUE(f.page->cursorOverImage.get());
}

// The pointer over the image area, picture or not, keeps the host's system keys for the peer.
TEST(CameraPage, TheImageAreaStopsSystemKeyPropagation)
{
    CameraFixture f;
    ASSERT_TRUE(f.step());
    f.fx.core.clearCalls();
    QWidget* area = f.page->imageArea();
    // The event is sent straight to the area, so the picture inside it gets no enter of its own.
    // That is what separates the area's system-key call from the image's enter-or-leave call.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), area->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(area, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(area, &leave);
    f.settle();
    EXPECT_EQ(f.callsOf({"hostStopSystemKeyPropagate"}),
              (std::vector<std::string>{"hostStopSystemKeyPropagate(false)", "hostStopSystemKeyPropagate(true)"}));
    EXPECT_TRUE(f.callsOf({"sessionEnterOrLeave"}).empty()) << "the area alone is not the image";
}

// Window events drive two shared objects: the global state takes focus and full screen, and the
// wakelock is let go on minimise and taken again on maximise or restore.
TEST(CameraPage, WindowEvents)
{
    CameraFixture f;
    ASSERT_TRUE(f.step());
    auto& global = stateGlobal(*f.fx.instance);
    auto& wakelock = wakelockManager(*f.fx.instance);
    f.deliver(host::WindowEvent::Focus);
    EXPECT_TRUE(global.isFocused.get());
    f.deliver(host::WindowEvent::Blur);
    EXPECT_FALSE(global.isFocused.get());
    ASSERT_TRUE(wakelock.isOn());
    f.deliver(host::WindowEvent::Minimize);
    EXPECT_FALSE(wakelock.isOn());
    f.deliver(host::WindowEvent::Maximize);
    EXPECT_TRUE(wakelock.isOn());
    // Minimised a second time so that Restore has a released wakelock to take again; after
    // Maximize it was already on.
    f.deliver(host::WindowEvent::Minimize);
    f.deliver(host::WindowEvent::Restore);
    EXPECT_TRUE(wakelock.isOn());
    f.deliver(host::WindowEvent::EnterFullScreen);
    EXPECT_TRUE(global.fullscreen.get());
    f.deliver(host::WindowEvent::LeaveFullScreen);
    EXPECT_FALSE(global.fullscreen.get());
}

// The demo peer is not Android, so the test posts a second peer_info that says it is, then follows
// the bar through showing, hiding and the closing of the page.
TEST(CameraPage, MobileActionsLayerForAndroidPeers)
{
    CameraFixture f;
    ASSERT_TRUE(f.step());
    EXPECT_EQ(f.page->mobileActions(), nullptr) << "the demo peer is a Mac";
    // The peer's message carries `displays`, `features` and `resolutions` as JSON text inside JSON
    // strings, hence the escaped quotes, and `current_display` and `sas_enabled` as strings too.
    auto info = nlohmann::json::parse(R"({"name":"peer_info","platform":"Android","current_display":"0",
        "displays":"[{\"x\":0,\"y\":0,\"width\":1280,\"height\":720}]","version":"1.4.6","username":"u",
        "hostname":"phone","sas_enabled":"false","features":"{}","resolutions":"[]","platform_additions":""})");
    ASSERT_TRUE(standin_core::postToDemoSession(f.session, info.dump()));
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.step());
    ASSERT_EQ(f.page->ffi().ffiModel.pi().platform, "Android");
    ASSERT_NE(f.page->mobileActions(), nullptr);
    // This reference points into the session root that the page owns, so it must not be used once
    // the page is deleted below.
    auto& dialogs = f.page->ffi().dialogManager();
    // The starting state is compared with the model and not with a fixed value; the fixed values
    // follow once the test sets them.
    EXPECT_EQ(f.page->mobileActions()->isVisible(), dialogs.mobileActionsVisible.get());
    dialogs.setMobileActionsOverlayVisible(true, false);
    EXPECT_TRUE(f.page->mobileActions()->isVisible());
    dialogs.setMobileActionsOverlayVisible(false, false);
    EXPECT_FALSE(f.page->mobileActions()->isVisible());

    // Closing the page takes the bar away without storing the user's choice.
    dialogs.setMobileActionsOverlayVisible(true);
    f.settle();
    ASSERT_TRUE(f.page->mobileActions()->isVisible());
    // The stored choice has to be "Y" before the page goes, or the same check after the delete
    // would prove nothing.
    ASSERT_EQ(f.fx.core.option("local_ui", "showMobileActions"), std::optional<std::string>("Y"));
    delete f.page;
    f.settle();
    EXPECT_EQ(f.fx.core.option("local_ui", "showMobileActions"), std::optional<std::string>("Y"));
}

// Runs the teardown twice, once closing the session and once leaving it open for another window.
// Shared states, root and wakelock must go in both; calls that would disturb the session in the
// core may come only when closing.
TEST(CameraPage, DisposeClosingOrHandingOver)
{
    for (const bool closeSession : {true, false}) {
        SCOPED_TRACE(closeSession);
        ViewCameraPageArgs args;
        // Both displays in view: each has its texture, registered with the core.
        args.session.displays = std::vector<std::int32_t>{0, 1};
        CameraFixture f({1278, 706}, args);
        ASSERT_TRUE(f.step());
        ASSERT_TRUE(f.step());
        auto& registry = f.fx.instance->registry();
        ASSERT_FALSE(f.page->ffi().textureModel.pixelbufferTextures().empty());
        const auto registrations = f.callsOf({"sessionRegisterPixelbufferTexture"});
        ASSERT_FALSE(registrations.empty());
        if (!closeSession) {
            // An entry of false for the peer asks the page to leave the session open. With no
            // entry, as in the first round, the page closes it.
            CloseSessionOnDispose::of(*f.fx.instance).entries[kDemoPeer] = false;
        }
        // A weak pointer, so the test does not itself keep alive the root whose end it checks.
        std::weak_ptr<FFI> root = f.page->ffiShared();
        LogCapture logs;
        // Cleared just before the delete, so every call counted afterwards comes from the
        // teardown.
        f.fx.core.clearCalls();
        delete f.page;
        f.settle();
        // Part of the teardown runs as a later task that still holds the root; moving the clock on
        // lets it finish before the checks.
        f.fx.scheduler->advance(1000);
        f.settle();
        // The entry is used up by the teardown. Left behind, it would also keep the peer's next
        // session open.
        EXPECT_FALSE(CloseSessionOnDispose::of(*f.fx.instance).entries.contains(kDemoPeer));
        EXPECT_TRUE(logs.mentions("VIEW CAMERA PAGE dispose session " + f.session + " " + kDemoPeer));
        EXPECT_EQ(f.fx.core.callCount("sessionClose"), closeSession ? 1u : 0u);
        EXPECT_EQ(f.callsOf({"sessionEnterOrLeave"}).empty(), !closeSession);
        // Taking a texture away goes through the same core call as registering it, so after
        // clearCalls() any such call is an unregistration. A handed-over session must send none,
        // because its textures may already be the other window's.
        const auto unregistrations = f.callsOf({"sessionRegisterPixelbufferTexture"});
        EXPECT_EQ(unregistrations.empty(), !closeSession) << ::testing::PrintToString(unregistrations);
        EXPECT_FALSE(registry.find<FFI>(kDemoPeer));
        EXPECT_FALSE(CurrentDisplayState::find(registry, kDemoPeer)) << "shared states removed after the root";
        EXPECT_FALSE(wakelockManager(*f.fx.instance).isOn());
        EXPECT_TRUE(root.expired()) << "the dispose task let the root go";
    }
}

// The image area in the camera form of the remote picture, "original" at scale 1 with scroll bars:
// the demo peer's 1280 × 720 frame in pages narrower or wider than it.
TEST(CameraPaintLayout, ScrollBarsAndTheTruncatedCentringOffset)
{
    struct Case
    {
        QSize page;
        bool horizontal;
        bool vertical;
    };
    for (const Case& c :
         {Case{{1401, 600}, false, true}, Case{{1000, 801}, true, false}, Case{{1000, 600}, true, true}}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(c.page.width(), c.page.height())));
        CameraFixture f(c.page, {}, [](CameraFixture& f, ViewCameraPageArgs&) {
            f.setSessionOption("view_style", "original");
            f.setSessionOption("scroll_style", "scrollbar");
        });
        ASSERT_TRUE(f.step());
        ASSERT_TRUE(f.step());
        auto& view = *f.page->imageView();
        ASSERT_EQ(view.layout(), remote_image::PictureLayout::scrollBars);
        // The canvas's view: the page less the window's edges.
        const QSizeF canvas = f.page->ffi().canvasModel.size;
        ASSERT_GT(canvas.width(), 0);
        auto& area = view.scrollArea();
        EXPECT_EQ(area.horizontalScrollBarPolicy(), c.horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(area.verticalScrollBarPolicy(), c.vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (c.horizontal) {
            // Qt's scroll range is the content less the viewport, and the viewport is already
            // smaller by any visible bar. With a viewport 985 wide the maximum would be 1280 - 985
            // = 295.
            EXPECT_EQ(area.horizontalScrollBar()->maximum(), 1280 - area.viewport()->width());
        }
        if (c.vertical) {
            EXPECT_EQ(area.verticalScrollBar()->maximum(), 720 - area.viewport()->height());
        }
        remote_image::RecordingDevice device;
        {
            // The inner block ends the painter before the recording is read.
            QPainter painter(&device);
            view.paintPicture(painter);
        }
        ASSERT_EQ(device.engine.images.size(), 1u);
        // A fitting axis is offset by the truncated half of the difference; the rest stays after it.
        const QPointF drawnAt(c.horizontal ? 0 : std::trunc((canvas.width() - 1280) / 2),
                              c.vertical ? 0 : std::trunc((canvas.height() - 720) / 2));
        // A canvas 1401 wide would leave 121 pixels over, half of which is 60.5; the picture
        // starts at 60 and the odd pixel stays on the right. An axis that scrolls starts at 0.
        EXPECT_EQ(device.engine.images[0].target.topLeft(), drawnAt);
        EXPECT_EQ(device.engine.images[0].target.size(), QSizeF(1280, 720));
        if (!c.horizontal) {
            // Guards the case itself: were the difference even, truncating would change nothing
            // and the check above could not tell it from plain halving.
            EXPECT_NE(drawnAt.x(), (canvas.width() - 1280) / 2) << "the page's width makes a half pixel";
        }
    }
}

// The hover flag decides who may scroll: the same wheel turn is ignored after enterView and moves
// the bar after leaveView.
TEST(CameraPaintLayout, NoUserScrollingWhileThePointerIsOverTheImage)
{
    CameraFixture f({1000, 600}, {}, [](CameraFixture& f, ViewCameraPageArgs&) {
        f.setSessionOption("view_style", "original");
        f.setSessionOption("scroll_style", "scrollbar");
    });
    ASSERT_TRUE(f.step());
    auto& area = f.page->imageView()->scrollArea();
    auto wheel = [&] {
        auto* viewport = area.viewport();
        const QPointF at(200, 200);
        // An angle delta of -120 is one notch towards the user, which scrolls down; the bar's
        // value can therefore only grow from 0.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        f.settle();
    };
    f.page->enterView();
    wheel();
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(f.callsOf({"sessionSendMouse"}).empty()) << "and nothing reaches the peer";
    f.page->leaveView();
    wheel();
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

// Two displays side by side must each get a texture, and a canvas without area must paint nothing
// and not divide by its zero width or draw a stray image.
TEST(CameraPaintLayout, AllDisplaysAreTexturesAtTheirSlotsAndAZeroViewIsEmpty)
{
    CameraFixture f;
    ASSERT_TRUE(f.step());
    auto& root = f.page->ffi();
    Display left;
    left.width = 400;
    left.height = 300;
    Display right = left;
    // Starts where the 400-wide left display ends, so the two meet without gap or overlap.
    right.x = 400;
    // Assigned before the list is set, because setting the list is what notifies listeners, and
    // they should find the new index. The same order is kept for the single display further down.
    root.ffiModel.pi().currentDisplay = -1;
    root.ffiModel.pi().displays.set({left, right});
    f.settle();
    auto& view = *f.page->imageView();
    view.relayout();
    remote_image::RecordingDevice device;
    {
        QPainter painter(&device);
        view.paintPicture(painter);
    }
    EXPECT_TRUE(root.textureModel.hasControl(0));
    EXPECT_TRUE(root.textureModel.hasControl(1));
    // Slots stop at the number of displays; index 2 has none.
    EXPECT_FALSE(root.textureModel.hasControl(2));

    // A view without width or height draws nothing.
    root.canvasModel.size = QSizeF(0, 600);
    root.canvasModel.imageOverflow.set(false);
    root.ffiModel.pi().currentDisplay = 0;
    root.ffiModel.pi().displays.set({left});
    view.relayout();
    // A fresh recorder, so images from the painting above cannot count here.
    remote_image::RecordingDevice empty;
    {
        QPainter painter(&empty);
        view.paintPicture(painter);
    }
    EXPECT_TRUE(empty.engine.images.empty());
}

// The SMPTE bars over the top two thirds of the camera's frame, as videotestsrc draws them: white,
// yellow, cyan, green, magenta, red, blue.
struct Bar
{
    // Position from the left, from which the sampling point is worked out.
    int index;
    QColor colour;
};
constexpr int kBars = 7;
const Bar kSmpteBars[] = {{0, QColor(255, 255, 255)}, {1, QColor(255, 255, 0)}, {2, QColor(0, 255, 255)},
                          {3, QColor(0, 255, 0)},     {4, QColor(255, 0, 255)}, {5, QColor(255, 0, 0)},
                          {6, QColor(0, 0, 255)}};

bool near(QColor a, QColor b)
{
    // Leaves room for rounding in the video colour conversion and in scaling: 255 against 235
    // passes, 255 against 225 does not. The bars' channels are either 0 or 255, so no two bars can
    // be mistaken for each other.
    constexpr int kTolerance = 24;
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance &&
           std::abs(a.blue() - b.blue()) <= kTolerance;
}

// The camera peer behind the page's session: its peer information, then one frame.
struct CameraOnPage
{
    // Built after the fixture, because it needs the running session's id and takes the last port
    // in the session-start list. Peer information goes first and is settled before the frame is
    // posted.
    explicit CameraOnPage(CameraFixture& f)
        : camera(f.session, standin_core::streamPorts("wire_session_start").back())
    {
        const std::string failure = camera.start();
        EXPECT_EQ(failure, "") << "the camera pipeline needs GStreamer's base plugins";
        // gtest's ASSERT macros cannot be used in a constructor, so a failed start returns early
        // and leaves `started` false for the test to assert on.
        if (!failure.empty()) {
            return;
        }
        EXPECT_TRUE(camera.introduce());
        f.settle();
        EXPECT_TRUE(camera.postNextFrame());
        f.settle();
        started = true;
    }
    standin_core::testing::CameraFramePeer camera;
    bool started = false;
};

// Checks colours on screen in both layouts: scaled to fit the page, and at full size cut off by
// the page's edge.
TEST(CameraFrames, SmpteBarsArePaintedInBothLayouts)
{
    struct Case
    {
        const char* viewStyle;
        const char* scrollStyle;
        QSize page;
        // Bars inside the page.
        int bars;
    };
    // In the 1000-wide page the 1920-wide frame is not scaled. Each bar is about 274 wide, so the
    // fourth has its centre at 960, still inside, and the fifth at 1234, outside; hence 4.
    for (const Case& c :
         {Case{"adaptive", "scrollauto", {1278, 706}, kBars}, Case{"original", "scrollbar", {1000, 600}, 4}}) {
        SCOPED_TRACE(c.viewStyle);
        CameraFixture f(c.page, {}, [&c](CameraFixture& f, ViewCameraPageArgs&) {
            f.setSessionOption("view_style", c.viewStyle);
            f.setSessionOption("scroll_style", c.scrollStyle);
        });
        CameraOnPage on(f);
        ASSERT_TRUE(on.started);
        ASSERT_EQ(f.page->stage(), ViewCameraPage::Stage::ready);
        const auto image = f.page->ffi().imageModel.image();
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), QSize(1920, 1080));
        auto& view = *f.page->imageView();
        const auto& canvas = f.page->ffi().canvasModel;
        const bool scrolls = view.layout() == remote_image::PictureLayout::scrollBars;
        EXPECT_EQ(scrolls, std::string(c.scrollStyle) == "scrollbar");
        // Renders the widget into an image, so the colours are those the view really paints.
        // Sampling by widget coordinates relies on a device pixel ratio of 1.
        const QImage shown = view.grab().toImage();
        for (const Bar& bar : kSmpteBars) {
            if (bar.index >= c.bars) {
                continue;
            }
            // The middle of the bar, at height 360, well inside the top 720 rows that hold the
            // bars. In the scaled layout a canvas at (10, 20) with scale 0.5 would take the point
            // (960, 360) to (490, 200).
            const QPointF inFrame((bar.index + 0.5) * 1920 / kBars, 1080 / 3.0);
            // Scrolled to the start, the picture's pixels are the frame's; else the canvas places it.
            const QPointF at = scrolls ? inFrame : QPointF(canvas.x, canvas.y) + inFrame * canvas.scale;
            const QColor painted = shown.pixelColor(at.toPoint());
            EXPECT_TRUE(near(painted, bar.colour))
                << "bar " << bar.index << " at " << at.x() << ", " << at.y() << ": " << painted.name().toStdString();
        }
    }
}

// Covers the camera peer itself: a second frame is accepted once the first has been released, and
// the message about missing elements gives the package to install.
TEST(CameraFrames, AFrameWaitsForTheOneBeforeAndAMissingElementNamesItsPackage)
{
    CameraFixture f;
    CameraOnPage on(f);
    ASSERT_TRUE(on.started);
    EXPECT_EQ(on.camera.framesPosted(), 1);
    // The page's image model released the first frame: the next one is taken.
    EXPECT_TRUE(on.camera.postNextFrame());
    f.settle();
    EXPECT_EQ(on.camera.framesPosted(), 2);
    EXPECT_EQ(standin_core::frameCounts(f.session, 0).nexts, 2);

    // An empty result means that nothing the pipeline needs is missing.
    EXPECT_EQ(standin_core::testing::missingGstreamerPackages(standin_core::testing::cameraPipelineNeeds()), "");
    // One element that is installed and one that cannot exist: the message must name only the
    // second, with the package paired with it.
    const std::string missing = standin_core::testing::missingGstreamerPackages(
        {{"videotestsrc", "gstreamer1.0-plugins-base"}, {"nosuchcamerasrc", "gstreamer1.0-plugins-ugly"}});
    EXPECT_EQ(missing, "GStreamer elements missing: nosuchcamerasrc (install gstreamer1.0-plugins-ugly)");
}

} // namespace
} // namespace ui
