/*
 * Drives the remote page as a shown widget against a scripted core, from its start and layer
 * layout to its keyboard grab and teardown. Most tests build a PageFixture, push state in through
 * the page's models, the registry's shared states or host window events, let queued work run with
 * settle or step, and then compare recorded core calls, geometry or visibility. The call record is
 * shared and grows until cleared, so a test clears it just before the act it measures. The
 * view-style updater and the per-window state are tested without a page. Where a check follows a
 * change with no settle between, the page has to react synchronously.
 */
#include "remote_page.h"
#include "testing/session_page_window.h"
#include "view_style_updater.h"

#include <app_harness.h>
#include <control.h>
#include <cursor_paint.h>
#include <desktop_tab_controller.h>
#include <dialog_manager.h>
#include <draggable_mobile_actions.h>
#include <draggable_positions.h>
#include <fake_host.h>
#include <quality_monitor.h>
#include <raw_key_focus_scope.h>
#include <screenshot.h>
#include <shared_states.h>
#include <state_global.h>
#include <theme.h>
#include <wakelock_manager.h>

#include <log_capture.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

using testing::InstanceFixture;
using testing::LogCapture;

constexpr const char* kDemoPeer = "987654321";
// The expected results of told(): true is the grab taken, false the grab given back. They are
// lists because told() compares the whole sequence, so a doubled or extra call fails as well as a
// missing one.
const std::vector<std::string> enter = {"sessionEnterOrLeave(true)"};
const std::vector<std::string> leave = {"sessionEnterOrLeave(false)"};
const std::vector<std::string> none;

// The main window at 1280 × 736 in the light theme, the page of the demo peer where the tab frame
// puts it; `inTab`: in the selected tab of the window's tab controller, after a home tab.
struct PageFixture : testing::SessionPageWindow
{
    // The order matters: the tab controller has to be in args before args is moved into the page,
    // and the page has to exist before its session id can be read and the window shown.
    explicit PageFixture(RemotePageArgsFull args = {}, bool inTab = false)
        : SessionPageWindow(QSize(1280, 736))
    {
        // A test that passes args for other fields may leave the id empty and still get the demo
        // peer, under which the tests look up the registry and the shared states.
        if (args.id.empty()) {
            args.id = kDemoPeer;
        }
        // Since adding selects, the page's tab is the selected one when the page is made. Home has
        // index 0 and the page index 1, which the tab-switch test relies on in jumpTo(0) and
        // jumpTo(1).
        if (inTab) {
            tabs = std::make_shared<DesktopTabController>(*fx.instance, DesktopTabType::main);
            fx.instance->registry().put<DesktopTabController>("", tabs);
            addTab("home");
            addTab(args.id);
            args.tabController = tabs.get();
        }
        // The window is the parent and owns the page. The geometry leaves 1 px at the left, right
        // and bottom and 29 px at the top: 29 + 706 + 1 = 736.
        page = new RemotePage(*fx.instance, std::move(args), fx.instance->window());
        page->setGeometry(1, 29, 1278, 706);
        // Read back from the page, because args may carry no session id.
        session = page->ffi().sessionId.toString();
        show();
    }
    // The page reads the tab controller until it is gone.
    ~PageFixture()
    {
        // This body runs before the members are destroyed, so tabs still lives while the page
        // goes. Without tabs the page is left to its parent window. If a test has deleted the page
        // already, the QPointer is null and the delete does nothing.
        if (tabs) {
            delete page.data();
        }
    }
    // The window active and focused, the calls so far forgotten.
    bool activate()
    {
        fx.instance->window()->activateWindow();
        // Activation is up to the platform and may time out, so the result is returned for the
        // test to assert on; the grab tests mean nothing in an inactive window.
        if (!QTest::qWaitForWindowActive(fx.instance->window())) {
            return false;
        }
        // The host's focus event is delivered by hand, before the clearing, so that whatever it
        // causes does not turn up in the first told().
        deliver(host::WindowEvent::Focus);
        fx.core.clearCalls();
        return true;
    }
    // The grab's results since the last look.
    std::vector<std::string> told()
    {
        // Clears the whole record, not just the enter and leave calls: a test that wants another
        // call from the same stretch has to read it before told().
        auto calls = callsOf({"sessionEnterOrLeave"});
        fx.core.clearCalls();
        return calls;
    }
    // Adding selects it.
    void addTab(const std::string& key)
    {
        TabInfo tab;
        tab.key = key;
        tab.label = key;
        tabs->add(std::move(tab));
    }
    std::vector<std::string> tabKeys() const
    {
        std::vector<std::string> keys;
        for (const TabInfo& tab : tabs->state().tabs) {
            keys.push_back(tab.key);
        }
        return keys;
    }

    std::shared_ptr<DesktopTabController> tabs;
    // Not owning: it turns null when the page is deleted, whether by a test, by the destructor
    // above or by the window.
    QPointer<RemotePage> page;
};

// The root, its shared state and the canvas flag are checked before any frame is stepped, so the
// constructor has to set them up itself. The rest is read after two frames, since part of the
// start, such as the zoom-cursor toggle, waits for the first one.
TEST(RemotePageStart, TheStepsInOrderOnTheDemoPeer)
{
    PageFixture f;
    EXPECT_EQ(f.fx.instance->registry().find<FFI>(kDemoPeer).get(), &f.page->ffi());
    EXPECT_TRUE(ShowRemoteCursorState::find(f.fx.instance->registry(), kDemoPeer));
    EXPECT_TRUE(f.page->ffi().canvasModel.useSessionBarLayout);
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.step());
    const auto calls = f.callsOf({"sessionAddSync", "sessionStart", "sessionGetToggleOptionSync", "sessionSetViewStyle",
                                  "sessionGetIsRecording"});
    // A call that is not found gets an index not below calls.size(). The chain add < cursor < zoom
    // < style < size therefore proves the order and also that all four calls were made; the
    // recording query is checked for presence only, as its place is left open.
    const auto add = PageFixture::indexOf(calls, "sessionAddSync");
    ASSERT_LT(add, calls.size()) << ::testing::PrintToString(calls);
    const auto cursor = PageFixture::indexOf(calls, "sessionGetToggleOptionSync(show-remote-cursor)");
    const auto zoom = PageFixture::indexOf(calls, "sessionGetToggleOptionSync(zoom-cursor)");
    const auto style = PageFixture::indexOf(calls, "sessionSetViewStyle(adaptive)");
    EXPECT_LT(add, cursor) << ::testing::PrintToString(calls);
    EXPECT_LT(cursor, zoom);
    EXPECT_LT(zoom, style);
    EXPECT_LT(style, calls.size()) << "every page starts adaptive";
    EXPECT_LT(PageFixture::indexOf(calls, "sessionGetIsRecording"), calls.size());
    EXPECT_TRUE(wakelockManager(*f.fx.instance).isOn());
}

// A page given a session id has to join that session under the same id; a fresh id would cut it
// off from the session being handed over.
TEST(RemotePageStart, AHandedOverPageKeepsItsSessionId)
{
    const auto given = bridge::SessionId::randomV4();
    RemotePageArgsFull args;
    args.sessionId = given;
    args.session.tabWindowId = 3;
    PageFixture f(args);
    EXPECT_EQ(f.page->ffi().sessionId, given);
}

// The trigger is a change of the received-message count, not the panel's state, so closing the
// panel does not silence later messages. The panel follows chatPanelOpen at once, with no settle
// between.
TEST(RemotePageStart, AChatMessageOpensThePanelEvenAfterTheUserClosedIt)
{
    PageFixture f;
    auto& count = f.page->ffi().chatModel.receivedMessageCount;
    count.set(count.get() + 1);
    EXPECT_TRUE(f.page->chatPanelOpen.get());
    ASSERT_NE(f.page->chatPanel(), nullptr);
    EXPECT_TRUE(f.page->chatPanel()->isVisible());
    f.page->chatPanelOpen.set(false);
    EXPECT_FALSE(f.page->chatPanel()->isVisible());
    count.set(count.get() + 1);
    EXPECT_TRUE(f.page->chatPanelOpen.get());
    EXPECT_TRUE(f.page->chatPanel()->isVisible());
}

TEST(RemotePageStart, CancelInTheLoadingBoxClosesOnlyThePagesOwnTab)
{
    PageFixture f({}, true);
    auto* cancel = f.page->findChild<QPushButton*>("dialogButton:Cancel");
    ASSERT_NE(cancel, nullptr) << "the loading box is up after the first frame";
    // Another session's tab, added and selected while the box is up.
    f.addTab("111222333");
    // Guards the point of the test: the page's tab, index 1, is no longer the selected one, so a
    // Cancel that closed the selected tab would remove 111222333 instead.
    ASSERT_EQ(f.tabs->state().selected, 2);
    cancel->click();
    f.settle();
    EXPECT_EQ(f.tabKeys(), (std::vector<std::string>{"home", "111222333"}));
    // Compared by key, because removing index 1 moves the other session's tab from 2 to 1 while it
    // stays selected.
    EXPECT_EQ(f.tabs->state().tabs[std::size_t(f.tabs->state().selected)].key, "111222333");
    EXPECT_TRUE(f.page->ffi().dialogManager().tags().empty()) << "the box went with its Cancel";
}

TEST(RemotePageDispose, ClosingAndHandingOver)
{
    // A fresh fixture for either outcome, as the teardown uses up the page, its root and the
    // entry.
    for (const bool closeSession : {true, false}) {
        SCOPED_TRACE(closeSession);
        PageFixture f;
        ASSERT_TRUE(f.step());
        // The pointer over the image with the key region focused: the grab is on.
        f.page->enterView();
        f.settle();
        auto& registry = f.fx.instance->registry();
        if (!closeSession) {
            // Written only for the handover: a missing entry counts as true, so the closing case
            // also covers the default.
            CloseSessionOnDispose::of(*f.fx.instance).entries[kDemoPeer] = false;
        }
        // Weak, so that the test itself does not keep the root alive and the expiry check at the
        // end is meaningful.
        std::weak_ptr<FFI> root = f.page->ffiShared();
        f.fx.core.clearCalls();
        delete f.page;
        f.settle();
        // The entry is consumed in both cases. One left at false would make a later page of the
        // same peer in this window leave its session open.
        EXPECT_FALSE(CloseSessionOnDispose::of(*f.fx.instance).entries.contains(kDemoPeer));
        EXPECT_EQ(f.fx.core.callCount("sessionClose"), closeSession ? 1u : 0u);
        const auto leaves = f.callsOf({"sessionEnterOrLeave"});
        EXPECT_EQ(leaves.empty(), !closeSession) << "the grab is released only when the session closes";
        // Unlike the grab's release, this call is expected exactly once in both cases, so it must
        // not depend on whether the session closes.
        EXPECT_EQ(f.callsOf({"hostStopSystemKeyPropagate"}),
                  std::vector<std::string>{"hostStopSystemKeyPropagate(true)"});
        EXPECT_FALSE(registry.find<FFI>(kDemoPeer));
        EXPECT_FALSE(ShowRemoteCursorState::find(registry, kDemoPeer)) << "shared states removed after the root";
        EXPECT_FALSE(wakelockManager(*f.fx.instance).isOn());
        EXPECT_TRUE(root.expired()) << "the dispose task let the root go";
    }
}

TEST(RemotePageDispose, AWindowEndingWithItsPageTellsTheCoreBeforeTheCoreGoes)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    f.fx.core.clearCalls();
    LogCapture logs;
    // Destroys the window and, as its child, the page, while the scripted core stays in the
    // fixture and can still be asked for its calls. A teardown that outlived the instance's access
    // to the core would log the message checked next and lose the leave call.
    f.fx.instance.reset();
    EXPECT_FALSE(logs.mentions("core unavailable")) << ::testing::PrintToString(logs.texts());
    EXPECT_EQ(f.callsOf({"sessionEnterOrLeave"}), leave) << "the release's leave reached the core";
}

TEST(ViewStyleUpdater, EqualSizesOneUpdateUnusableSizesNoneNoUpdateAfterDestruction)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double width, height;
        bool usable;
    };
    // Both sides have to be finite and above zero. The last row, 0.5 x 0.5, shows that there is no
    // lower bound of one whole pixel.
    for (const Case& c : {Case{800, 600, true}, Case{inf, 600, false}, Case{800, inf, false}, Case{nan, 600, false},
                          Case{800, nan, false}, Case{0, 600, false}, Case{800, -1, false}, Case{0.5, 0.5, true}}) {
        EXPECT_EQ(usableViewSize(c.width, c.height), c.usable) << c.width << " x " << c.height;
    }

    ManualScheduler scheduler;
    QWidget area;
    std::vector<QSizeF> updates;
    auto updater = std::make_unique<ViewStyleUpdater>(area, scheduler, [&](QSizeF size) { updates.push_back(size); });
    // Two equal layouts before the scheduler runs give one update. The third equal one, after that
    // update, gives none, and neither do the infinite and NaN sizes, so the list still holds a
    // single 800 x 600.
    updater->onLayout(QSizeF(800, 600));
    updater->onLayout(QSizeF(800, 600));
    scheduler.runPending();
    updater->onLayout(QSizeF(800, 600));
    updater->onLayout(QSizeF(inf, 600));
    updater->onLayout(QSizeF(nan, nan));
    scheduler.runPending();
    EXPECT_EQ(updates, std::vector<QSizeF>{QSizeF(800, 600)});
    // A resize of the area is a layout.
    area.resize(640, 480);
    // The same size as the resize just above, so together they add one update and the count goes
    // from 1 to 2.
    updater->onLayout(QSizeF(640, 480));
    scheduler.runPending();
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates.back(), QSizeF(640, 480));
    // Left pending on purpose: the updater goes before the scheduler runs, and its callback must
    // not fire afterwards, so the count stays 2.
    updater->onLayout(QSizeF(320, 240));
    updater.reset();
    scheduler.runPending();
    EXPECT_EQ(updates.size(), 2u);
}

TEST(RemotePageLayout, BarFormsChatMarginsDropHintAndQualityMonitor)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    auto& canvas = f.page->ffi().canvasModel;
    struct Case
    {
        SessionBarPlacement placement;
        const char* name;
    };
    for (const Case& c : {Case{SessionBarPlacement::bottom, "SessionBarPlacement.bottom"},
                          Case{SessionBarPlacement::side, "SessionBarPlacement.side"},
                          Case{SessionBarPlacement::overlay, "SessionBarPlacement.overlay"}}) {
        SCOPED_TRACE(c.name);
        canvas.sessionBarPlacementObs.set(c.placement);
        f.settle();
        ASSERT_NE(f.page->sessionBar(), nullptr);
        EXPECT_EQ(f.page->sessionBar()->objectName(), c.name);
        const QRect bar = f.page->sessionBar()->geometry();
        if (c.placement == SessionBarPlacement::bottom) {
            // The 64 px bar spans the page's width with its top at 706 - 64 = 642.
            EXPECT_EQ(bar, QRect(0, 706 - 64, 1278, 64));
        } else if (c.placement == SessionBarPlacement::side) {
            EXPECT_EQ(bar.x(), RemotePage::kSideBarLeft);
            // The page's middle is 353. QRect::center works in whole pixels, hence the tolerance
            // of 1.
            EXPECT_NEAR(bar.center().y(), 706 / 2, 1);
        } else {
            EXPECT_EQ(bar, QRect(0, 0, 1278, 706));
        }
    }

    // The chat panel's bottom margin: 16 for the side bar, 80 for the bottom bar, 96 for the
    // overlay bar, unless the side sheet clears the bottom bar (a wide view).
    struct Margin
    {
        SessionBarPlacement placement;
        int width;
        int margin;
    };
    // The first three rows use a narrow page, 700 px wide, and the last the full 1278. For the
    // bottom bar the narrow margin of 80 equals the bar's 64 plus kChatPanelInset, and in the wide
    // view only the inset of 16 remains.
    for (const Margin& m :
         {Margin{SessionBarPlacement::side, 700, 16}, Margin{SessionBarPlacement::bottom, 700, 80},
          Margin{SessionBarPlacement::overlay, 700, 96}, Margin{SessionBarPlacement::bottom, 1278, 16}}) {
        f.page->resize(m.width, 706);
        f.settle();
        canvas.sessionBarPlacementObs.set(m.placement);
        EXPECT_EQ(f.page->chatPanelBottomMargin(), m.margin) << int(m.placement) << " at " << m.width;
    }
    // Back to the full size, which the quality monitor's distance from the right edge below is
    // measured against.
    f.page->resize(1278, 706);
    canvas.sessionBarPlacementObs.set(SessionBarPlacement::bottom);
    f.settle();

    // The drop hint follows the drag; a drop hands the local paths on.
    std::vector<std::vector<std::string>> dropped;
    f.page->setFileDropHandler([&](std::vector<std::string> paths) { dropped.push_back(std::move(paths)); });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/c.png")});
    // This event and the leave below hide the namespace's call lists of the same names within this
    // test.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.page, &enter);
    EXPECT_TRUE(f.page->dropHint()->isVisible());
    EXPECT_TRUE(f.page->dropHint()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(f.page, &leave);
    EXPECT_FALSE(f.page->dropHint()->isVisible());
    // Entered again because the leave has hidden the hint; only then does its absence after the
    // drop show that the drop hides it.
    QCoreApplication::sendEvent(f.page, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.page, &drop);
    EXPECT_FALSE(f.page->dropHint()->isVisible());
    // One handler call for the whole drop, with the paths in the order of the URLs and the space
    // in the first name as a plain space, not percent-encoded.
    EXPECT_EQ(dropped, (std::vector<std::vector<std::string>>{{"/tmp/a b.txt", "/tmp/c.png"}}));

    // The quality monitor, made when the model first shows it, 10 px from the top and the right.
    auto& quality = f.page->ffi().qualityMonitorModel;
    EXPECT_EQ(f.page->qualityMonitor(), nullptr);
    quality.show = true;
    // show is a plain field and tells nobody that it changed; the signal makes the page look at
    // the model and build the monitor.
    Q_EMIT quality.changed();
    f.page->resize(1278, 706);
    f.settle();
    // Inside its touch and pointer regions: placed in the page's coordinates.
    const QWidget& monitorWidget = *f.page->qualityMonitor();
    const QRect monitor(monitorWidget.mapTo(f.page, QPoint()), monitorWidget.size());
    EXPECT_TRUE(f.page->qualityMonitor()->isVisible());
    EXPECT_EQ(monitor.top(), 10);
    // QRect::right() is the last pixel inside the rectangle, so a 10 px gap means right() is 1267
    // and 1278 - 1267 - 1 = 10.
    EXPECT_EQ(1278 - monitor.right() - 1, 10);
}

TEST(RemotePageLayout, CursorLayerAbsentWhileTheCursorIsEmbedded)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    auto& displays = f.page->ffi().ffiModel.pi().displays;
    ASSERT_FALSE(displays.empty());
    EXPECT_EQ(f.page->cursorLayer(), nullptr) << "made when the peer's cursor first shows";
    auto& registry = f.fx.instance->registry();
    // The layer needs both flags, the peer's cursor being shown and having moved; clearing the
    // second one below hides the layer without removing it.
    ShowRemoteCursorState::find(registry, kDemoPeer)->set(true);
    RemoteCursorMovedState::find(registry, kDemoPeer)->set(true);
    f.settle();
    EXPECT_TRUE(f.page->cursorLayer()->isVisible());
    EXPECT_TRUE(f.page->cursorLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    RemoteCursorMovedState::find(registry, kDemoPeer)->set(false);
    EXPECT_FALSE(f.page->cursorLayer()->isVisible()) << "shown only once the peer's cursor moved";
    RemoteCursorMovedState::find(registry, kDemoPeer)->set(true);

    // A copy is edited and set back, since changing displays in place would notify no listener.
    auto embedded = displays.get();
    for (auto& display : embedded) {
        display.cursorEmbedded = true;
    }
    displays.set(embedded);
    f.settle();
    // Embedding removes the layer rather than hiding it, so a pointer kept from before would
    // dangle; the test fetches it anew after each change.
    EXPECT_EQ(f.page->cursorLayer(), nullptr) << "the video carries the cursor";
    for (auto& display : embedded) {
        display.cursorEmbedded = false;
    }
    displays.set(embedded);
    f.settle();
    ASSERT_NE(f.page->cursorLayer(), nullptr);
    EXPECT_TRUE(f.page->cursorLayer()->isVisible());
}

TEST(RemotePageLayout, ABurstOfFrameNoticesPaintsOnce)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.page->ffi().imageModel.image());
    // Flushes paints still pending from the start, which would otherwise be counted in the burst.
    f.settle();
    const int before = f.page->property("paintedFrames").toInt();
    for (int i = 0; i < 10; ++i) {
        Q_EMIT f.page->ffi().imageModel.changed();
    }
    f.settle();
    // Qt merges repeated update requests into one paint event, so ten notices may cost one paint.
    // A synchronous repaint per notice would give before + 10.
    EXPECT_EQ(f.page->property("paintedFrames").toInt(), before + 1);
}

TEST(RemotePageLayout, AnAndroidPeersDraggableActionBarFollowsTheDialogManagersFlag)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    auto& dialogs = f.page->ffi().dialogManager();
    // The cast gives null both for no entry and for an entry of another widget type, so a non-null
    // result also proves that it is the draggable bar.
    auto bar = [&] { return dynamic_cast<DraggableMobileActions*>(dialogs.mobileActionsOverlayEntry.data()); };
    EXPECT_EQ(dialogs.mobileActionsOverlayEntry, nullptr) << "not for a desktop peer";
    auto& pi = f.page->ffi().ffiModel.pi();
    pi.platform = "Android";
    Q_EMIT pi.changed();
    f.settle();
    ASSERT_NE(bar(), nullptr) << "the draggable bar in place of a plain box";
    EXPECT_EQ(OverlayHost::of(bar()), f.page->overlay()->overlay()) << "in the session's overlay";
    EXPECT_TRUE(bar()->isVisible());
    // Hit-tests a point 4 px inside the bar: the topmost widget there has to belong to the
    // session's overlay, which fails if a layer of the page covers it.
    EXPECT_TRUE(f.page->overlay()->overlay()->isAncestorOf(f.page->childAt(bar()->mapTo(f.page, QPoint(4, 4)))))
        << "above the page's layers";

    dialogs.setMobileActionsOverlayVisible(false, false);
    f.settle();
    EXPECT_EQ(dialogs.mobileActionsOverlayEntry, nullptr);
    dialogs.setMobileActionsOverlayVisible(true, false);
    f.settle();
    ASSERT_NE(bar(), nullptr);
    // Its hide button turns the flag off and stores it.
    bar()->findChild<QAbstractButton*>("mobileAction:hide")->click();
    f.settle();
    EXPECT_EQ(dialogs.mobileActionsOverlayEntry, nullptr);
    EXPECT_FALSE(dialogs.mobileActionsVisible.get());
    EXPECT_EQ(f.fx.core.option("local_ui", "showMobileActions"), std::optional<std::string>("N"));

    // Closing the page takes the bar away without storing the user's choice.
    dialogs.setMobileActionsOverlayVisible(true);
    f.settle();
    ASSERT_NE(bar(), nullptr);
    delete f.page;
    f.settle();
    EXPECT_EQ(f.fx.core.option("local_ui", "showMobileActions"), std::optional<std::string>("Y"));
}

// The switch to map mode needs a Linux peer on Wayland that supports the mode. Finding map already
// set, or writing it, settles the matter for the page's life; an unsupported mode or an error
// leaves it open, so the next peer-info run asks again.
TEST(WaylandKeyboardNormalize, TheTable)
{
    struct Case
    {
        const char* name;
        const char* platform;
        bool wayland;
        std::function<void(testing::ScriptedCore&)> script;
        // The keyboard-mode calls, in order; and whether a second peer-info run asks again.
        std::vector<std::string> calls;
        bool askedAgain;
        bool logged = false;
    };
    const std::vector<Case> cases = {
        {"not Linux", "Windows", true, {}, {}, false},
        {"not Wayland", "Linux", false, {}, {}, false},
        {"map unsupported",
         "Linux",
         true,
         [](auto& core) { core.answer("sessionIsKeyboardModeSupported", false); },
         {"sessionIsKeyboardModeSupported(map)"},
         true},
        {"already map, done without a write",
         "Linux",
         true,
         [](auto& core) {
             core.answer("sessionIsKeyboardModeSupported", true);
             core.answer("sessionGetKeyboardMode", "map");
         },
         {"sessionIsKeyboardModeSupported(map)", "sessionGetKeyboardMode()"},
         false},
        {"set and update",
         "Linux",
         true,
         [](auto& core) {
             core.answer("sessionIsKeyboardModeSupported", true);
             // Scripted for one read only, the one that decides on the write; the refresh after
             // the write asks once more.
             core.answerOnce("sessionGetKeyboardMode", "legacy");
         },
         {"sessionIsKeyboardModeSupported(map)", "sessionGetKeyboardMode()", "sessionSetKeyboardMode(map)"},
         false},
        {"an error leaves it undone",
         "Linux",
         true,
         [](auto& core) {
             core.answer("sessionIsKeyboardModeSupported", true);
             core.fail("sessionGetKeyboardMode", "no mode");
         },
         {"sessionIsKeyboardModeSupported(map)", "sessionGetKeyboardMode()"},
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture f;
        if (c.script) {
            c.script(f.fx.core);
        }
        LogCapture logs;
        f.fx.core.clearCalls();
        auto& pi = f.page->ffi().ffiModel.pi();
        pi.platform = c.platform;
        pi.platformAdditions["is_wayland"] = c.wayland;
        // Set last, as this is what starts the normalization, which then reads the platform and
        // the Wayland flag.
        pi.isSet.set(true);
        f.settle();
        auto calls = f.callsOf({"sessionIsKeyboardModeSupported", "sessionGetKeyboardMode", "sessionSetKeyboardMode"});
        // The input model's refresh after the write reads the mode again.
        if (calls.size() > c.calls.size()) {
            calls.resize(c.calls.size());
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(logs.countPrefix("Failed to normalize Wayland keyboard mode: "), c.logged ? 1u : 0u);
        f.fx.core.clearCalls();
        // Goes through false so that the second true is a change and runs the step again.
        pi.isSet.set(false);
        pi.isSet.set(true);
        f.settle();
        EXPECT_EQ(f.fx.core.callCount("sessionIsKeyboardModeSupported") > 0, c.askedAgain);
    }

    // The page goes while the mode is asked: nothing is written.
    PageFixture f;
    f.fx.core.answer("sessionIsKeyboardModeSupported", true);
    // Holds the step at its mode read, after support was confirmed, so that the page is deleted in
    // the middle of the task. A continuation that ignored the page's end could then still write.
    f.fx.core.never("sessionGetKeyboardMode");
    auto& pi = f.page->ffi().ffiModel.pi();
    pi.platform = "Linux";
    pi.platformAdditions["is_wayland"] = true;
    pi.isSet.set(true);
    f.settle();
    delete f.page;
    f.fx.core.clearScript("sessionGetKeyboardMode");
    f.settle();
    EXPECT_EQ(f.fx.core.callCount("sessionSetKeyboardMode"), 0u);
}

TEST(KeyboardGrabQt, FocusDialogAndWindowDeactivationGiveTheEnterOrLeaveSequence)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    auto* window = f.fx.instance->window();
    ASSERT_TRUE(f.activate());
    auto* field = new QLineEdit(window);
    field->setGeometry(2, 2, 100, 20);
    field->show();

    f.page->enterView();
    f.settle();
    EXPECT_TRUE(f.page->keyRegion()->hasFocus());
    EXPECT_EQ(f.told(), enter);
    // The focus goes to a field of the window: the grab is given back and held back.
    field->setFocus();
    f.settle();
    EXPECT_EQ(f.told(), leave);
    EXPECT_TRUE(f.page->grab().grabSuspended());
    f.page->enterView();
    f.settle();
    EXPECT_EQ(f.told(), enter);

    // A dialog over the session blocks the view: the grab goes and the pointer cannot bring it back.
    f.page->overlayState()->setMiddleBlocked(true);
    // The test moves the focus away itself; the block is what keeps the following enterView from
    // taking the grab back, as it did a few lines above without one.
    field->setFocus();
    f.settle();
    EXPECT_EQ(f.told(), leave);
    f.page->enterView();
    f.settle();
    EXPECT_EQ(f.told(), none);
    f.page->overlayState()->setMiddleBlocked(false);
    f.page->enterView();
    f.settle();
    EXPECT_EQ(f.told(), enter);

    // The window is deactivated and activated again: back only with the pointer.
    f.deliver(host::WindowEvent::Blur);
    EXPECT_EQ(f.told(), leave);
    f.deliver(host::WindowEvent::Focus);
    // The window's focus alone must not take the grab, since the pointer may no longer be over the
    // image; it takes the next enterView.
    EXPECT_EQ(f.told(), none);
    f.page->enterView();
    f.settle();
    EXPECT_EQ(f.told(), enter);
    // Leaving the image gives it back.
    f.page->leaveView(QPointF(5, 5));
    f.settle();
    EXPECT_EQ(f.told(), leave);
}

TEST(KeyboardGrabQt, ATabSwitchGivesTheGrabBackAndTheTabsReturnTakesItAgain)
{
    PageFixture f({}, true);
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.activate());
    f.page->enterView();
    f.settle();
    EXPECT_EQ(f.told(), enter);
    // Index 0 is the home tab. The pointer is not reported as leaving, so the leave call has to
    // come from the tab change alone.
    f.tabs->jumpTo(0);
    f.settle();
    EXPECT_EQ(f.told(), leave);
    EXPECT_FALSE(f.page->keyRegion()->hasFocus());
    // The pointer over the image of a tab not shown takes nothing.
    f.page->enterView();
    f.settle();
    EXPECT_EQ(f.told(), none);
    // Back to the page's tab, the pointer still over the image: the grab comes back by itself.
    f.tabs->jumpTo(1);
    f.settle();
    EXPECT_EQ(f.told(), enter);
    EXPECT_TRUE(f.page->keyRegion()->hasFocus());
    // A new session's tab, selected as it is added.
    f.addTab("111222333");
    f.settle();
    EXPECT_EQ(f.told(), leave);
    // Closing it selects the page's tab again.
    f.tabs->closeBy("111222333");
    f.settle();
    EXPECT_EQ(f.told(), enter);
}

TEST(KeyboardGrabQt, AFullScreenChangeTakesTheGrabAgainOnceTheWindowDrewItsNextFrame)
{
    PageFixture f;
    ASSERT_TRUE(f.step());
    ASSERT_TRUE(f.activate());
    f.page->enterView();
    f.settle();
    ASSERT_EQ(f.told(), enter);
    // The page lies under the image's opaque viewport and gets no paint of its own: the window's
    // frame is what counts.
    for (const auto change : {host::WindowEvent::EnterFullScreen, host::WindowEvent::LeaveFullScreen}) {
        // The grab is already on, so the expected result is a single further enter with no leave
        // before it. An empty pending token means the recovery has finished and is not waiting for
        // another frame.
        f.deliver(change);
        f.settle();
        EXPECT_FALSE(f.page->grab().recovery().pendingToken());
        EXPECT_EQ(f.told(), enter) << "asserted again after the frame";
    }
}

// Two windows in one process with the same peer id: state shared between them would let one
// window's handover keep the other window's session open, or move its chat window.
TEST(RemotePageTwoInstances, CloseSessionOnDisposeAndPositionsArePerWindow)
{
    InstanceFixture a;
    a.init("main");
    InstanceFixture b;
    b.init("main");
    CloseSessionOnDispose::of(*a.instance).entries[kDemoPeer] = false;
    EXPECT_FALSE(CloseSessionOnDispose::of(*b.instance).entries.contains(kDemoPeer));
    DraggablePositions::of(*a.instance).chat.update(QPointF(5, 6));
    EXPECT_TRUE(DraggablePositions::of(*b.instance).chat.isInvalid());
    EXPECT_NE(&DraggablePositions::of(*a.instance), &DraggablePositions::of(*b.instance));
}

TEST(RemotePageScreenshot, PlacementsChatPanelQualityMonitorDropHintAndChatWindow)
{
    PageFixture f;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.step());
    }
    auto& quality = f.page->ffi().qualityMonitorModel;
    quality.show = true;
    quality.data = {"1.25MB/s", "30", "24", "2048", "VP9", "4:2:0"};
    Q_EMIT quality.changed();
    f.page->chatPanelOpen.set(true);
    auto& canvas = f.page->ffi().canvasModel;
    const std::pair<SessionBarPlacement, const char*> shots[] = {
        {SessionBarPlacement::bottom, "remote_page_bottom"},
        {SessionBarPlacement::side, "remote_page_side"},
        {SessionBarPlacement::overlay, "remote_page_overlay"},
    };
    for (const auto& [placement, name] : shots) {
        canvas.sessionBarPlacementObs.set(placement);
        f.settle();
        // Paints synchronously, so the shot shows the placement just set rather than the previous
        // one.
        f.page->repaint();
        testing::screenshot(*f.fx.instance->window(), name);
    }
    // Chat panel and drop hint are put back in turn, so that the later shots show just the layer
    // they are named after over the usual page.
    f.page->chatPanelOpen.set(false);
    canvas.sessionBarPlacementObs.set(SessionBarPlacement::bottom);
    f.page->dropHintVisible.set(true);
    f.settle();
    testing::screenshot(*f.fx.instance->window(), "remote_page_drop_hint");
    f.page->dropHintVisible.set(false);
    f.page->ffi().chatModel.showChatWindowOverlay();
    f.settle();
    testing::screenshot(*f.fx.instance->window(), "remote_page_chat_window");
    EXPECT_TRUE(f.page->overlayState()->middleBlocked.get());
}

} // namespace
} // namespace ui
