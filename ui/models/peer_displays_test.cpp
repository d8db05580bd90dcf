// Peer information, the displays in view and the monitor operations of a session, through the
// root's stream against the stand-in core, with the shell recorded and time virtual.

#include "monitors.h"

#include <audit_guid.h>

#include <log_capture.h>
#include <testing/session_events_fixture.h>

#include <control.h>
#include <state_global.h>
#include <ui_log.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::LogCapture;
using Fixture = testing::SessionEventsFixture;
constexpr const char* kPeer = Fixture::kPeer;

Json display(double x, double y, int width, int height)
{
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// Displays of `width` × 1080 side by side.
Json displays(int count, int width = 1920)
{
    // Each display starts where the one before ends: three of the default width lie at x = 0, 1920
    // and 3840.
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back(display(double(i * width), 0, width, 1080));
    }
    return list;
}

// The lists and the features are JSON texts inside the event, not nested values, and the current
// display is a text as well. Tests that break or replace one of them must therefore supply text.
Json peerInfo(const Json& list, const std::string& current = "0", const std::string& platform = "Mac OS")
{
    return {{"name", "peer_info"},
            {"version", "1.4.6"},
            {"platform", platform},
            {"current_display", current},
            {"displays", list.dump()},
            {"features", R"({"privacy_mode":true})"},
            {"resolutions", R"([{"width":1920,"height":1080}])"}};
}

// Compares the beginnings only, so a test can leave out the rest of a shown entry.
std::size_t shownWith(const Fixture& f, const std::string& prefix)
{
    return std::size_t(
        std::count_if(f.shown.begin(), f.shown.end(), [&](const std::string& s) { return s.starts_with(prefix); }));
}

struct TerminalProbe : TerminalResponseHandler
{
    void handleTerminalResponse(const Json&) override {}
    void onReady() override { ++readies; }
    void dispose() override {}
    int readies = 0;
};

// Builds the exact text of a recorded call. The list needs the recorder's spacing, as in "[0, 1,
// 2]".
std::string switchCall(const Fixture& f, const std::string& list)
{
    return "sessionSwitchDisplay(true, " + f.session() + ", " + list + ")";
}

// --- peer information ---------------------------------------------------------------------

TEST(PeerInformation, FillsTheRecordAndKeepsAnotherWindowsDisplay)
{
    Fixture f;
    f.post(peerInfo(displays(2), "1"));
    const auto& pi = f.model().pi();
    EXPECT_EQ(pi.version, "1.4.6");
    EXPECT_EQ(pi.currentDisplay, 1);
    EXPECT_EQ(pi.primaryDisplay, 1);
    EXPECT_EQ(pi.displaysCount.get(), 2);
    EXPECT_TRUE(pi.features.privacyMode);
    EXPECT_EQ(pi.resolutions, (std::vector<Resolution>{{1920, 1080}}));
    EXPECT_TRUE(pi.isSet.get());
    // The registry's state has to follow the record, since it holds the current display
    // separately.
    EXPECT_EQ(CurrentDisplayState::find(f.instance->registry(), kPeer)->get(), 1);
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 1u);
    EXPECT_EQ(f.core.callCount("mainLoadRecentPeers"), 1u);
    // The event is cached without its resolutions. The replay test below covers a cached event
    // that does carry some.
    EXPECT_FALSE(f.model().cachedPeerData.peerInfo.contains("resolutions"));

    // Another session of the peer and kind runs: this window keeps its display.
    f.core.answer("peerGetSessionsCount", 2);
    f.post(peerInfo(displays(2), "0"));
    EXPECT_EQ(f.model().pi().currentDisplay, 1);
    EXPECT_EQ(f.model().pi().primaryDisplay, 1) << "set once";
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 1u) << "the connect sound plays once";
}

TEST(PeerInformation, TouchModeByPlatformLocalAndSessionOption)
{
    struct Case
    {
        const char* platform;
        const char* local;
        const char* session;
        bool touch;
    };
    // Android gives touch mode even against a local "N". Elsewhere a local "Y" or "N" wins, so "N"
    // beats the session's "1", and the session option decides only when the local one is empty.
    const Case cases[] = {
        {"Android", "N", "", true}, {"Mac OS", "Y", "", true}, {"Mac OS", "N", "1", false},
        {"Mac OS", "", "", false},  {"Mac OS", "", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " local " + c.local + " session " + c.session);
        Fixture f;
        f.core.answer("mainGetLocalOption", c.local);
        f.core.answer("sessionGetOption", c.session);
        f.post(peerInfo(displays(1), "0", c.platform));
        EXPECT_EQ(f.model().touchMode, c.touch);
    }
}

TEST(PeerInformation, FileAndTerminalSessionsGetReadyInsteadOfDisplays)
{
    {
        Fixture f;
        // The type has to be set before the peer information arrives, because it decides how the
        // event is handled.
        f.root->connType = helpers::ConnType::Terminal;
        TerminalProbe first, second;
        f.root->registerTerminalModel(1, first);
        f.root->registerTerminalModel(2, second);
        f.post(peerInfo(displays(2)));
        EXPECT_EQ(first.readies, 1);
        EXPECT_EQ(second.readies, 1);
        EXPECT_EQ(f.model().pi().displaysCount.get(), 0) << "no displays for a terminal";
        EXPECT_TRUE(f.model().pi().isSet.get());
        // The root was given the probes by reference, and they are destroyed before the fixture,
        // being declared after it. Unregistering them first keeps the root from holding handlers
        // that are gone.
        f.root->unregisterTerminalModel(1);
        f.root->unregisterTerminalModel(2);
    }
    Fixture files;
    files.root->connType = helpers::ConnType::FileTransfer;
    files.post(peerInfo(displays(2)));
    EXPECT_EQ(files.model().pi().displaysCount.get(), 0);
    EXPECT_TRUE(files.model().pi().isSet.get());
}

TEST(PeerInformation, TheChosenDisplayComesBackAfterAReconnection)
{
    struct Case
    {
        const char* name;
        const char* current;
        const char* useAll;
        bool restored;
    };
    // The remembered display is 1 in each case. It is restored when the peer reports 0, unless all
    // local displays are in use, and there is nothing to restore when the peer already reports 1.
    const Case cases[] = {
        {"restored 1500 ms later", "0", "", true},
        {"not with all my displays", "0", "Y", false},
        {"not when the peer shows it", "1", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.model().lastSelectedDisplay = 1;
        f.core.answer("sessionGetUseAllMyDisplaysForTheRemoteSession", c.useAll);
        f.post(peerInfo(displays(2), c.current));
        EXPECT_EQ(f.model().pendingMonitorRestore.has_value(), c.restored);
        // Handling the event may already have made calls; clearing them leaves those made during
        // the wait.
        f.core.clearCalls();
        // One millisecond short of the delay nothing may happen yet; the next advance reaches
        // exactly 1500.
        f.advance(1499);
        EXPECT_EQ(f.core.callCount("sessionSwitchDisplay"), 0u);
        f.advance(1);
        const auto calls = f.core.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), switchCall(f, "[1]")), c.restored ? 1 : 0);
        // The pending display is cleared once the time is up, so it cannot be applied a second
        // time.
        EXPECT_FALSE(f.model().pendingMonitorRestore);
    }
}

TEST(PeerInformation, ACachedReplayPlaysNoSoundRestoresNothingAndKeepsTheResolutions)
{
    Fixture f;
    // The sound is still due, and the answers below allow the displays to be spread over two local
    // screens. What stays undone is therefore due to the replay and not to a missing condition.
    f.model().connectSoundPlayed = false;
    f.model().lastSelectedDisplay = 1;
    f.model().pi().resolutions = {{800, 600}};
    f.core.answer("isSupportMultiUiSession", true);
    f.core.answer("sessionGetUseAllMyDisplaysForTheRemoteSession", "Y");
    f.core.answer("mainGetDisplays", displays(2).dump());
    CachedPeerData data;
    // This event does carry resolutions of 1920 × 1080, so finding 800 × 600 afterwards shows that
    // the replay ignores them.
    data.peerInfo = peerInfo(displays(2));
    f.instance->spawn(f.model().handleCachedPeerData(data, kPeer));
    f.run();
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 0u);
    EXPECT_FALSE(f.model().pendingMonitorRestore);
    EXPECT_EQ(f.model().pi().resolutions, (std::vector<Resolution>{{800, 600}}));
    EXPECT_EQ(f.core.callCount("sessionSwitchDisplay"), 0u) << "displays are not spread over the screens";
    EXPECT_EQ(shownWith(f, "box " + f.session() + "-waiting-for-image"), 1u);
    EXPECT_EQ(f.model().pi().displaysCount.get(), 2);
}

TEST(PeerInformation, PlatformAdditionsFollowThePeer)
{
    Fixture f;
    auto event = peerInfo(displays(1));
    event["platform_additions"] = R"({"is_wayland":true,"tarnwick_virtual_displays":[1],"amyuni_virtual_displays":2})";
    f.post(event);
    EXPECT_TRUE(f.model().pi().isWayland());
    // An empty text removes the virtual display entries but leaves is_wayland. The cached event
    // has to change along with the record, or a later replay would bring the old entries back.
    f.post({{"name", "sync_platform_additions"}, {"platform_additions", ""}});
    EXPECT_EQ(f.model().pi().platformAdditions, Json::parse(R"({"is_wayland":true})"));
    EXPECT_EQ(f.model().cachedPeerData.peerInfo["platform_additions"], R"({"is_wayland":true})");

    f.post({{"name", "sync_platform_additions"}, {"platform_additions", R"({"amyuni_virtual_displays":1})"}});
    EXPECT_EQ(f.model().pi().amyuniVirtualDisplayCount(), 1);
    LogCapture logs;
    // An unfinished object cannot be parsed. It is logged and the count of 1 from the step before
    // remains.
    f.post({{"name", "sync_platform_additions"}, {"platform_additions", "{"}});
    EXPECT_EQ(logs.countPrefix("Failed to decode platformAdditions "), 1u);
    EXPECT_EQ(f.model().pi().amyuniVirtualDisplayCount(), 1) << "kept";
}

TEST(PeerInformation, ViewOnlyOfPeersBelow120IsIgnored)
{
    // The two versions lie on either side of the limit: 1.1.9 is the last case refused and 1.2.0
    // itself is accepted.
    for (const auto* version : {"1.1.9", "1.2.0"}) {
        SCOPED_TRACE(version);
        Fixture f;
        // Written straight into the record, so no peer information is needed before the option
        // arrives.
        f.model().pi().version = version;
        f.post({{"name", "sync_peer_option"}, {"k", "view-only"}, {"v", "true"}});
        const bool applies = std::string(version) == "1.2.0";
        EXPECT_EQ(f.model().viewOnly, applies);
        // Turning view-only on also turns on the display of the remote cursor, so both follow the
        // same condition.
        EXPECT_EQ(ShowRemoteCursorState::find(f.instance->registry(), kPeer)->get(), applies);
    }
}

TEST(PeerInformation, TheKeyboardModeIsTheFirstSupported)
{
    struct Case
    {
        const char* name;
        const char* inputSource;
        std::vector<std::string> supported;
        const char* current;
        const char* set;
    };
    // With input source 2 the current mode does not matter: "map" replaces a supported
    // "translate", and "translate" is passed over for "legacy". With input source 1 a supported
    // current mode stays and no call is made, while an unsupported one gives way to another. With
    // nothing supported, nothing is set.
    const Case cases[] = {
        {"UI input source: map first", "Input source 2", {"map", "legacy", "translate"}, "translate", "map"},
        {"UI input source: no translate", "Input source 2", {"translate", "legacy"}, "", "legacy"},
        {"a supported mode stays", "Input source 1", {"map", "translate"}, "translate", ""},
        {"an unsupported mode goes", "Input source 1", {"translate", "legacy"}, "map", "translate"},
        {"none supported", "Input source 1", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The window's state and the core must name the same source, so both are given it.
        stateGlobal(*f.instance).inputSource = c.inputSource;
        f.core.answer("mainGetInputSource", c.inputSource);
        const auto supported = c.supported;
        // Answers for one mode at a time and tests membership only, so the order of a case's list
        // has no influence on which mode is chosen.
        standin_core::setAnswerFunction("wire_session_is_keyboard_mode_supported", [supported](const auto& call) {
            const std::string mode = call.arguments.at(1).bytes;
            const bool yes = std::find(supported.begin(), supported.end(), mode) != supported.end();
            return standin_core::Answer::value(standin_core::CoreValue::boolean(yes));
        });
        if (*c.current) {
            f.core.answer("sessionGetKeyboardMode", c.current);
        }
        f.post(peerInfo(displays(1)));
        std::vector<std::string> expected;
        if (*c.set) {
            expected.push_back("sessionSetKeyboardMode(" + f.session() + ", " + c.set + ")");
        }
        std::vector<std::string> sets;
        // The whole list of set calls is compared, so a second call would fail the test just as a
        // wrong mode would.
        for (const auto& call : f.core.calls()) {
            if (call.starts_with("sessionSetKeyboardMode(")) {
                sets.push_back(call);
            }
        }
        EXPECT_EQ(sets, expected);
        // The answer was installed outside the fixture, so it is removed by hand before the next
        // case.
        standin_core::clearAnswer("wire_session_is_keyboard_mode_supported");
    }
}

TEST(PeerInformation, MalformedDisplaysStopTheStepsAfterThem)
{
    Fixture f;
    LogCapture logs;
    auto event = peerInfo(displays(1));
    // The text breaks off inside the first object, so decoding the displays fails halfway through
    // the event.
    event["displays"] = "[{";
    f.post(event);
    EXPECT_EQ(logs.countPrefix("Failed to handle session event peer_info"), 1u);
    EXPECT_EQ(f.model().pi().version, "1.4.6") << "the steps before ran";
    // The features and the final flag come after the displays, so they keep their initial values,
    // whereas the version was already stored.
    EXPECT_FALSE(f.model().pi().features.privacyMode);
    EXPECT_FALSE(f.model().pi().isSet.get());
}

// --- displays in view ---------------------------------------------------------------------

TEST(DisplaysInView, ScaledWidthGivesTheScale)
{
    struct Case
    {
        Json scaledWidth;
        double scale;
        bool logged;
    };
    // The scale is the width divided by the scaled width: 2560 / 1280 = 2, also when the number
    // comes as text. A scaled width of 3000 exceeds the display's and gives 1 without a log entry;
    // text that is no number, and zero, give 1 with one.
    const Case cases[] = {{1280, 2, false}, {"1280", 2, false}, {3000, 1, false}, {"abc", 1, true}, {0, 1, true}};
    const auto before = log::level();
    // The message has to pass the level filter to be captured. The former level is put back after
    // the loop, since other tests share it.
    log::setLevel(log::Level::Debug);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaledWidth.dump());
        LogCapture logs;
        auto object = display(0, 0, 2560, 1440);
        object["scaled_width"] = c.scaledWidth;
        EXPECT_EQ(evtToDisplay(object).scale, c.scale);
        EXPECT_EQ(logs.countPrefix("Invalid scaled_width ("), c.logged ? 1u : 0u);
    }
    log::setLevel(before);
}

TEST(DisplaysInView, ResolutionsWidestFirst)
{
    Fixture f;
    // Equal widths are ordered by height, so 1920 × 1200 comes before 1920 × 1080, and the entry
    // of zero size is dropped.
    f.model().handleResolutions(
        R"([{"width":1920,"height":1080},{"width":2560,"height":1440},{"width":1920,"height":1200},{"width":0,"height":0}])");
    EXPECT_EQ(f.model().pi().resolutions, (std::vector<Resolution>{{2560, 1440}, {1920, 1200}, {1920, 1080}}));
    // The list may also be wrapped in an object. An entry whose width is a text is left out
    // without losing the others.
    f.model().handleResolutions(R"({"resolutions":[{"width":800,"height":600},{"width":"1","height":2}]})");
    EXPECT_EQ(f.model().pi().resolutions, (std::vector<Resolution>{{800, 600}}));
    LogCapture logs;
    // An object without the list counts as a failure, not as an empty list, so the earlier
    // resolutions survive.
    f.model().handleResolutions("{}");
    EXPECT_EQ(logs.countPrefix("Failed to parse resolutions:"), 1u);
    EXPECT_EQ(f.model().pi().resolutions, (std::vector<Resolution>{{800, 600}})) << "kept";
}

TEST(DisplaysInView, TwoDisplaysInViewGiveOneRectangleAndTwoSizes)
{
    {
        Fixture f;
        // The rectangle encloses both displays: its width is 1920 + 1280 = 3200 and its height the
        // larger of 1080 and 1024. The sizes are still sent separately, each with its own index.
        Json list = Json::array({display(0, 0, 1920, 1080), display(1920, 0, 1280, 1024)});
        f.post(peerInfo(list, "-1"));
        ASSERT_TRUE(f.model().rect);
        EXPECT_EQ(*f.model().rect, QRectF(QPointF(0, 0), QPointF(3200, 1080)));
        EXPECT_EQ(f.callsOf("sessionSetSize"),
                  (std::vector<std::string>{"sessionSetSize(" + f.session() + ", 0, 1920, 1080)",
                                            "sessionSetSize(" + f.session() + ", 1, 1280, 1024)"}));
    }

    // One display in view: its own index; a zero size never reaches the core.
    Fixture one;
    // Display 1 is the one in view and has no size, so not even display 0's valid size is sent.
    one.post(peerInfo(Json::array({display(0, 0, 1920, 1080), display(1920, 0, 0, 0)}), "1"));
    EXPECT_TRUE(one.callsOf("sessionSetSize").empty());
    // The same session then gets a usable size, and the call must carry index 1, not the position
    // 0 among the displays in view.
    one.post(peerInfo(displays(2), "1"));
    EXPECT_EQ(one.callsOf("sessionSetSize"),
              (std::vector<std::string>{"sessionSetSize(" + one.session() + ", 1, 1920, 1080)"}));
}

TEST(DisplaysInView, LinuxPeersAreMeasuredScaled)
{
    for (const auto* platform : {"Linux", "Mac OS"}) {
        SCOPED_TRACE(platform);
        Fixture f;
        auto object = display(0, 0, 2560, 1440);
        // Half of 2560 gives a scale of 2, which divides the height too: 1440 becomes 720.
        object["scaled_width"] = 1280;
        f.post(peerInfo(Json::array({object}), "0", platform));
        const bool linux = std::string(platform) == "Linux";
        ASSERT_TRUE(f.model().displaysRect());
        EXPECT_EQ(*f.model().displaysRect(), QRectF(0, 0, linux ? 1280 : 2560, linux ? 720 : 1440));
        // The global rectangle is scaled for both platforms, unlike the one above.
        EXPECT_EQ(*f.model().globalDisplaysRect(), QRectF(0, 0, 1280, 720));
    }
}

TEST(DisplaysInView, SwitchDisplayOfAnotherWindowIsIgnored)
{
    Fixture f;
    f.post(peerInfo(displays(3), "0"));
    // With a second session of this peer, a switch to a display that is not shown here belongs to
    // the other window.
    f.core.answer("peerGetSessionsCount", 2);
    // A copy of the whole list, so a change to any display would be noticed, not just to the one
    // named in the event.
    const auto before = f.model().pi().displays.get();
    f.post({{"name", "switch_display"}, {"display", "2"}, {"width", "800"}, {"height", "600"}});
    EXPECT_EQ(f.model().pi().currentDisplay, 0);
    EXPECT_EQ(f.model().pi().displays.get(), before);

    // This window's own display changes.
    f.post({{"name", "switch_display"},
            {"display", "0"},
            {"x", "0"},
            {"y", "0"},
            {"width", "800"},
            {"height", "600"},
            {"resolutions", R"([{"width":800,"height":600}])"}});
    // The event names the display shown here, so it is applied despite the second session: the
    // record, the rectangle in view and the resolutions change together.
    EXPECT_EQ(f.model().pi().displays[0].width, 800);
    EXPECT_EQ(*f.model().rect, QRectF(0, 0, 800, 600));
    EXPECT_EQ(f.model().pi().resolutions, (std::vector<Resolution>{{800, 600}}));
}

TEST(DisplaysInView, AnUnpluggedDisplayFallsBackToThePrimaryOrTheFirst)
{
    struct Case
    {
        const char* name;
        const char* firstCurrent;
        std::string expected;
    };
    // The primary display is the first peer information's current one.
    const Case cases[] = {{"back to the primary", "1", "[1]"}, {"the primary gone too", "2", "[0]"}};
    // After the update the displays 0 and 1 remain. A primary of 1 still exists and is chosen; a
    // primary of 2 is gone as well, which leaves display 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.post(peerInfo(displays(3), c.firstCurrent));
        // Set by hand so that the window shows the display about to vanish, while the primary
        // stays what the first event made it.
        f.model().pi().currentDisplay = 2;
        f.post({{"name", "sync_peer_info"}, {"displays", displays(2).dump()}});
        EXPECT_EQ(shownWith(f, "msgBox custom-nook-nocancel-hasclose-info Prompt display_is_plugged_out_msg"), 1u);
        EXPECT_EQ(f.callsOf("sessionSwitchDisplay"), std::vector<std::string>{switchCall(f, c.expected)});
        // The cached event takes over the new list, so a replay does not bring back the unplugged
        // display.
        EXPECT_EQ(f.model().cachedPeerData.peerInfo["displays"], displays(2).dump());
    }
    Fixture none;
    none.post(peerInfo(displays(1)));
    // With no display left there is nothing to fall back to, and the user gets an error instead of
    // the plug-out prompt.
    none.post({{"name", "sync_peer_info"}, {"displays", "[]"}});
    EXPECT_EQ(shownWith(none, "msgBox nocancel-error Prompt No Displays"), 1u);
}

TEST(DisplaysInView, FollowingThePeerDoesNothingWhileAllAreShown)
{
    Fixture f;
    f.post(peerInfo(displays(2), "-1"));
    // Removes the calls made for the peer information, so an empty list below speaks for the
    // follow event alone.
    f.core.clearCalls();
    f.post({{"name", "follow_current_display"}, {"display_idx", "1"}});
    EXPECT_EQ(f.model().pi().currentDisplay, -1);
    EXPECT_TRUE(f.callsOf("sessionSwitchDisplay").empty());

    // The same event is sent again with a single display in view, which shows that the -1 above
    // was what held it back.
    f.model().pi().currentDisplay = 0;
    f.post({{"name", "follow_current_display"}, {"display_idx", "1"}});
    EXPECT_EQ(f.model().pi().currentDisplay, 1);
    EXPECT_EQ(f.callsOf("sessionSwitchDisplay"), std::vector<std::string>{switchCall(f, "[1]")});
}

// --- monitors -----------------------------------------------------------------------------

TEST(Monitors, TheSameTabShowsOneDisplayOrAll)
{
    Fixture f;
    f.post(peerInfo(displays(3), "-1"));
    // The content does not matter; an image must merely exist so that the test can tell keeping it
    // from dropping it.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    f.instance->spawn(f.root->imageModel.update(image));
    f.run();
    ASSERT_TRUE(f.root->imageModel.image());
    f.core.clearCalls();
    // The -1 is expanded before it reaches the core, which gets the index of each of the three
    // displays. The choice itself is remembered as -1.
    openMonitorInTheSameTab(*f.root, -1);
    f.run();
    EXPECT_EQ(f.callsOf("sessionSwitchDisplay"), std::vector<std::string>{switchCall(f, "[0, 1, 2]")});
    EXPECT_EQ(f.model().lastSelectedDisplay, -1);
    EXPECT_TRUE(f.root->imageModel.image()) << "all displays keep the image";

    // From all displays to one, the image is dropped first.
    ASSERT_EQ(f.model().pi().currentDisplay, -1);
    openMonitorInTheSameTab(*f.root, 1);
    f.run();
    EXPECT_FALSE(f.root->imageModel.image());
    EXPECT_EQ(f.model().pi().currentDisplay, 1);
    EXPECT_EQ(CurrentDisplayState::find(f.instance->registry(), kPeer)->get(), 1);

    // Without recording the choice, the last one and a pending restore stay.
    f.model().pendingMonitorRestore = 2;
    // The third argument turns recording off: display 0 is shown, but a reconnection would still
    // go back to 1.
    openMonitorInTheSameTab(*f.root, 0, false);
    f.run();
    EXPECT_EQ(f.model().lastSelectedDisplay, 1);
    EXPECT_EQ(f.model().pendingMonitorRestore, 2);
}

TEST(Monitors, AWindowSentToAScreenGoesFullScreenThere)
{
    Fixture f;
    QWidget widget;
    auto& window = f.host.multi.windows[0];
    window.widget = &widget;
    window.hidden = false;
    const QRectF screen(1920, 0, 1920, 1080);
    f.instance->spawn(tryMoveToScreenAndSetFullscreen(*f.instance, screen));
    f.run();
    // The screen's corner plus 30: 1920 + 30 = 1950 and 0 + 30 = 30. Full screen must still be
    // off, because that step waits for the 300 ms.
    EXPECT_EQ(window.frame, (host::Rect{1950, 30, 600, 400}));
    EXPECT_FALSE(stateGlobal(*f.instance).fullscreen.get());
    f.advance(300);
    EXPECT_TRUE(stateGlobal(*f.instance).fullscreen.get());

    // Full screen there already: nothing.
    window.frame = host::Rect{1920, 0, 1920, 1080};
    f.instance->spawn(tryMoveToScreenAndSetFullscreen(*f.instance, screen));
    f.advance(300);
    EXPECT_EQ(window.frame, (host::Rect{1920, 0, 1920, 1080}));
}

TEST(Monitors, LocalScreensFromTheCore)
{
    Fixture f;
    f.core.answer("mainGetDisplays", R"([{"x":0,"y":0,"w":1440,"h":900},{"x":1440,"y":0,"w":1920,"h":1080}])");
    std::vector<QRectF> screens;
    // The coroutine takes what it needs as parameters and captures nothing. The lambda is a
    // temporary that is gone after this statement, so captures would dangle once the task resumes;
    // the referenced instance and vector outlive the run.
    f.instance->spawn([](UiInstance& instance, std::vector<QRectF>& out) -> Task<void> {
        out = co_await getScreenRectList(instance);
    }(*f.instance, screens));
    f.run();
    // The core gives widths and the result has edges, so the second screen's right edge is 1440 +
    // 1920 = 3360.
    EXPECT_EQ(screens, (std::vector<QRectF>{QRectF(QPointF(0, 0), QPointF(1440, 900)),
                                            QRectF(QPointF(1440, 0), QPointF(3360, 1080))}));

    LogCapture logs;
    // The second entry fails on its x. The first was already read and is returned, and the failure
    // is logged once.
    f.core.answer("mainGetDisplays", R"([{"x":0,"y":0,"w":1440,"h":900},{"x":"?"}])");
    f.instance->spawn([](UiInstance& instance, std::vector<QRectF>& out) -> Task<void> {
        out = co_await getScreenRectList(instance);
    }(*f.instance, screens));
    f.run();
    EXPECT_EQ(screens.size(), 1u) << "what was read is kept";
    EXPECT_EQ(logs.countPrefix("Failed to parse displays: "), 1u);
}

TEST(Monitors, OnWaylandASessionWindowAsksWindowZero)
{
    // A session window, not window 0, so it has to ask for the screens instead of reading them
    // itself.
    Fixture f(DesktopType::remote);
    f.core.answer("mainCurrentIsWayland", true);
    auto& main = f.host.multi.windows[0];
    main.handler = [](const std::string& method, const host::Json&, int, host::Reply reply) {
        EXPECT_EQ(method, "get_screen_list");
        // The reply is a JSON text with edges, not widths: the second screen runs from 1920 to
        // 3000 and is 1080 wide.
        reply(std::optional<host::Json>(
            R"([{"frame":{"l":0,"t":0,"r":1920,"b":1080}},{"frame":{"l":1920,"t":0,"r":3000,"b":800}}])"));
    };
    std::vector<QRectF> screens;
    f.instance->spawn([](UiInstance& instance, std::vector<QRectF>& out) -> Task<void> {
        out = co_await getScreenRectList(instance);
    }(*f.instance, screens));
    f.run();
    EXPECT_EQ(screens, (std::vector<QRectF>{QRectF(QPointF(0, 0), QPointF(1920, 1080)),
                                            QRectF(QPointF(1920, 0), QPointF(3000, 800))}));
}

TEST(Monitors, AllDisplaysAreRefreshedOneAfterTheOther)
{
    Fixture f;
    f.post(peerInfo(displays(4), "-1"));
    f.core.clearCalls();
    // Replies are held back until the test releases them. With immediate replies, four refreshes
    // started together would look the same as four in sequence.
    standin_core::setReplyMode("wire_session_refresh", standin_core::ReplyMode::Manual);
    sessionRefreshVideo(*f.root);
    for (int display = 0; display < 4; ++display) {
        f.run();
        const auto held = standin_core::heldPorts("wire_session_refresh");
        // A second held reply would mean that the next refresh had started before this one was
        // answered.
        ASSERT_EQ(held.size(), 1u) << "one at a time";
        EXPECT_EQ(f.callsOf("sessionRefresh").back(),
                  "sessionRefresh(" + f.session() + ", " + std::to_string(display) + ")");
        // Releasing the reply lets the task move on to the next display, and draining delivers it
        // before the next pass looks.
        standin_core::postValue(held.front(), standin_core::CoreValue::null());
        standin_core::drain();
    }
    f.run();
    EXPECT_EQ(f.callsOf("sessionRefresh").size(), 4u);
    // The mode was set outside the fixture and is put back for the tests that follow.
    standin_core::setReplyMode("wire_session_refresh", standin_core::ReplyMode::Immediate);
}

TEST(Monitors, ScreenRectangleOfALaunchMap)
{
    EXPECT_FALSE(parseParamScreenRect(Json::object()));
    // Edges need not be whole numbers; the 3840.5 must come through unrounded.
    const auto rect = parseParamScreenRect(Json::parse(R"({"screen_rect":{"l":1920,"t":0,"r":3840.5,"b":1080}})"));
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, QRectF(QPointF(1920, 0), QPointF(3840.5, 1080)));
    LogCapture logs;
    // A single edge given as text rejects the whole rectangle, even though "2" could be read as a
    // number.
    EXPECT_FALSE(parseParamScreenRect(Json::parse(R"({"screen_rect":{"l":1,"t":0,"r":"2","b":1}})")));
    EXPECT_EQ(logs.countPrefix("screen_rect: "), 1u);
}

// --- the audit query ----------------------------------------------------------------------

// The audit server: answers each request with a GUID and notes the address and headers.
struct AuditServer final : helpers::HttpGetter
{
    bridge::Pending<helpers::HttpGetAnswer> get(std::string url, std::map<std::string, std::string> headers) override
    {
        asked.emplace_back(std::move(url), std::move(headers));
        auto [pending, resolver] = bridge::makePending<helpers::HttpGetAnswer>();
        // The result is settled before the caller gets it, so no waiting is involved. The body is
        // a JSON text, quotes included; the GUID later handed to the core has none.
        resolver.settle(helpers::HttpGetAnswer{200, R"("guid-7")"});
        return pending;
    }
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> asked;
};

TEST(AuditQueryWiring, EachPeerInformationAsksOnceWithTheUsersToken)
{
    {
        Fixture f;
        auto server = std::make_shared<AuditServer>();
        // Registered under the interface type, so the audit query finds this server in place of a
        // real HTTP client.
        f.instance->registry().put<helpers::HttpGetter>({}, server, true);
        // The answer depends on the option's key: the access token gets its own value, and other
        // local options get "Y". One fixed answer would turn up in the header and hide a wrong
        // key.
        standin_core::setAnswerFunction("wire_main_get_local_option", [](const standin_core::RecordedCall& call) {
            const std::string key = call.arguments.at(0).bytes;
            return standin_core::Answer::value(
                standin_core::CoreValue::text(key == "access_token" ? "tok-secret-1" : "Y"));
        });
        f.core.answer("sessionGetAuditServerSync", "http://127.0.0.1:9/audit");
        f.core.answer("sessionGetConnSessionId", "c1");
        LogCapture logs;
        f.post(peerInfo(displays(1)));
        ASSERT_EQ(server->asked.size(), 1u);
        // The address is the audit server's with the peer's id, the connection's session id and
        // the connection type, which is 0 for this session.
        EXPECT_EQ(server->asked[0].first,
                  std::string("http://127.0.0.1:9/audit?id=") + kPeer + "&session_id=c1&conn_type=0");
        EXPECT_EQ(server->asked[0].second.at("Authorization"), "Bearer tok-secret-1");
        EXPECT_EQ(server->asked[0].second.at("Content-Type"), "application/json");
        EXPECT_EQ(f.callsOf("sessionSetAuditGuid"),
                  std::vector<std::string>{"sessionSetAuditGuid(" + f.session() + ", guid-7)"});
        // The token may go into the request header but must not show up in the log.
        EXPECT_FALSE(logs.mentions("tok-secret-1"));
        // The same information again still leads to a new request, so the first answer is not
        // reused.
        f.post(peerInfo(displays(1)));
        EXPECT_EQ(server->asked.size(), 2u) << "one query per peer information";
        // Taken back by hand, since the second fixture below must not see these answers.
        standin_core::clearAnswer("wire_main_get_local_option");
    }

    // The demo profile names no audit server: nothing is asked.
    Fixture demo;
    // An HTTP getter is present here too, so the empty list shows that no request was made, not
    // that no one could have recorded it.
    auto quiet = std::make_shared<AuditServer>();
    demo.instance->registry().put<helpers::HttpGetter>({}, quiet, true);
    demo.post(peerInfo(displays(1)));
    EXPECT_TRUE(quiet->asked.empty());
}

} // namespace
} // namespace ui
