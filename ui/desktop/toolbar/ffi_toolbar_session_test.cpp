#include "ffi_toolbar_session.h"

#include "session_toolbar.h"

#include <app_harness.h>
#include <cm_shell.h>
#include <control.h>
#include <ffi.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <memory>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::InstanceFixture;
using testing::LogCapture;

constexpr const char* kPeer = "987654321";

// A view of the given logical size.
struct FakeViewport : CanvasViewport
{
    QSizeF size;
    QSizeF logicalSize() const override { return size; }
    double devicePixelRatio() const override { return 1; }
};

// A session root on the demo peer of the stand-in core, started and stepped by the test.
struct DemoRoot
{
    DemoRoot()
    {
        fx.init("main");
        root = FFI::create(*fx.instance);
        EXPECT_TRUE(root->start(kPeer));
        settle();
    }
    ~DemoRoot()
    {
        // Detached first, so that nothing run while closing measures through a viewport the test
        // has already destroyed.
        root->canvasModel.attachViewport(nullptr);
        // Closing is a coroutine, so it is stepped here while the instance and the root still
        // exist.
        fx.instance->spawn(root->close());
        settle();
    }
    std::string session() const { return root->sessionId.toString(); }
    // The first step brings the demo peer's information: one 1280 x 720 display of a Mac.
    void step()
    {
        ASSERT_TRUE(standin_core::stepDemoPeer(session()));
        settle();
    }
    void settle()
    {
        // Work done in one round can queue more for the next, hence several. Deferred deletes are
        // requested by type because a plain sendPostedEvents leaves them queued when no event loop
        // is running.
        for (int i = 0; i < 4; ++i) {
            fx.scheduler->runUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A peer information with `displays` displays of 1280 x 720 side by side.
    void postPeerInfo(int displays)
    {
        Json list = Json::array();
        for (int i = 0; i < displays; ++i) {
            list.push_back({{"x", 1280 * i}, {"y", 0}, {"width", 1280}, {"height", 720}});
        }
        // The display list travels as JSON text inside the outer object, so it is dumped on its
        // own first. Three displays get x = 0, 1280 and 2560.
        const Json info{{"name", "peer_info"},
                        {"platform", "Mac OS"},
                        {"current_display", "0"},
                        {"displays", list.dump()},
                        {"resolutions", "[]"}};
        ASSERT_TRUE(standin_core::postEvent(standin_core::streamPorts("wire_session_start").back(), info.dump()));
        settle();
    }

    InstanceFixture fx;
    std::shared_ptr<FFI> root;
};

// The real bar in a shown page, bound to a demo root.
struct DemoBar : DemoRoot
{
    // The base constructor has already started the root, but the peer's information comes only
    // with step, so a new bar has no view yet.
    explicit DemoBar(FfiToolbarSession::ClientClose clientClose = {})
    {
        page = std::make_unique<QWidget>();
        page->resize(900, 200);
        page->show();
        session = std::make_shared<FfiToolbarSession>(root, std::move(clientClose));
        bar = new SessionToolbar(session, chatOpen, menuOpen, {}, page.get());
        bar->show();
        settle();
    }
    ToolbarButton* button(const char* name)
    {
        auto* found = bar->view()->findChild<ToolbarButton*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void choose(const std::string& value)
    {
        // The menu has to be open before its entries have a geometry to click. Entries are matched
        // by their data, such as "vs:original", so the label's wording does not matter.
        bar->view()->moreButton().button().click();
        settle();
        QMenu& menu = bar->view()->moreButton().menu();
        for (QAction* action : menu.actions()) {
            if (action->data().toString().toStdString() == value) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
                settle();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << value;
    }

    // Both flags are declared before the page, so they outlive the bar, which the page deletes as
    // its child.
    Rx<bool> chatOpen{false};
    Rx<bool> menuOpen{false};
    std::unique_ptr<QWidget> page;
    std::shared_ptr<FfiToolbarSession> session;
    SessionToolbar* bar = nullptr;
};

TEST(SessionToolbarOnDemoSession, TheDemoPeerGetsItsButtonsAndMenu)
{
    DemoBar b;
    EXPECT_EQ(b.bar->view(), nullptr) << "nothing before the peer's information";

    b.step();
    ASSERT_NE(b.bar->view(), nullptr);
    EXPECT_NE(b.bar->view()->findChild<QWidget*>("displayGroup"), nullptr) << "the demo peer has two displays";
    for (const char* name : {"micButton", "soundButton", "chatButton", "hangUpButton"}) {
        b.button(name);
    }
    EXPECT_FALSE(b.button("micButton")->spec().selected);
    EXPECT_TRUE(b.button("soundButton")->spec().selected);

    // Entries are checked by position, so adding or moving one changes these indices as well as
    // the total.
    const auto items = b.bar->menuItems();
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items.back().label, "Force Quit (⌘⌥Esc)") << "the demo peer is a Mac";
    EXPECT_EQ(items[1].label, "Adaptive");
    EXPECT_TRUE(items[1].checked) << "the demo profile's view style is adaptive";
    EXPECT_EQ(items[6].label, "Balance");
    EXPECT_TRUE(items[6].checked) << "and its image quality balanced";

    // The adapter takes a missing keyboard entry as granted, so the permission has to be set to
    // false, not left out.
    b.root->ffiModel.setPermissions({{"keyboard", false}});
    EXPECT_EQ(b.bar->menuItems().size(), 11u) << "no system keys without the keyboard permission";
}

TEST(SessionToolbarOnDemoSession, ChoicesReachTheSession)
{
    DemoBar b;
    b.step();

    b.choose("vs:original");
    EXPECT_EQ(b.bar->viewStyle(), "original");
    EXPECT_EQ(b.root->canvasModel.lastViewStyle.style, "original") << "the canvas applied the new style";

    // Answers the permission question in place of the platform, so the result does not depend on
    // the machine's microphone settings.
    cmShell(*b.fx.instance).canRecordAudio = []() -> Task<std::optional<RecordAudioPermission>> {
        co_return RecordAudioPermission::authorized;
    };
    b.button("micButton")->click();
    b.settle();
    EXPECT_TRUE(b.root->chatModel.micOn.get());
    EXPECT_TRUE(b.button("micButton")->spec().selected) << "the bar follows the chat model's microphone";
    EXPECT_EQ(b.fx.core.callCount("sessionSetMic"), 1u);

    LogCapture log;
    // Three displays are needed for a button with index 2, and the same index must appear as [2]
    // in the recorded call.
    b.postPeerInfo(3);
    ASSERT_NE(b.bar->view()->findChild<QWidget*>("displayGroup"), nullptr);
    b.button("displayButton2")->click();
    b.settle();
    const auto calls = b.fx.core.calls();
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), "sessionSwitchDisplay(true, " + b.root->sessionId.toString() + ", [2])"),
        1);

    b.button("hangUpButton")->click();
    b.settle();
    EXPECT_EQ(log.count(std::string("clientClose ") + kPeer), 1u) << "no close action given: it is logged";
}

TEST(SessionToolbarOnDemoSession, TheEndButtonCallsTheGivenClose)
{
    // Declared before the bar because the close action captures it by reference.
    std::vector<std::string> closed;
    DemoBar b([&](FFI& root) { closed.push_back(root.id); });
    b.step();
    b.button("hangUpButton")->click();
    b.settle();
    EXPECT_EQ(closed, std::vector<std::string>{kPeer});
}

TEST(SessionToolbarOnDemoSession, AGoneRootIsAPeerNotArrived)
{
    InstanceFixture fx;
    fx.init("main");
    auto root = FFI::create(*fx.instance);
    FfiToolbarSession session(root);
    // The adapter holds the root weakly, so this drops the last owner.
    root.reset();
    EXPECT_FALSE(session.peer().arrived);
    EXPECT_TRUE(session.observed().empty());
    // Here the answer is false, although a live root without a keyboard entry would give true.
    EXPECT_FALSE(session.keyboard());
    // These calls have no result to check; the test is that they return without touching the lost
    // root.
    session.openMonitor(1);
    session.toggleMic();
    session.close();
}

TEST(SessionBarCanvasPlacement, TheCanvasSizeFollowsTheBarsPlacement)
{
    using P = SessionBarPlacement;
    DemoRoot d;
    d.step();
    CanvasModel& canvas = d.root->canvasModel;
    FakeViewport viewport;
    canvas.attachViewport(&viewport);
    // The view the canvas measures leaves the window border and the tab bar.
    const QSizeF frame(canvas.leftToEdge() + canvas.rightToEdge(), canvas.topToEdge() + canvas.bottomToEdge());
    // The frame is added so that the canvas itself measures exactly 1280 x 800 once the edges are
    // taken off.
    viewport.size = QSizeF(1280, 800) + frame;
    canvas.updateSize();
    EXPECT_EQ(canvas.size, QSizeF(1280, 800)) << "a session without a bar keeps the whole view";

    // Constructing the adapter is what installs the placement rule on the canvas; no bar widget is
    // needed for the cases below.
    FfiToolbarSession session(d.root);
    // The demo display is 1280 x 720.
    struct Case
    {
        const char* name;
        QSizeF view;
        P placement;
        QSizeF size;
    };
    // An image of 1280 x 720 leaves 800 - 720 = 80 below, (1600 - 1280) / 2 = 160 or (1400 - 1280)
    // / 2 = 60 at each side. Only the docked bar takes space from the canvas: 800 - 64 = 736.
    const Case cases[] = {
        {"80 free below: docked", {1280, 800}, P::bottom, {1280, 736}},
        {"margins of 160: at the side", {1600, 720}, P::side, {1600, 720}},
        {"margins of 60: over the image", {1400, 720}, P::overlay, {1400, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        viewport.size = c.view + frame;
        // The style update is a coroutine, so the size and the placement are valid only after
        // settling.
        d.fx.instance->spawn(canvas.updateViewStyle());
        d.settle();
        EXPECT_EQ(canvas.size, c.size);
        EXPECT_EQ(canvas.sessionBarPlacement, c.placement);
        EXPECT_EQ(canvas.sessionBarPlacementObs.get(), c.placement);
    }
}

} // namespace
} // namespace ui
