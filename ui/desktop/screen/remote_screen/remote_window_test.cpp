#include "connection_tab_page.h"
#include "desktop_remote_screen.h"
#include "testing/remote_window_fixture.h"

#include <control.h>
#include <demo_peer.h>
#include <dialog_manager.h>
#include <image_paint.h>
#include <log_capture.h>
#include <remote_page.h>
#include <shared_states.h>
#include <startup_trace.h>
#include <state_global.h>
#include <window_names.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ui {
namespace {

using testing::LogCapture;
using testing::RemoteWindowFixture;
using Json = nlohmann::ordered_json;

// The peer of the fixture's default launch. Once kOtherPeer is added its tab comes second, so
// selected is 0 for this peer and 1 for the other.
constexpr const char* kPeer = RemoteWindowFixture::kDemoPeer;
constexpr const char* kOtherPeer = "123456789";

// The position of the first equal line, or lines.size() when there is none. Callers therefore test
// presence with "less than size" and absence with "equal to size"; in a comparison of two
// positions a missing line counts as last.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return std::size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

bool hasPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(prefix); });
}

// The rows differ in session_id alone; "tab_window_id" is 2 in each, so whether a session is taken
// over depends on the id being well formed.
TEST(RemoteWindowLaunch, SessionIdValidUpperCaseAndInvalid)
{
    struct Case
    {
        const char* name;
        const char* sessionId;
        // None: a fresh session of the page's own.
        std::optional<std::string> taken;
    };
    // The upper-case row expects the lower-case text back: the id is parsed and written out anew,
    // not passed through. The invalid row has two of the five groups of a UUID.
    const Case cases[] = {
        {"valid", "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04", "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04"},
        {"upper case", "5D3B8A7C-2F41-4E6B-9A10-3C7D2E8F1B04", "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04"},
        {"invalid", "5d3b8a7c-2f41", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured before the window is built, because the complaint about session_id is written
        // while the launch parameters are read.
        LogCapture logs;
        RemoteWindowFixture w(Json{{"type", 1}, {"id", kPeer}, {"session_id", c.sessionId}, {"tab_window_id", 2}});
        ASSERT_EQ(w.tabKeys(), std::vector<std::string>{kPeer});
        if (c.taken) {
            EXPECT_EQ(w.sessionOf(kPeer), *c.taken);
            EXPECT_EQ(w.app.core.callCount("sessionAddSync"), 0u) << "a takeover of window 2's session";
            EXPECT_EQ(logs.count("invalid session_id in launch parameters"), 0u);
        } else {
            // The malformed text must not end up as the id of the page's own session.
            EXPECT_NE(w.sessionOf(kPeer), c.sessionId);
            EXPECT_EQ(w.app.core.callCount("sessionAddSync"), 1u) << "\"tab_window_id\" is dropped with it";
            EXPECT_EQ(logs.count("invalid session_id in launch parameters"), 1u);
        }
    }
}

TEST(RemoteWindowLaunch, ScreenRectGoesFullScreenWithoutARestore)
{
    // One fixture at a time: each resets the one stand-in core, and a window ending closes its
    // session there.
    {
        // The rectangle is 1920 wide from x 1920, but the window is not sized to it: it is put 30
        // in from the top left corner, 1920 + 30 = 1950 and 0 + 30 = 30, at 600x400, and then goes
        // full screen there.
        RemoteWindowFixture w(
            Json::parse(R"({"type":1,"id":"987654321","screen_rect":{"l":1920.0,"t":0.0,"r":3840.0,"b":1080.0}})"));
        EXPECT_TRUE(w.page()->fullscreenOnOpen());
        // Full screen follows the frame after a delay, so the time has to be moved on before the
        // state is read.
        w.advance(300);
        EXPECT_TRUE(stateGlobal(w.instance).fullscreen.get());
        EXPECT_EQ(w.app.host.multi.windows.at(4).frame, (host::Rect{1950, 30, 600, 400}));
        const auto& steps = startupTrace(w.instance).steps;
        EXPECT_FALSE(hasPrefix(steps, "restoreWindowPosition"));
    }

    // The counterpart without "screen_rect": no full screen, the display number is passed on to
    // the page, and the window position is restored.
    RemoteWindowFixture plain(Json{{"type", 1}, {"id", kPeer}, {"display", 1}});
    EXPECT_FALSE(plain.page()->fullscreenOnOpen());
    EXPECT_EQ(plain.page()->initialDisplay(), 1);
    const auto& restored = startupTrace(plain.instance).steps;
    // Counted instead of searched for, since a second restore would be as wrong as none.
    EXPECT_EQ(std::count_if(restored.begin(), restored.end(),
                            [](const auto& s) { return s.starts_with("restoreWindowPosition"); }),
              1)
        << "start-up's restore only";
}

TEST(RemoteWindowLaunch, NoIdNoTabTheInputSourceOnceAndNoPlaceholder)
{
    RemoteWindowFixture w(Json{{"type", 1}});
    EXPECT_TRUE(w.tabKeys().empty());
    EXPECT_EQ(RemoteCountState::find(w.instance.registry())->get(), 1) << "the count starts at 1";
    EXPECT_EQ(w.app.core.callCount("mainInitInputSource"), 1u);
    // Both names in one query, so the list keeps the order in which the two kinds of call were
    // made.
    const auto calls = w.app.core.callsOf({"mainInitInputSource", "mainGetInputSource"});
    const auto init = indexOf(calls, "mainInitInputSource()");
    ASSERT_LT(init, calls.size()) << ::testing::PrintToString(calls);
    EXPECT_LT(indexOf(std::vector<std::string>(calls.begin() + long(init), calls.end()), "mainGetInputSource()"),
              calls.size())
        << "the cached source is read again after it";
    EXPECT_NE(w.instance.window()->findChild<DesktopRemoteScreen*>(), nullptr);
    EXPECT_EQ(w.instance.window()->findChild<QWidget*>("placeholderView"), nullptr);
    EXPECT_EQ(w.page()->windowId(), 4);

    RemoteWindowFixture one;
    EXPECT_EQ(one.tabKeys(), std::vector<std::string>{kPeer});
    EXPECT_NE(one.page()->remotePage(kPeer), nullptr);
    // With one tab the count is 1, the same as the start value without a tab, so this number alone
    // does not tell the two cases apart.
    EXPECT_EQ(RemoteCountState::find(one.instance.registry())->get(), 1);
    EXPECT_TRUE(ConnectionTypeState::find(one.instance.registry(), kPeer));
}

TEST(RemoteWindowLaunch, SelectionSetsTheSessionTheTitleAndUnreadZero)
{
    RemoteWindowFixture w;
    w.call("new_remote_desktop", Json{{"id", kOtherPeer}}.dump());
    ASSERT_EQ(w.tabKeys(), (std::vector<std::string>{kPeer, kOtherPeer}));
    // Set while the other peer's tab is selected, as opening it selected it; the 0 at the end can
    // then come from the jump back alone.
    UnreadChatCountState::find(w.instance.registry(), kPeer)->set(3);
    // Opening the two tabs selected sessions as well. Without this the exact comparison below
    // would see those calls too.
    w.app.core.clearCalls();
    ASSERT_TRUE(w.controller().jumpToByKey(kPeer));
    w.settle();
    EXPECT_EQ(w.app.core.callsOf({"setCurSessionId"}),
              std::vector<std::string>{"setCurSessionId(" + w.sessionOf(kPeer) + ")"});
    EXPECT_EQ(w.app.host.multi.windows.at(4).title, getWindowNameWithId(w.instance, kPeer));
    EXPECT_EQ(UnreadChatCountState::find(w.instance.registry(), kPeer)->get(), 0);
}

TEST(RemoteWindowLaunch, FramesBeforeTheWindowsFirstPaintLeaveNoLoadingBox)
{
    RemoteWindowFixture w;
    // The window is still hidden here: the frames have to come in before its first paint, which is
    // the order under test.
    for (int i = 0; i < 6; ++i) {
        standin_core::stepDemoPeer(w.sessionOf(RemoteWindowFixture::kDemoPeer));
        w.settle();
    }
    auto* remote = w.page()->remotePage(RemoteWindowFixture::kDemoPeer);
    ASSERT_TRUE(remote->ffi().imageModel.image().has_value()) << "the peer's frames arrived";
    w.instance.window()->show();
    w.settle();
    // Forces the paint at once, so that anything a first paint would bring up is there when the
    // dialog tags are read.
    w.instance.window()->repaint();
    w.settle();
    EXPECT_TRUE(remote->ffi().dialogManager().tags().empty()) << "no \"Connecting...\" over the frames";
}

// Though the page under the picture never paints, its tab's selection reaches the core once the
// window shows.
TEST(RemoteWindowLaunch, FramesBeforeTheWindowShowsStillSelectTheSessionOnceItShows)
{
    RemoteWindowFixture w;
    EXPECT_EQ(w.selectionsOnceShownAfterFrames(),
              std::vector<std::string>{"setCurSessionId(" + w.sessionOf(kPeer) + ")"});
}

TEST(RemoteWindowLaunch, TheSelectedPageShowsThePeersPictureOnBlack)
{
    RemoteWindowFixture w;
    auto* window = w.instance.window();
    // Wide enough to leave a margin beside the picture, which the last check samples; the
    // assertion on canvas.x below guards this.
    window->resize(1100, 640);
    window->show();
    for (int i = 0; i < 6; ++i) {
        standin_core::stepDemoPeer(w.sessionOf(kPeer));
        w.settle();
    }
    auto* remote = w.page()->remotePage(kPeer);
    const auto& canvas = remote->ffi().canvasModel;
    ASSERT_GT(canvas.x, 10) << "the picture is narrower than the page";
    const QImage shot = window->grab().toImage();
    const QWidget& picture = remote->imageView()->picture();
    // The colour at a point of the picture widget as "#rrggbb" text, read from the grab of the
    // whole window. The point is mapped to window coordinates first, since the grab starts at the
    // window's corner.
    auto shown = [&](double x, double y) {
        return shot.pixelColor(picture.mapTo(window, QPointF(x, y).toPoint())).name().toStdString();
    };
    // Four bytes a pixel, rows one after another without padding; the index computed below relies
    // on this.
    std::vector<std::uint8_t> frame(std::size_t(standin_core::kDemoPeerWidth) * standin_core::kDemoPeerHeight * 4);
    standin_core::renderDemoFrame(0, frame.data());
    const int row = 100;
    for (int bar = 0; bar < 8; ++bar) {
        // The middle of each of eight equal bars, away from the edges where scaling may blend two
        // colours. For a width of 640, bar 0 would be sampled at 640 * 1 / 16 = 40 and bar 7 at
        // 640 * 15 / 16 = 600.
        const int x = standin_core::kDemoPeerWidth * (2 * bar + 1) / 16;
        const std::uint8_t* bgra = &frame[(std::size_t(row) * standin_core::kDemoPeerWidth + std::size_t(x)) * 4];
        // A frame pixel lands at the canvas offset plus its position times the scale. The bytes
        // are stored blue, green, red, hence the reversed order for QColor.
        EXPECT_EQ(shown(canvas.x + x * canvas.scale, canvas.y + row * canvas.scale),
                  QColor(bgra[2], bgra[1], bgra[0]).name().toStdString())
            << "bar " << bar;
    }
    EXPECT_EQ(shown(canvas.x / 2, canvas.y + row * canvas.scale), "#000000") << "beside the picture";
}

TEST(RemoteWindowHandler, ListsActivationFullScreenAndTheCountRule)
{
    // Without tabs both lists answer with an empty string, not with a missing answer.
    RemoteWindowFixture empty(Json{{"type", 1}});
    EXPECT_EQ(empty.call("get_session_id_list"), Json(""));
    EXPECT_EQ(empty.call("get_remote_list"), Json(""));

    RemoteWindowFixture w;
    w.call("new_remote_desktop", Json{{"id", kOtherPeer}}.dump());
    EXPECT_EQ(w.call("get_remote_list"), Json(std::string(kPeer) + "," + kOtherPeer));
    // Peer and session are joined by a comma and the pairs by a semicolon, in tab order.
    EXPECT_EQ(w.call("get_session_id_list"),
              Json(std::string(kPeer) + "," + w.sessionOf(kPeer) + ";" + kOtherPeer + "," + w.sessionOf(kOtherPeer)));

    // Drops the focus lines of the earlier calls, so that one found afterwards belongs to this
    // call.
    w.app.host.log.clear();
    EXPECT_EQ(w.call("active_session", kPeer), Json(true));
    EXPECT_EQ(w.controller().state().selected, 0);
    EXPECT_LT(indexOf(w.app.host.log, "mw 4: focus"), w.app.host.log.size()) << "brought to the front";
    w.app.host.log.clear();
    EXPECT_EQ(w.call("active_session", "404"), Json(false));
    // An argument that is not a string is answered with false, like an unknown peer, and leaves
    // the selection alone.
    EXPECT_EQ(w.call("active_session", Json(5)), Json(false));
    EXPECT_EQ(w.controller().state().selected, 0);
    EXPECT_EQ(indexOf(w.app.host.log, "mw 4: focus"), w.app.host.log.size()) << "stays where it is";

    // The demo peer shows display 0 once its peer information arrived.
    for (int i = 0; i < 3; ++i) {
        standin_core::stepDemoPeer(w.sessionOf(kOtherPeer));
        w.settle();
    }
    EXPECT_EQ(w.call("active_display_session", Json{{"id", kOtherPeer}, {"display", 0}}.dump()), Json(true));
    EXPECT_EQ(w.controller().state().selected, 1);
    // Refused although the peer has a tab, because display 7 is not the one it shows. The unknown
    // peer and the cut-off JSON below get the same answer.
    EXPECT_EQ(w.call("active_display_session", Json{{"id", kOtherPeer}, {"display", 7}}.dump()), Json(false));
    EXPECT_EQ(w.call("active_display_session", Json{{"id", "404"}, {"display", 0}}.dump()), Json(false));
    EXPECT_EQ(w.call("active_display_session", "{\"id\":"), Json(false));

    auto& fullscreen = stateGlobal(w.instance).fullscreen;
    EXPECT_EQ(w.call("set_fullscreen", "true"), std::nullopt);
    EXPECT_TRUE(fullscreen.get());
    w.call("set_fullscreen", "True");
    EXPECT_FALSE(fullscreen.get()) << "only the exact text \"true\" turns it on";

    // The count: written after every call but the four that only read or select.
    auto count = RemoteCountState::find(w.instance.registry());
    const std::pair<const char*, bool> rule[] = {
        {"active_session", false},      {"active_display_session", false}, {"get_remote_list", false},
        {"get_session_id_list", false}, {"disable_grab_keyboard", true},   {"set_fullscreen", true},
        {"remote_window_coords", true}, {"get_cached_session_data", true}, {"no_such_method", true},
        {"new_remote_desktop", true},
    };
    // 99 is a marker that the two tabs can't produce: a method that writes the count turns it into
    // 2, one that doesn't leaves 99. The argument "x" opens and closes no tab, so 2 stays right
    // through all rows.
    for (const auto& [method, writes] : rule) {
        count->set(99);
        w.call(method, "x");
        EXPECT_EQ(count->get(), writes ? 2 : 99) << method;
    }
    LogCapture logs;
    EXPECT_EQ(w.call("disable_grab_keyboard"), std::nullopt);
    EXPECT_EQ(w.call("no_such_method"), std::nullopt);
    EXPECT_EQ(w.tabKeys().size(), 2u);
    EXPECT_EQ(w.call("rebuild"), std::nullopt);
    EXPECT_EQ(logs.count("=====Global State Rebuild (win-4)====="), 1u);
    EXPECT_EQ(w.tabKeys().size(), 2u) << "the rebuild keeps the sessions";
    // Destroying the window closes its tabs and writes a count of 0, unlike a window started
    // without a tab, which has 1.
    EXPECT_EQ(w.call("onDestroy"), std::nullopt);
    EXPECT_TRUE(w.tabKeys().empty());
    EXPECT_EQ(count->get(), 0);
}

TEST(RemoteWindowHandler, TheFacilityWritesTheCallLineWithoutPasswordOrToken)
{
    testing::FacilityWindow window(4, "remote");
    // Built directly on the window instead of through the fixture, so that the call passes through
    // the facility, which writes the line under test. It starts without an id and so without a
    // tab.
    auto* page = new ConnectionTabPage(window.instance, Json{{"windowId", 4}}, window.instance.window());
    LogCapture logs;
    window.invoke("new_remote_desktop",
                  Json{{"id", kPeer}, {"password", "hunter2"}, {"connToken", "tok-123"}, {"switch_uuid", "sw"}}.dump());
    EXPECT_EQ(logs.countPrefix("[Remote Page] call new_remote_desktop with args "), 1u);
    // Either form will do: the argument is JSON text, whose quotes appear escaped when it is
    // logged as a JSON string.
    EXPECT_TRUE(logs.mentions(R"(\"password\":\"***\")") || logs.mentions(R"("password":"***")"));
    EXPECT_FALSE(logs.mentions("hunter2"));
    EXPECT_FALSE(logs.mentions("tok-123"));
    // The masking concerns the log line alone; the call itself still opens its tab.
    EXPECT_EQ(page->controller().length(), 1);
    // Deleted by hand while the instance is alive, which also takes it off its parent's list of
    // children. Work that its end leaves in the scheduler is then run before the window goes.
    delete page;
    window.scheduler->runUntilIdle();
}

TEST(RemoteWindowHandler, TheLaunchLineIsRedacted)
{
    // Has to come before the fixture, whose constructor launches the window and so writes the
    // line.
    LogCapture logs;
    RemoteWindowFixture w(Json{{"type", 1}, {"id", kPeer}, {"password", "hunter2"}});
    EXPECT_EQ(logs.countPrefix("[Remote Page] launch parameters "), 1u);
    EXPECT_FALSE(logs.mentions("hunter2"));
}

TEST(RemoteWindowNewDesktop, ANewPeerAddsATab)
{
    RemoteWindowFixture w;
    EXPECT_EQ(w.call("new_remote_desktop", Json{{"id", kOtherPeer}, {"password", "pw"}}.dump()), std::nullopt);
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{kPeer, kOtherPeer}));
    EXPECT_NE(w.page()->remotePage(kOtherPeer), nullptr);
    EXPECT_EQ(w.controller().state().selected, 1);
    EXPECT_EQ(RemoteCountState::find(w.instance.registry())->get(), 2);
    // Cut-off JSON, an empty id and no id at all. The answer is the same as for a peer that was
    // added, so it is the number of tabs afterwards that shows the refusal.
    for (const Json& refused : {Json("{\"id\":"), Json(R"({"id":""})"), Json(R"({"password":"pw"})")}) {
        EXPECT_EQ(w.call("new_remote_desktop", refused), std::nullopt);
    }
    EXPECT_EQ(w.tabKeys().size(), 2u);
}

TEST(RemoteWindowNewDesktop, AnExistingPeerIsSelectedAndKeepsItsStates)
{
    RemoteWindowFixture w;
    w.call("new_remote_desktop", Json{{"id", kOtherPeer}}.dump());
    auto* page = w.page()->remotePage(kPeer);
    auto& registry = w.instance.registry();
    // Marker values: were the peer's states set up anew for the second request, they would be
    // lost.
    FingerprintState::find(registry, kPeer)->set("ab cd ef");
    CurrentDisplayState::find(registry, kPeer)->set(1);
    // Counted across the whole window, so a page created in addition is noticed even if the lookup
    // by peer still returns the old one.
    const auto pages = w.instance.window()->findChildren<QWidget*>("remotePage").size();
    w.app.host.log.clear();
    w.call("new_remote_desktop", Json{{"id", kPeer}}.dump());
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{kPeer, kOtherPeer}));
    EXPECT_EQ(w.controller().state().selected, 0);
    EXPECT_EQ(w.page()->remotePage(kPeer), page);
    EXPECT_EQ(w.instance.window()->findChildren<QWidget*>("remotePage").size(), pages) << "no new page";
    EXPECT_EQ(FingerprintState::find(registry, kPeer)->get(), "ab cd ef");
    EXPECT_EQ(CurrentDisplayState::find(registry, kPeer)->get(), 1);
    EXPECT_LT(indexOf(w.app.host.log, "mw 4: focus"), w.app.host.log.size()) << "still brought to the front";
}

TEST(RemoteWindowNewDesktop, FullScreenIsLeftFirstThenTheFrameThenTheFront)
{
    RemoteWindowFixture w;
    auto& state = stateGlobal(w.instance);
    state.setFullscreen(true);
    w.settle();
    ASSERT_TRUE(w.app.host.multi.windows.at(4).fullScreen);
    // The switch into full screen above is in the log too; from here on it holds the new request's
    // steps alone.
    w.app.host.log.clear();
    w.call("new_remote_desktop",
           Json::parse(R"({"id":"123456789","screen_rect":{"l":1920.0,"t":0.0,"r":3840.0,"b":1080.0}})"));
    // The frame step ends with full screen on the new screen, 300 ms later; then the front.
    w.advance(300);
    const auto& log = w.app.host.log;
    const auto off = indexOf(log, "mw 4: setFullScreen false");
    const auto frame = indexOf(log, "mw 4: setFrame 1950,30 600x400");
    const auto front = indexOf(log, "mw 4: focus");
    ASSERT_LT(off, log.size()) << ::testing::PrintToString(log);
    // Together with the bound on front below, this chain proves that the three lines are there as
    // well as their order: a missing one would have position log.size() and break it.
    EXPECT_LT(off, frame);
    EXPECT_LT(frame, front);
    EXPECT_LT(front, log.size()) << ::testing::PrintToString(log);
    EXPECT_EQ(std::count(log.begin(), log.end(), "mw 4: setFullScreen false"), 1) << "the window is switched once";
    EXPECT_TRUE(state.fullscreen.get()) << "full screen on the new screen";
}

TEST(RemoteWindowCoords, TheAnswerAndItsAbsences)
{
    RemoteWindowFixture none(Json{{"type", 1}});
    EXPECT_EQ(none.call("remote_window_coords", "0"), std::nullopt) << "no tab";

    RemoteWindowFixture w;
    EXPECT_EQ(w.call("remote_window_coords", "0"), std::nullopt) << "no displays rectangle yet";
    // The answer needs the rectangle of the peer's displays, which is known once the demo peer has
    // sent its peer information.
    for (int i = 0; i < 3; ++i) {
        standin_core::stepDemoPeer(w.sessionOf(kPeer));
        w.settle();
    }
    const auto answer = w.call("remote_window_coords", "0");
    ASSERT_TRUE(answer && answer->is_string());
    // The answer is a JSON string that itself holds JSON text, so it is parsed a second time.
    const auto coords = Json::parse(answer->get<std::string>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : coords.items()) {
        keys.push_back(key);
    }
    // The object keeps its keys in the order of insertion; sorted, the check is on which keys
    // there are and not on their order.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"canvas", "cursor", "remoteRect", "windowRect"}));
    EXPECT_EQ(coords.at("windowRect").at("w"), w.app.host.multi.windows.at(4).frame.width);

    LogCapture logs;
    // The host now fails to report the window's frame. The peer's data is still there, so the
    // missing answer comes from the frame alone, and one log line says so.
    w.app.host.multi.windows.at(4).unreadableFrame = true;
    EXPECT_EQ(w.call("remote_window_coords", "0"), std::nullopt);
    EXPECT_EQ(logs.count("Failed to get frame of window 4, it may be hidden"), 1u);
}

} // namespace
} // namespace ui
