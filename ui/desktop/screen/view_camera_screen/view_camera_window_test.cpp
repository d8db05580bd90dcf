/*
 * Tests the camera window end to end: a fixture launches it with one demo peer, then calls are
 * sent to it as other windows would send them. Results are read from the tab controller, the
 * host's log of window actions, the core's recorded calls and the captured log lines. Time is
 * virtual, so delayed steps happen only when a test advances or settles the window. Many tests
 * clear a recording just before the action they check, so that launch traffic doesn't count. The
 * last test draws the window with a real camera frame.
 */
#include "desktop_view_camera_screen.h"
#include "testing/view_camera_window_fixture.h"
#include "view_camera_tab_page.h"

#include <camera_frame_peer.h>
#include <connection_tab_label.h>
#include <control.h>
#include <glib_leak_suppression.h>
#include <icon_set.h>
#include <log_capture.h>
#include <remote_page.h>
#include <remote_toolbar.h>
#include <screenshot.h>
#include <shared_states.h>
#include <startup_trace.h>
#include <state_global.h>
#include <tab_strip.h>
#include <theme.h>
#include <toolbar_state.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>

namespace ui {
namespace {

using testing::LogCapture;
using testing::ViewCameraWindowFixture;
using Json = nlohmann::ordered_json;

constexpr const char* kPeer = ViewCameraWindowFixture::kDemoPeer;
constexpr const char* kOtherPeer = "123456789";
constexpr int kWindow = ViewCameraWindowFixture::kWindowId;

// Gives the position of the first equal line, or `lines.size()` when there is none. "Index below
// size" therefore means the line was logged, and two indices can be compared for order.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return std::size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The label of the tab `key`.
ConnectionTabLabel* tabLabel(ViewCameraWindowFixture& w, const std::string& key)
{
    // Null both when no pill has the key and when the pill holds no label, so callers check it
    // before use.
    for (auto* pill : w.page()->frame().strip()->pills()) {
        if (pill->key() == key) {
            return pill->findChild<ConnectionTabLabel*>();
        }
    }
    return nullptr;
}

// Covers what a plain launch leaves behind: the real root view in place of the placeholder, one
// closable tab whose icon is the same selected or not, and the per-peer and window-wide states in
// the registry.
TEST(CameraWindow, LaunchGivesOneCameraTabWithOnlyTheAddButton)
{
    ViewCameraWindowFixture w;
    EXPECT_NE(w.instance.window()->findChild<DesktopViewCameraScreen*>(), nullptr);
    EXPECT_EQ(w.instance.window()->findChild<QWidget*>("placeholderView"), nullptr);
    EXPECT_EQ(w.controller().tabType(), DesktopTabType::viewCamera);
    ASSERT_EQ(w.tabKeys(), std::vector<std::string>{kPeer});
    const TabInfo& tab = w.controller().state().tabs.front();
    EXPECT_EQ(tab.selectedIcon, char32_t(0xE04B));
    EXPECT_EQ(tab.unselectedIcon, char32_t(0xE04B));
    EXPECT_TRUE(tab.closable);
    auto* page = w.page()->cameraPage(kPeer);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->showsCamera());
    EXPECT_EQ(page->ffi().connType, helpers::ConnType::ViewCamera);
    EXPECT_NE(w.instance.window()->findChild<QWidget*>("viewCameraAddButton"), nullptr);
    EXPECT_EQ(RemoteCountState::find(w.instance.registry())->get(), 1);
    EXPECT_TRUE(ConnectionTypeState::find(w.instance.registry(), kPeer));
    const auto& steps = startupTrace(w.instance).steps;
    EXPECT_EQ(
        std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.starts_with("restoreWindowPosition"); }),
        1)
        << "start-up's restore only";
}

// Goes through both ways a session id can arrive. A truncated id in the launch leaves the window
// without tabs, and a malformed one in a later call leaves the existing tab alone.
TEST(CameraWindow, AnInvalidSessionIdAddsNoTab)
{
    ViewCameraWindowFixture launched(Json{{"type", 3}, {"id", kPeer}, {"session_id", "5d3b8a7c-2f41"}});
    EXPECT_TRUE(launched.tabKeys().empty());

    ViewCameraWindowFixture w;
    w.app.host.log.clear();
    w.call("new_view_camera", Json{{"id", kOtherPeer}, {"session_id", "not-a-uuid"}}.dump());
    // The step that brings the window to the front comes with a delay, so virtual time has to pass
    // before the log is read.
    w.advance(300);
    EXPECT_EQ(w.tabKeys(), std::vector<std::string>{kPeer});
    EXPECT_LT(indexOf(w.app.host.log, "mw 5: focus"), w.app.host.log.size()) << "the frame step still runs";
    // A valid one, in upper case, is the page's, lower-cased.
    const std::string session = "5D3B8A7C-2F41-4E6B-9A10-3C7D2E8F1B04";
    w.call("new_view_camera", Json{{"id", kOtherPeer}, {"session_id", session}}.dump());
    ASSERT_EQ(w.tabKeys(), (std::vector<std::string>{kPeer, kOtherPeer}));
    EXPECT_EQ(w.sessionOf(kOtherPeer), "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04");
}

TEST(CameraWindow, SessionListsActivationAndFullScreen)
{
    ViewCameraWindowFixture w;
    w.call("new_view_camera", Json{{"id", kOtherPeer}}.dump());
    // The answer is one string: id and session joined by a comma, peers parted by a semicolon, in
    // tab order.
    EXPECT_EQ(w.call("get_session_id_list"),
              Json(std::string(kPeer) + "," + w.sessionOf(kPeer) + ";" + kOtherPeer + "," + w.sessionOf(kOtherPeer)));
    for (int i = 0; i < 2; ++i) {
        w.step(kOtherPeer);
    }
    EXPECT_EQ(w.call("active_display_session", Json{{"id", kOtherPeer}, {"display", 0}}.dump()), Json(true));
    EXPECT_EQ(w.controller().state().selected, 1);
    // The peer exists but has no display 7, so the answer is false, not missing.
    EXPECT_EQ(w.call("active_display_session", Json{{"id", kOtherPeer}, {"display", 7}}.dump()), Json(false));
    auto& fullscreen = stateGlobal(w.instance).fullscreen;
    w.call("set_fullscreen", "true");
    EXPECT_TRUE(fullscreen.get());
    w.call("set_fullscreen", "True");
    EXPECT_FALSE(fullscreen.get()) << "only the exact text \"true\"";
}

// Handing a session to another window takes its cached data. With "close" true the tab goes, with
// false it stays, and in neither case may the core be told to close the session, because the
// receiving window carries on with it.
TEST(CameraWindow, CachedSessionDataClosingKeepingAndMissing)
{
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close);
        ViewCameraWindowFixture w;
        w.step();
        w.app.core.clearCalls();
        const auto answer = w.call("get_cached_session_data", Json{{"id", kPeer}, {"close", close}}.dump());
        ASSERT_TRUE(answer && answer->is_string());
        EXPECT_NE(answer->get<std::string>().find("peer_info"), std::string::npos) << answer->dump();
        w.settle();
        EXPECT_EQ(w.tabKeys().empty(), close);
        EXPECT_EQ(w.app.core.callCount("sessionClose"), 0u) << "the session moves on, open";
    }
    // An unknown peer gives no answer and one log line. The "close" flag must not touch the tab of
    // another peer.
    ViewCameraWindowFixture w;
    LogCapture logs;
    EXPECT_EQ(w.call("get_cached_session_data", Json{{"id", "404"}, {"close", true}}.dump()), std::nullopt);
    EXPECT_EQ(logs.countPrefix("Failed to get cached session data: "), 1u);
    EXPECT_EQ(w.tabKeys(), std::vector<std::string>{kPeer});
}

TEST(CameraWindow, CoordsOfAHiddenWindowAnswerNone)
{
    ViewCameraWindowFixture w;
    w.step();
    LogCapture logs;
    // The host is made to fail when asked for the frame, as it may for a hidden window. The call
    // then answers nothing instead of made-up coordinates.
    w.app.host.multi.windows.at(kWindow).unreadableFrame = true;
    EXPECT_EQ(w.call("remote_window_coords", "0"), std::nullopt);
    EXPECT_EQ(logs.count("Failed to get frame of window 5, it may be hidden"), 1u);
}

// First checks the order of the window steps when a new peer arrives in full screen, then that a
// repeated call for a known peer only selects its tab.
TEST(CameraWindow, NewViewCameraLeavesFullScreenFirstAndASecondOneForAPeerMakesNoPage)
{
    ViewCameraWindowFixture w;
    auto& state = stateGlobal(w.instance);
    state.setFullscreen(true);
    w.settle();
    // Full screen has to have reached the host before the log is cleared, or the later
    // "setFullScreen false" would prove nothing.
    ASSERT_TRUE(w.app.host.multi.windows.at(kWindow).fullScreen);
    w.app.host.log.clear();
    w.call("new_view_camera", Json{{"id", kOtherPeer}}.dump());
    w.advance(300);
    const auto& log = w.app.host.log;
    const auto off = indexOf(log, "mw 5: setFullScreen false");
    const auto front = indexOf(log, "mw 5: focus");
    ASSERT_LT(off, log.size()) << ::testing::PrintToString(log);
    EXPECT_LT(off, front);
    EXPECT_FALSE(state.fullscreen.get());

    auto& registry = w.instance.registry();
    // The fingerprint is there only after the session has moved on a step. It is kept to show that
    // the repeated call doesn't reset the peer's state.
    w.step();
    ASSERT_FALSE(FingerprintState::find(registry, kPeer)->get().empty()) << "the demo camera's fingerprint";
    const std::string fingerprint = FingerprintState::find(registry, kPeer)->get();
    auto* page = w.page()->cameraPage(kPeer);
    // The same pointer shows that the tab kept its page; the unchanged count shows that no second
    // page was built beside it.
    const auto pages = w.instance.window()->findChildren<ViewCameraPage*>().size();
    w.call("new_view_camera", Json{{"id", kPeer}}.dump());
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{kPeer, kOtherPeer}));
    EXPECT_EQ(w.controller().state().selected, 0);
    EXPECT_EQ(w.page()->cameraPage(kPeer), page);
    EXPECT_EQ(w.instance.window()->findChildren<ViewCameraPage*>().size(), pages) << "no new page";
    EXPECT_EQ(FingerprintState::find(registry, kPeer)->get(), fingerprint);
}

// Walks the menu through its life: closed until the peer's information is there, opened by the
// secondary button alone, then its entries with one tab and with two.
TEST(CameraWindow, TheTabMenu)
{
    ViewCameraWindowFixture w;
    ASSERT_NE(tabLabel(w, kPeer), nullptr);
    ASSERT_NE(tabLabel(w, kPeer)->menu(), nullptr);
    // A press may rebuild the strip's pills: the label and its text are looked up afresh each time.
    auto press = [&](Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The event goes straight to the label's text. `button` is the one that caused the press
        // and `buttons` all those held, so a right press with the left button down can be told
        // from a plain one.
        QWidget* text = w.page()->frame().strip()->pills().front()->labelView();
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(text->mapToGlobal(QPoint(4, 4))), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(text, &event);
        w.settle();
        ConnectionTabLabel* label = tabLabel(w, kPeer);
        return label && label->menu() && label->menu()->menu().isVisible();
    };
    EXPECT_FALSE(press(Qt::RightButton, Qt::RightButton)) << "before the peer information";
    w.step();
    EXPECT_FALSE(press(Qt::RightButton, Qt::RightButton | Qt::LeftButton)) << "the secondary button alone";
    EXPECT_FALSE(press(Qt::LeftButton, Qt::LeftButton));
    ASSERT_TRUE(press(Qt::RightButton, Qt::RightButton));
    ConnectionTabLabel* label = tabLabel(w, kPeer);
    // Flattens the entries into text, with "---" for a divider, so that order and separators are
    // compared in one go.
    auto labels = [](const std::vector<TabMenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) {
            out.push_back(e.divider ? "---" : e.label);
        }
        return out;
    };
    EXPECT_EQ(labels(label->menu()->entries()),
              (std::vector<std::string>{"Hide Toolbar", "---", "Copy Fingerprint", "Close"}));
    label->menu()->menu().close();

    // The toolbar entry flips "hide-toolbar" and its own text.
    auto* page = w.page()->cameraPage(kPeer);
    w.app.core.clearCalls();
    // The entry is run directly, without opening the menu. Each `tabMenuItems` call builds the
    // list anew, which is why the next one already reads "Show Toolbar".
    w.page()->tabMenuItems(kPeer).front().onTap();
    w.settle();
    EXPECT_EQ(w.app.core.callsOf({"sessionToggleOption"}),
              std::vector<std::string>{"sessionToggleOption(" + w.sessionOf(kPeer) + ", hide-toolbar)"});
    EXPECT_TRUE(page->toolbarState().hide.get());
    EXPECT_EQ(w.page()->tabMenuItems(kPeer).front().label, "Show Toolbar");

    // With two tabs: "Move tab to new window", to the main window.
    w.call("new_view_camera", Json{{"id", kOtherPeer}}.dump());
    const auto entries = w.page()->tabMenuItems(kPeer);
    EXPECT_EQ(labels(entries),
              (std::vector<std::string>{"Show Toolbar", "Move tab to new window", "---", "Copy Fingerprint", "Close"}));
    w.app.host.log.clear();
    // Entry 1 is the move entry, between the toolbar entry and the divider.
    entries[1].onTap();
    w.settle();
    // The call goes to window 0 with four comma-separated fields: this window's id (5), the peer,
    // its session and the kind "ViewCamera".
    const std::string moved = "mw 0: invoke move_tab_to_new_window \"" + std::to_string(kWindow) + "," + kPeer + "," +
                              w.sessionOf(kPeer) + ",ViewCamera\" from " + std::to_string(kWindow);
    EXPECT_LT(indexOf(w.app.host.log, moved), w.app.host.log.size()) << ::testing::PrintToString(w.app.host.log);
}

// Checks where a long fingerprint is broken in the tooltip. 40 characters fit on one line. With
// 41, a blank at index 39 is replaced by the break, giving 39 and 1 characters; without a blank
// the break goes in after the 40th, giving 40 and 1.
TEST(CameraWindow, FingerprintTooltipOfTheBadge)
{
    const std::string forty(40, 'a');
    struct Case
    {
        const char* name;
        std::string fingerprint;
        std::string shown;
    };
    const Case cases[] = {
        {"40", forty, forty},
        {"41 with a blank at 39", std::string(39, 'a') + " b", std::string(39, 'a') + "\nb"},
        {"41 without", forty + "b", forty + "\nb"},
    };
    ViewCameraWindowFixture w;
    w.step();
    ConnectionTabLabel* label = tabLabel(w, kPeer);
    ASSERT_NE(label, nullptr);
    // `isVisibleTo` asks whether the badge would show if the label did, so it works although the
    // window itself was never shown.
    ASSERT_TRUE(label->badge()->isVisibleTo(label));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FingerprintState::find(w.instance.registry(), kPeer)->set(c.fingerprint);
        w.settle();
        QTextDocument document;
        // The tooltip is HTML. Passing it through a document turns its line breaks into plain
        // newlines, and the section keeps everything after the "Fingerprint:" line.
        document.setHtml(label->badge()->toolTip());
        const QString shown = document.toPlainText();
        EXPECT_EQ(shown.section("Fingerprint:\n", 1).toStdString(), c.shown);
    }
}

// Though the page under the picture never paints, its tab's selection reaches the core once the
// window shows.
TEST(CameraWindow, FramesBeforeTheWindowShowsStillSelectTheSessionOnceItShows)
{
    ViewCameraWindowFixture w;
    // Comparing the whole list also rules out a second selection or one for another session.
    EXPECT_EQ(w.selectionsOnceShownAfterFrames(),
              std::vector<std::string>{"setCurSessionId(" + w.sessionOf(kPeer) + ")"});
}

// Runs the same close on a visible and a hidden window. Only the visible one may log "mw 5:
// close", while the peer's connection type leaves the registry in both.
TEST(CameraWindow, ClosingTheLastTabOfAHiddenWindowSendsNoClose)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        ViewCameraWindowFixture w;
        w.app.host.multi.windows.at(kWindow).hidden = hidden;
        w.app.host.log.clear();
        w.controller().closeBy(kPeer);
        // Long enough in virtual time for the delayed close to be sent, so its absence in the
        // hidden case means something.
        w.advance(2500);
        const auto closes = std::count(w.app.host.log.begin(), w.app.host.log.end(), "mw 5: close");
        EXPECT_EQ(closes > 0, !hidden) << ::testing::PrintToString(w.app.host.log);
        EXPECT_FALSE(ConnectionTypeState::find(w.instance.registry(), kPeer)) << "the type goes with the tab";
    }
}

// Secrets in a call's arguments must not reach the log. The window is put together by hand here,
// with a page that starts without a peer, so the tab count of 1 at the end shows that the call was
// carried out and not just logged.
TEST(CameraWindow, TheCallLineHidesThePasswordAndTheToken)
{
    testing::FacilityWindow window(kWindow, "view camera");
    auto* page = new ViewCameraTabPage(window.instance, Json{{"windowId", kWindow}}, window.instance.window());
    LogCapture logs;
    window.invoke("new_view_camera", Json{{"id", kPeer}, {"password", "hunter2"}, {"connToken", "tok-123"}}.dump());
    EXPECT_EQ(logs.countPrefix("[View Camera Page] call new_view_camera with args "), 1u);
    // The arguments may be logged as a JSON string inside JSON, with escaped quotes, or as they
    // are; either form will do.
    EXPECT_TRUE(logs.mentions(R"(\"connToken\":\"***\")") || logs.mentions(R"("connToken":"***")"));
    EXPECT_FALSE(logs.mentions("hunter2"));
    EXPECT_FALSE(logs.mentions("tok-123"));
    EXPECT_EQ(page->controller().length(), 1);
    // The page refers to the window's instance, so it is deleted while that still exists. Tasks it
    // left queued are then run out.
    delete page;
    window.scheduler->runUntilIdle();
}

// The counterpart of the masking test: hiding the token is for the log alone, and the core still
// gets it in full.
TEST(CameraWindow, TheTokenReachesTheCore)
{
    ViewCameraWindowFixture w;
    w.call("new_view_camera", Json{{"id", kOtherPeer}, {"connToken", "tok-123"}}.dump());
    ASSERT_NE(w.page()->cameraPage(kOtherPeer), nullptr);
    const auto adds = w.app.core.callsOf({"sessionAddSync"});
    ASSERT_FALSE(adds.empty());
    // The launch tab added its session earlier, so the call's own is the last one.
    EXPECT_NE(adds.back().find("tok-123"), std::string::npos);
}

// The camera window showing the SMPTE frame of the test camera, with its toolbar and the tab's badge.
TEST(PfCameraScreenshots, CameraWindow)
{
    ViewCameraWindowFixture w;
    // Theme and size are fixed before showing, to keep the picture the same from run to run.
    MyTheme::applyToWindow(w.instance, ThemeMode::light);
    w.instance.window()->resize(1280, 800);
    w.instance.window()->show();
    w.settle();
    auto* page = w.page()->cameraPage(kPeer);
    ASSERT_NE(page, nullptr);
    // Connects to the newest of the ports opened for session starts, which belongs to this
    // window's session.
    standin_core::testing::CameraFramePeer camera(w.sessionOf(kPeer),
                                                  standin_core::streamPorts("wire_session_start").back());
    // `start` answers with the error text, so an empty string means success. The camera must
    // introduce itself before it posts a frame.
    ASSERT_EQ(camera.start(), "");
    ASSERT_TRUE(camera.introduce());
    w.settle();
    ASSERT_TRUE(camera.postNextFrame());
    w.settle();
    w.advance(600);
    ASSERT_EQ(page->stage(), ViewCameraPage::Stage::ready);
    ASSERT_NE(page->toolbar()->content(), nullptr) << "the toolbar shows";
    ConnectionTabLabel* label = tabLabel(w, kPeer);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->badge()->isVisibleTo(label));
    const std::string path = testing::screenshot(*w.instance.window(), "camera_window");
    ASSERT_FALSE(path.empty());
    // Loading the file back proves that a readable image was written, not just that a path was
    // returned.
    const QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
}

} // namespace
} // namespace ui
