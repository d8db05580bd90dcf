/*
 * These cases check a relative mouse mode by comparing the exact messages recorded for the core
 * and the calls made to a fake host. The mode comes on either through the host's grant, where
 * motion arrives as host reports, or by setting its flag alone, where local pointer moves are
 * measured. Both ways clear the recorded calls, so expectations count only what follows. Replies
 * and timers take effect through run() and advance(), so a case calls one of them before it reads
 * an asynchronous outcome.
 */
#include "input_model.h"

#include "state_global.h"

#include <control.h>
#include <log_capture.h>
#include <testing/session_events_fixture.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace ui {
namespace {

using Strings = std::vector<std::string>;
using testing::LogCapture;

// Messages are compared as whole strings, so field order and the quoting of numbers count. The
// marker for on also carries a relative move of zero; the one for off carries the mode alone.
const std::string kMarkerOff = R"({"relative_mouse_mode":"0"})";
const std::string kMarkerOn = R"({"relative_mouse_mode":"1","type":"move_relative","x":"0","y":"0"})";

// Callers pass the bare usage and the keyboard page is added here: 0x0A becomes 0x7000A.
KeyEvent key(KeyEventKind kind, std::uint32_t usage, int logicalKey, std::optional<ModifierKey> modifier = {})
{
    return {kind, 0x70000 | usage, logicalKey, modifier, std::string(), 0};
}

// A remote-desktop window (id 2, its frame at (100, 50), 1000 × 560 with a 60 px title bar over a
// 1000 × 500 view) on the demo peer, a 1.4.6 macOS one; the host grants the lock at once and
// the local pointer can be moved.
class Rel : public testing::SessionEventsFixture
{
public:
    Rel()
    {
        stateGlobal(*instance).inputSource = "Input source 2";
        stateGlobal(*instance).windowId = 2;
        model().pi().platform = "Mac OS";
        model().pi().version = "1.4.6";
        instance->window()->resize(1000, 500);
        instance->attachWindow(2);
        host.multi.windows[2].frame = {100, 50, 1000, 560};
        host.multi.windows[2].hidden = false;
        host.channelAnswers["enableNativeRelativeMouseMode"] = true;
        // The default is a pointer that can be moved; the case about failed move backs overrides
        // this answer with false.
        core.answer("mainSetCursorPosition", true);
        // A request is refused while imageSize is empty, so the fixture lays the image out before
        // any case asks for the mode.
        input().updateImageWidgetSize(QSizeF(1000, 500));
        // This has to stay last, or calls made during the set-up would show up in a case's
        // expectations.
        core.clearCalls();
    }

    InputModel& input() { return root->inputModel; }
    RelativeMouseModel& rel() { return input().relativeMouse; }
    // The texts of sessionSendMouse, in order.
    Strings sent() const
    {
        Strings out;
        // The prefix and the closing parenthesis are cut off, which leaves the JSON text:
        // "sessionSendMouse(S, {...})" gives "{...}".
        const std::string prefix = "sessionSendMouse(" + session() + ", ";
        for (const auto& call : callsOf("sessionSendMouse")) {
            out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
        }
        return out;
    }
    std::size_t count(const std::string& message) const
    {
        const Strings all = sent();
        return std::size_t(std::count(all.begin(), all.end(), message));
    }
    Strings hostCalls() const { return host.logOf("host: "); }
    // Counts the toast widgets that are children of the window at this moment, not the toasts ever
    // shown.
    int toasts() { return int(instance->window()->findChildren<QWidget*>("toast").size()); }
    // On through the host's grant.
    void switchOn()
    {
        // A failing ASSERT leaves only this helper; the calling case still runs on.
        ASSERT_TRUE(input().setRelativeMouseMode(true));
        run();
        ASSERT_TRUE(input().relativeMouseModeEnabled.get());
        core.clearCalls();
        host.log.clear();
    }
    // On without the host's lock: local moves are measured.
    void switchOnLocally()
    {
        // Setting the flag directly asks nothing of the host, so handleRelativeMouseMove has to
        // measure the motion itself. The region's corner goes into the screen position that the
        // pointer is moved back to.
        input().relativeMouseModeEnabled.set(true);
        rel().regionTopLeft = QPointF(0, 0);
        core.clearCalls();
    }
    // Answers the oldest held call of `method` alone.
    void answerOldest(const std::string& method, host::Answer answer)
    {
        auto it = std::find_if(host.heldReplies.begin(), host.heldReplies.end(),
                               [&](const auto& held) { return held.first == method; });
        ASSERT_NE(it, host.heldReplies.end());
        // The reply is taken out of the list before it is called, because calling it can run code
        // that changes the list and would leave the iterator dangling.
        host::Reply reply = std::move(it->second);
        host.heldReplies.erase(it);
        reply(answer);
    }
    host::IncomingHandler& hostIncoming()
    {
        // The handler is returned by reference, so a case calls the one installed in the channel.
        // The cast throws if the instance's channel is not the fake one.
        return dynamic_cast<testing::FakeChannel&>(instance->hostChannel()).incoming;
    }
};

TEST(RelativeMouse, UnsupportedPeersAreRefusedWithTheirToastAndNothingSent)
{
    struct Case
    {
        const char* platform;
        const char* version;
        bool supported;
    };
    // Linux is refused even at 1.4.6, the version the fixture's macOS peer is accepted with. An
    // empty version is refused like one that is too old. Each row builds a new fixture, so its
    // toast count starts at zero.
    for (const Case& c : {Case{"Linux", "1.4.6", false}, Case{"Mac OS", "1.4.4", false}, Case{"Mac OS", "", false},
                          Case{"Windows", "1.4.5", true}}) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.version);
        Rel f;
        f.model().pi().platform = c.platform;
        f.model().pi().version = c.version;
        EXPECT_EQ(f.input().isRelativeMouseModeSupported(), c.supported);
        EXPECT_EQ(f.input().setRelativeMouseMode(true), c.supported);
        // A return value of true means only that the request was made. The flag follows once the
        // host's answer has been handled, which takes this run.
        f.run();
        EXPECT_EQ(f.input().relativeMouseModeEnabled.get(), c.supported);
        if (!c.supported) {
            EXPECT_EQ(f.toasts(), 1);
            EXPECT_TRUE(f.sent().empty());
            EXPECT_TRUE(f.hostCalls().empty());
        }
    }

    Rel unready;
    unready.input().relativeMouse.imageSize.reset();
    EXPECT_FALSE(unready.input().setRelativeMouseMode(true)) << "no image laid out yet";
    EXPECT_EQ(unready.toasts(), 1);
    // The toast count carries over from the refusal above, so a count that stays at 1 means this
    // refusal added none.
    unready.model().permissions["keyboard"] = false;
    EXPECT_FALSE(unready.input().setRelativeMouseMode(true));
    EXPECT_EQ(unready.toasts(), 1) << "no keyboard permission: refused quietly";
}

TEST(RelativeMouse, OnlyTheLatestRequestSwitchesOnAndALateGrantAfterASwitchOffIsReleased)
{
    Rel f;
    // Holding the host's answers keeps both requests open at once, so the case can decide which
    // grant arrives first and when.
    f.host.channelHeld = {"enableNativeRelativeMouseMode"};
    EXPECT_TRUE(f.input().setRelativeMouseMode(true));
    EXPECT_TRUE(f.input().setRelativeMouseMode(true));
    f.run();
    f.answerOldest("enableNativeRelativeMouseMode", host::Json(true));
    f.run();
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get()) << "the first grant is stale";
    // Both grants say yes; only the second belongs to the newest request. A single on marker is
    // therefore expected, although the host was asked twice.
    f.answerOldest("enableNativeRelativeMouseMode", host::Json(true));
    f.run();
    EXPECT_TRUE(f.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(f.sent(), Strings{kMarkerOn});
    EXPECT_EQ(f.hostCalls(), (Strings{"host: enableNativeRelativeMouseMode", "host: enableNativeRelativeMouseMode"}))
        << "the lock the newer request takes over is not given back";
    EXPECT_EQ(f.toasts(), 1) << "the exit tip";

    Rel late;
    late.host.channelHeld = {"enableNativeRelativeMouseMode"};
    EXPECT_TRUE(late.input().setRelativeMouseMode(true));
    late.run();
    // The switch-off comes while the host has not answered yet. The grant that arrives afterwards
    // must not bring the mode on, and the lock it gives has to be handed back, or the pointer
    // would stay locked with the mode off. The peer gets the off marker even though it never got
    // one for on.
    EXPECT_TRUE(late.input().setRelativeMouseMode(false));
    ASSERT_EQ(late.host.releaseHeld("enableNativeRelativeMouseMode", host::Json(true)), 1);
    late.run();
    EXPECT_FALSE(late.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(late.hostCalls(),
              (Strings{"host: enableNativeRelativeMouseMode", "host: disableNativeRelativeMouseMode"}));
    EXPECT_EQ(late.sent(), Strings{kMarkerOff});
}

TEST(RelativeMouse, ARefusedOrFailedHostLockLeavesTheModeOffQuietly)
{
    LogCapture logs;
    Rel f;
    // The host says no here and fails with an error further down. In both cases the request itself
    // is accepted and the flag stays off. Since no grant came, the peer gets no marker, and unlike
    // an unsupported peer this shows no toast.
    f.host.channelAnswers["enableNativeRelativeMouseMode"] = false;
    EXPECT_TRUE(f.input().setRelativeMouseMode(true));
    f.run();
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
    f.host.channelFailures["enableNativeRelativeMouseMode"] = "no pointer";
    f.input().setRelativeMouseMode(true);
    f.run();
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(logs.countPrefix("[RelMouse] Failed to enable native relative mouse mode: no pointer"), 1u);
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(f.toasts(), 0);

    // A second session of the window while the first holds the lock.
    Rel g;
    g.switchOn();
    auto other = FFI::create(*g.instance);
    // The second session gets an image size and a supported peer, so it passes the earlier checks
    // and can only be stopped by the lock that the first session holds.
    other->inputModel.relativeMouse.imageSize = QSizeF(100, 100);
    other->ffiModel.pi().platform = "Mac OS";
    other->ffiModel.pi().version = "1.4.6";
    EXPECT_TRUE(other->inputModel.setRelativeMouseMode(true));
    g.run();
    EXPECT_FALSE(other->inputModel.relativeMouseModeEnabled.get());
    EXPECT_EQ(logs.countPrefix("[RelMouse] Another model already has native relative mouse mode active"), 1u);
    // switchOn cleared the host's log, so an empty one shows that the second request never reached
    // the host and that the first session's lock was not released.
    EXPECT_TRUE(g.hostCalls().empty());
}

TEST(RelativeMouse, SuperGSwitchesOffAndOnlyItsKeyUpReachesThePeer)
{
    Rel f;
    f.switchOn();
    constexpr std::uint32_t kUsageG = 0x0A;
    f.input().handleKeyEvent(key(KeyEventKind::down, 0xE3, Qt::Key_Meta, ModifierKey::metaLeft));
    // Drops what the Super press itself sent, so the checks below see only the effect of G.
    f.core.clearCalls();
    EXPECT_TRUE(f.input().handleKeyEvent(key(KeyEventKind::down, kUsageG, Qt::Key_G)));
    f.run();
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(f.sent(), Strings{R"({"relative_mouse_mode":"0","command":"true"})"}) << "with the held modifier";
    EXPECT_TRUE(f.callsOf("sessionHandleUiKeyEvent").empty()) << "the key-down is the short-cut's";
    EXPECT_EQ(f.hostCalls(), Strings{"host: disableNativeRelativeMouseMode"});
    f.input().handleKeyEvent(key(KeyEventKind::up, kUsageG, Qt::Key_G));
    EXPECT_EQ(f.callsOf("sessionHandleUiKeyEvent").size(), 1u) << "the key-up passes";
}

TEST(RelativeMouse, HostDeltasAreForwardedAtOnceAndBadOnesIgnored)
{
    LogCapture logs;
    Rel f;
    f.switchOn();
    auto& incoming = f.hostIncoming();
    ASSERT_TRUE(incoming);
    incoming("onMouseDelta", host::Json{{"dx", 5}, {"dy", -3}});
    // Four malformed reports follow: a fractional dx, a dx given as text, a missing dy, and an
    // array in place of an object. Each is dropped whole; the usable dy of 2 or 3 is not sent on
    // its own, so only the first report yields a message.
    incoming("onMouseDelta", host::Json{{"dx", 1.5}, {"dy", 2}});
    incoming("onMouseDelta", host::Json{{"dx", "5"}, {"dy", 3}});
    incoming("onMouseDelta", host::Json{{"dx", 4}});
    incoming("onMouseDelta", host::Json::array({1, 2}));
    f.run();
    EXPECT_EQ(f.sent(), Strings{R"({"type":"move_relative","x":"5","y":"-3"})"});

    f.core.fail("sessionSendMouse", "gone");
    incoming("onMouseDelta", host::Json{{"dx", 1}, {"dy", 1}});
    f.run();
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get()) << "a failed send switches the mode off";
    EXPECT_GE(logs.countPrefix("[RelMouse] Error sending mouse message: "), 1u);
    // Sending works again from here on, so the empty list at the end comes from the mode being off
    // and not from a failing core.
    f.core.clearScript("sessionSendMouse");
    f.core.clearCalls();
    incoming("onMouseDelta", host::Json{{"dx", 1}, {"dy", 1}});
    f.run();
    EXPECT_TRUE(f.sent().empty()) << "no holder: nothing is sent";
}

TEST(RelativeMouse, ALateFailedReplySwitchesOffUnlessItsSessionIsGone)
{
    LogCapture logs;
    const std::string symbol(standin_core::symbolOf("sessionSendMouse"));
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the session gone" : "the session on");
        Rel f;
        f.switchOn();
        // Manual replies begin after switchOn, so the on marker's reply is not among the held ones
        // and exactly one port, that of the delta, is expected.
        standin_core::setReplyMode(symbol, standin_core::ReplyMode::Manual);
        f.hostIncoming()("onMouseDelta", host::Json{{"dx", 2}, {"dy", 1}});
        f.run();
        const auto held = standin_core::heldPorts(symbol);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_TRUE(f.input().relativeMouseModeEnabled.get()) << "no reply yet";
        if (gone) {
            // Destroys the session's root while its message is still unanswered, so the error
            // posted below arrives for a model that no longer exists.
            f.root.reset();
        }
        // One log capture spans both rounds, so only the difference counts: the first round leaves
        // one line, and the second must add none to it.
        const std::size_t before = logs.countPrefix("[RelMouse] Error sending mouse message: ");
        EXPECT_TRUE(standin_core::postError(held[0], "ERROR", "gone"));
        f.run();
        const std::size_t logged = logs.countPrefix("[RelMouse] Error sending mouse message: ") - before;
        if (gone) {
            EXPECT_EQ(logged, 0u) << "the reply found its model gone";
        } else {
            EXPECT_EQ(logged, 1u);
            EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
        }
    }
}

TEST(RelativeMouse, LocalMotionIsCollectedCutAndFlushedOncePer16Ms)
{
    Rel f;
    f.switchOnLocally();
    auto& rel = f.rel();
    // The first move engages the lock: the pointer is moved back and the move only re-bases.
    EXPECT_TRUE(rel.handleRelativeMouseMove(QPointF(500, 250)));
    // With the fixture's numbers, x is 100 + 0 + 500 = 600 and y is 50 + 60 + 250 = 360.
    EXPECT_EQ(f.callsOf("mainSetCursorPosition"), Strings{"mainSetCursorPosition(600, 360)"})
        << "frame left + region left + half the image; frame top + title bar + half the image";
    std::vector<std::size_t> counts;
    // Measured from 500, the moves add up to 0.4, 0.8 and 1.2. Nothing is sent while the whole
    // part is 0; the third flush sends 1 and keeps 0.2.
    for (double x : {500.4, 500.8, 501.2}) {
        rel.handleRelativeMouseMove(QPointF(x, 250));
        f.advance(16);
        counts.push_back(f.sent().size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1}));
    EXPECT_EQ(f.sent(), Strings{R"({"type":"move_relative","x":"1","y":"0"})"});

    f.core.clearCalls();
    // This jump is 25000 wide and joins the 0.2 left from before. One message carries at most
    // 10000, so 15000.2 remain.
    rel.handleRelativeMouseMove(QPointF(25501.2, 250));
    f.advance(16);
    EXPECT_EQ(f.sent(), Strings{R"({"type":"move_relative","x":"10000","y":"0"})"});
    EXPECT_NEAR(rel.accumulator.x, 15000.2, 1e-6) << "the rest is kept for the next sends";

    // 1000 Hz for 160 ms: at most one message per 16 ms, no motion lost.
    Rel fast;
    fast.switchOnLocally();
    fast.rel().handleRelativeMouseMove(QPointF(400, 250));
    fast.core.clearCalls();
    // Each step is half a pixel, so 160 steps go from 400 to 480, a total of 80. The base is the
    // point of the first move, not the centre: measured from 500 the total would be -20. The path
    // stays clear of the edge band, so no move back disturbs the sum.
    for (int i = 1; i <= 160; ++i) {
        fast.rel().handleRelativeMouseMove(QPointF(400 + i * 0.5, 250));
        fast.advance(1);
    }
    // Flushes what the last interval still holds. With 160 / 16 = 10 full intervals and this one,
    // 11 messages are the upper limit.
    fast.advance(16);
    const Strings moves = fast.sent();
    EXPECT_LE(moves.size(), 11u);
    std::int64_t total = 0;
    for (const auto& m : moves) {
        total += std::stoll(nlohmann::json::parse(m)["x"].get<std::string>());
    }
    EXPECT_EQ(total, 80);
}

TEST(RelativeMouse, TheEdgeBandDecidesTheMoveBack)
{
    // The three results fit a tenth of the shorter side, kept between 20 and 100: 500 gives 50,
    // 150 gives 15 and is raised to 20, 2000 gives 200 and is cut to 100.
    EXPECT_EQ(RelativeMouseModel::edgeBand(QSizeF(1000, 500)), 50);
    EXPECT_EQ(RelativeMouseModel::edgeBand(QSizeF(150, 150)), 20);
    EXPECT_EQ(RelativeMouseModel::edgeBand(QSizeF(3000, 2000)), 100);

    struct Case
    {
        QPointF from;
        QPointF to;
        bool movedBack;
    };
    // The band is 50 px in this view, so x from 50 to 950 and y from 50 to 450 lie inside it. A y
    // of 45 and an x of 960 enter the band, while 949 stays just short of it.
    for (const Case& c : {Case{{500, 250}, {510, 251}, false}, Case{{500, 60}, {500, 45}, true},
                          Case{{940, 250}, {960, 250}, true}, Case{{940, 250}, {949, 250}, false}}) {
        SCOPED_TRACE(std::to_string(c.to.x()) + ", " + std::to_string(c.to.y()));
        Rel f;
        f.switchOnLocally();
        f.rel().handleRelativeMouseMove(c.from);
        // The first move causes a move back of its own by engaging the lock; it must not be
        // counted for the second.
        f.core.clearCalls();
        f.rel().handleRelativeMouseMove(c.to);
        f.advance(16);
        EXPECT_EQ(f.callsOf("mainSetCursorPosition").size(), c.movedBack ? 1u : 0u);
        EXPECT_EQ(f.rel().skipNextMove, c.movedBack);
    }
}

TEST(RelativeMouse, ThreeFailedMoveBacks100MsApartSwitchTheModeOff)
{
    Rel f;
    f.core.answer("mainSetCursorPosition", false);
    f.switchOnLocally();
    // The first attempt is made at once, the second after 100 ms and the third after 200 ms. Only
    // the third failure ends the mode, with the off marker and a toast.
    f.rel().handleRelativeMouseMove(QPointF(500, 250));
    EXPECT_EQ(f.callsOf("mainSetCursorPosition").size(), 1u);
    f.advance(99);
    EXPECT_EQ(f.callsOf("mainSetCursorPosition").size(), 1u);
    f.advance(1);
    EXPECT_EQ(f.callsOf("mainSetCursorPosition").size(), 2u);
    EXPECT_TRUE(f.input().relativeMouseModeEnabled.get());
    f.advance(100);
    EXPECT_EQ(f.callsOf("mainSetCursorPosition").size(), 3u);
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(f.sent(), Strings{kMarkerOff});
    EXPECT_EQ(f.toasts(), 1);
    // Ten more intervals pass without another attempt, so switching off also ended the retries.
    f.advance(1000);
    EXPECT_EQ(f.callsOf("mainSetCursorPosition").size(), 3u);
}

TEST(RelativeMouse, InTheMainWindowTheFirstPressSwitchesOff)
{
    Rel f;
    // Replaces the fixture's window id 2 with that of the main window. The host still grants the
    // mode there; only the press below ends it, and the press itself is not sent.
    stateGlobal(*f.instance).windowId = -1;
    f.switchOn();
    // The host holds the lock, yet a press needs a centre, which the main window has none of.
    f.input().onPointDownImage({PointerKind::mouse, 1, QPointF(300, 200), QPointF(300, 200)});
    f.run();
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(f.sent(), Strings{kMarkerOff});
}

TEST(RelativeMouse, ButtonsGoByNameWhileOn)
{
    Rel f;
    f.switchOn();
    f.input().onPointDownImage({PointerKind::mouse, 2, QPointF(300, 200), QPointF(300, 200)});
    // The release arrives with no buttons set, yet the peer is told "right", so the name has to
    // come from the remembered press. Neither message carries the position (300, 200).
    f.input().onPointUpImage({PointerKind::mouse, 0, QPointF(300, 200), QPointF(300, 200)});
    f.run();
    EXPECT_EQ(f.sent(), (Strings{R"({"type":"down","buttons":"right"})", R"({"type":"up","buttons":"right"})"}));
    EXPECT_TRUE(f.input().pointerInside);
}

TEST(RelativeMouse, ExitWithKeyReleaseSendsTheEightKeyUpsThenSwitchesOff)
{
    Rel f;
    f.input().exitRelativeMouseModeWithKeyRelease();
    EXPECT_TRUE(f.callsOf("sessionInputKey").empty()) << "only while on";
    f.switchOn();
    // Two modifiers are marked as held, so that the key-ups can be seen to carry no modifier and
    // the flags to be cleared afterwards.
    f.input().ctrl = true;
    f.input().command = true;
    f.input().exitRelativeMouseModeWithKeyRelease();
    f.run();
    Strings want;
    for (const char* name : {"Control_L", "Control_R", "Alt_L", "Alt_R", "Shift_L", "Shift_R", "Meta_L", "Meta_R"}) {
        want.push_back("sessionInputKey(" + f.session() + ", " + name + ", false, false, false, false, false, false)");
    }
    EXPECT_EQ(f.callsOf("sessionInputKey"), want);
    EXPECT_FALSE(f.input().ctrl || f.input().command);
    EXPECT_FALSE(f.input().relativeMouseModeEnabled.get());
    EXPECT_EQ(f.sent(), Strings{kMarkerOff});
}

TEST(RelativeMouse, DisposingTwiceSendsOneMarkerAndOneReleaseAndDropsTheMirror)
{
    Rel f;
    int released = 0;
    f.input().onPointerLockReleased = [&released] { ++released; };
    f.switchOn();
    auto& mirror = stateGlobal(*f.instance).relativeMouseModeState;
    EXPECT_EQ(mirror.value(Rel::kPeer), std::optional<bool>(true));
    f.input().disposeRelativeMouseMode();
    // The second call must find nothing left to do: one marker, one release to the host and one
    // callback are expected for both calls together.
    f.input().disposeRelativeMouseMode();
    f.run();
    EXPECT_EQ(f.sent(), Strings{kMarkerOff});
    EXPECT_EQ(f.hostCalls(), Strings{"host: disableNativeRelativeMouseMode"});
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(mirror.contains(Rel::kPeer));
    // Changing the flag after disposal would put the peer's entry back if the mirror were still
    // following it.
    f.input().relativeMouseModeEnabled.set(true);
    EXPECT_FALSE(mirror.contains(Rel::kPeer)) << "the mirror stopped";
}

} // namespace
} // namespace ui
