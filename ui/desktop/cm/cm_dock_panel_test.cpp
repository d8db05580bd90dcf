/*
 * Plays the controlled panel's hiding, docking and revealing on a clock the tests advance by hand.
 * A test first stores a pointer answer or calls onEnter and onExit, then advances the time; the
 * panel polls getHostPointer and the test reads docked, appear, bar and handle. The bar's actions
 * are called straight from its spec and judged by the calls that reach the core. The fades are
 * judged by the setOpacity lines in the host log. The pointer answer has to be in place before the
 * time is advanced, since the polls happen during the advance.
 */
#include "cm_card.h"
#include "controlled_panel.h"
#include "host_mic.h"

#include "testing/window_fixture.h"

#include <cm_window_state.h>
#include <edge_handle.h>
#include <host_dock_bar.h>
#include <scripted_file_picker.h>
#include <startup.h>

#include <gtest/gtest.h>

namespace ui::cm {
namespace {

using Json = nlohmann::ordered_json;

struct Dock : testing::WindowFixture
{
    // One client with connection 1 and a far pointer, so a test that only lets time pass ends up
    // docked.
    explicit Dock(Json changes = Json::object())
    {
        add(1, "111", std::move(changes));
        far();
    }
    // Looks up the shown panel at each call, so the tests see the one the window shows at that
    // moment.
    ControlledPanel& panel()
    {
        auto* shown = shownCard<ControlledPanel>();
        EXPECT_TRUE(shown);
        return *shown;
    }
    // The offsets are measured from the window's centre, with negative dy above it; top says that
    // the pointer is at the screen's top edge.
    void pointer(double dx, double dy, bool top = false)
    {
        host.channelAnswers["getHostPointer"] = Json{{"dx", dx}, {"dy", dy}, {"top", top}};
    }
    void far() { pointer(2000, 900); }
    // Removes the answer altogether, which the panel has to treat like a far pointer.
    void noPointer() { host.channelAnswers.erase("getHostPointer"); }
    // Before a card has reported, this gives a default QSize, for which isEmpty() is true.
    QSize cardSize() { return cmCardFit(*instance).lastCardSize.value_or(QSize()); }
    // Far from the start on: armed at 5 s, it hides at once and docks 200 ms later.
    void dock()
    {
        far();
        // The 600 ms cover the 200 ms fade and leave 400 ms to spare.
        advance(ControlledPanel::kArmMs + 600);
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(panel().docked());
    }
};

TEST(CmDockPanel, NeverHidesWithinTheFirst5s)
{
    // One millisecond short of the 5 s. The pointer has been far since the constructor, so only
    // the arming time keeps the panel shown.
    Dock f;
    f.advance(4999);
    EXPECT_FALSE(f.panel().armed());
    EXPECT_FALSE(f.panel().docked());
    EXPECT_DOUBLE_EQ(f.panel().appear(), 1);
    EXPECT_EQ(f.count("host: getHostPointer"), 0u) << "no polling before it is armed";
}

TEST(CmDockPanel, AFarPointerHidesDocksAndDropsTheLabelForGood)
{
    Dock f;
    ASSERT_TRUE(f.panel().bar());
    EXPECT_TRUE(f.panel().bar()->spec().statusShown);
    f.dock();
    // Bar and handle replace each other: docked means a handle and no bar.
    EXPECT_FALSE(f.panel().bar());
    ASSERT_TRUE(f.panel().handle());
    EXPECT_FALSE(f.panel().labelShown());

    // Resting near the centre for 1 s reveals it, without the label.
    f.pointer(10, 10);
    // After 900 ms the rest of 1 s is not complete; the next 300 ms bring it to 1200 ms, which
    // also leaves room for the poll that notices it.
    f.advance(900);
    EXPECT_TRUE(f.panel().docked());
    f.advance(300);
    EXPECT_FALSE(f.panel().docked());
    ASSERT_TRUE(f.panel().bar());
    EXPECT_FALSE(f.panel().bar()->spec().statusShown);
    // At the top edge above the window it comes back at once.
    f.far();
    f.advance(2000);
    ASSERT_TRUE(f.panel().docked());
    // With top set, 100 ms are enough although the pointer is 300 above the centre: this way back
    // needs no rest of 1 s.
    f.pointer(50, -300, true);
    f.advance(100);
    EXPECT_FALSE(f.panel().docked());
}

TEST(CmDockPanel, AFarPointerHidesOnlyAfter1s)
{
    Dock f;
    f.panel().onEnter(); // the arming moment is not idle
    f.advance(ControlledPanel::kArmMs);
    f.panel().onExit();
    // 950 ms is just under the idle second that starts at onExit. The further 500 ms make 1450 ms,
    // enough for the second, a poll and the 200 ms fade.
    f.advance(950);
    EXPECT_FALSE(f.panel().docked());
    EXPECT_DOUBLE_EQ(f.panel().appear(), 1);
    f.advance(500);
    EXPECT_TRUE(f.panel().docked());
}

TEST(CmDockPanel, NearAndInsideKeepItShown)
{
    {
        SCOPED_TRACE("near: half the card plus 64");
        Dock f;
        const QSize size = f.cardSize();
        ASSERT_FALSE(size.isEmpty());
        // Both axes sit exactly on the limit, which still counts as near. For a card of 300 x 60
        // that would be 150 + 64 = 214 across and 30 + 64 = 94 up.
        f.pointer(size.width() / 2.0 + 64, -(size.height() / 2.0 + 64));
        f.advance(10000);
        EXPECT_FALSE(f.panel().docked());
        EXPECT_DOUBLE_EQ(f.panel().appear(), 1);
        // One axis past the limit is enough: dy is 0 here and the pointer is far all the same.
        f.pointer(size.width() / 2.0 + 65, 0);
        f.advance(2000);
        EXPECT_TRUE(f.panel().docked()) << "one pixel further is far";
    }
    SCOPED_TRACE("inside");
    Dock f;
    f.panel().onEnter();
    f.advance(10000);
    EXPECT_FALSE(f.panel().docked());
    EXPECT_DOUBLE_EQ(f.panel().appear(), 1);
    f.noPointer();
    f.panel().onExit();
    f.advance(2000);
    EXPECT_TRUE(f.panel().docked()) << "no answer counts as far";
}

TEST(CmDockPanel, TheChatSidePageNeverDocksAndOpeningItReveals)
{
    {
        Dock f;
        // The key has to match the fixture's client, peer "111" on connection 1.
        f.instance->spawn(f.chat().toggleCMChatPage(MessageKey("111", 1)));
        f.settle();
        ASSERT_TRUE(f.chat().isShowCMSidePage());
        EXPECT_EQ(f.panel().card()->radius(), 28);
        EXPECT_TRUE(f.panel().findChild<QWidget*>("cmDockChat"));
        // The pointer is still far, so without the open page these 10 s would dock the panel.
        f.advance(10000);
        EXPECT_FALSE(f.panel().docked());
    }
    Dock f;
    // The other direction: the panel is docked first, and opening the page has to bring it back
    // without the pointer moving.
    f.dock();
    f.instance->spawn(f.chat().toggleCMChatPage(MessageKey("111", 1)));
    f.settle();
    EXPECT_FALSE(f.panel().docked());
    EXPECT_TRUE(f.panel().bar()->spec().chatOpen);
}

TEST(CmDockPanel, TheBarNamesTheControllersAndEndsEachThroughTheGate)
{
    Dock f;
    f.add(2, "222");
    f.clickTimeBefore(121);
    auto& panel = f.panel();
    EXPECT_EQ(panel.bar()->spec().names, (std::vector<std::string>{"user111", "user222"}));
    panel.bar()->spec().onEndSessions();
    // 119 ms and then 1 ms test both sides of the 120 ms wait; after it, each controller's
    // connection is closed by a call of its own, in the order of the names.
    f.advance(119);
    EXPECT_EQ(f.core.callCount("cmCloseConnection"), 0u) << "the gate waits 120 ms";
    f.advance(1);
    EXPECT_EQ(f.core.callsOf({"cmCloseConnection"}),
              (std::vector<std::string>{"cmCloseConnection(1)", "cmCloseConnection(2)"}));

    // A panel whose client is not counted (not authorised yet) names its own client.
    testing::WindowFixture g;
    g.add(3, "333", {{"authorized", false}, {"name", "Laptop <b>"}});
    // Built directly instead of being taken from the window. The "<b>" in the name has to arrive
    // unchanged, as text.
    ControlledPanel own(*g.instance, g.server(), 3);
    EXPECT_EQ(own.bar()->spec().names, std::vector<std::string>{"Laptop <b>"});
}

TEST(CmDockPanel, SendFilesNeedsTheFilePermissionAndOffersThePickedFiles)
{
    {
        Dock f(Json{{"file", false}});
        // Without the permission the callback itself is empty, and callers have to test it before
        // calling.
        EXPECT_FALSE(f.panel().bar()->spec().onSendFiles);
    }
    Dock f;
    auto picker = std::make_shared<testing::ScriptedFilePicker>();
    f.instance->registry().put<FilePicker>("", picker, true);
    // The scripted answers are used up in order: first a pick with an empty path in it, which must
    // not reach the core, then a cancelled pick.
    picker->script(QStringList{"/tmp/a.txt", "", "/tmp/b"});
    picker->script(std::nullopt);
    ASSERT_TRUE(f.panel().bar()->spec().onSendFiles);
    f.panel().bar()->spec().onSendFiles();
    f.settle();
    ASSERT_EQ(picker->calls.size(), 1u);
    EXPECT_EQ(picker->calls[0].kind, "files");
    EXPECT_EQ(f.core.callsOf({"cmOfferFiles"}), std::vector<std::string>{"cmOfferFiles(1, [/tmp/a.txt, /tmp/b])"});
    f.panel().bar()->spec().onSendFiles();
    f.settle();
    EXPECT_EQ(f.core.callCount("cmOfferFiles"), 1u) << "a cancelled pick offers nothing";
}

TEST(CmDockPanel, TheMicrophoneFollowsTheCore)
{
    struct Case
    {
        const char* what;
        int permission; // the host's canRecordAudio answer
        bool fails;
        bool on;
        std::size_t setCalls;
    };
    // Authorised makes one core call and turns the flag on; denied stops before the core, so 0
    // calls; a failing call is counted but the flag stays off.
    for (const Case c : {Case{"authorised", 1, false, true, 1}, Case{"denied changes nothing", -1, false, false, 0},
                         Case{"a failing core call keeps the flag", 1, true, false, 1}}) {
        SCOPED_TRACE(c.what);
        Dock f;
        installCmShell(*f.instance);
        f.host.channelAnswers["canRecordAudio"] = c.permission;
        if (c.fails) {
            f.core.fail("cmSetHostMic", "no input device");
        }
        f.panel().bar()->spec().onToggleMic();
        f.settle();
        EXPECT_EQ(hostMicOn(*f.instance).get(), c.on);
        EXPECT_EQ(f.core.callCount("cmSetHostMic"), c.setCalls);
        EXPECT_EQ(f.panel().bar()->spec().micOn, c.on);
    }
    {
        SCOPED_TRACE("held: the flag waits for the core");
        Dock f;
        installCmShell(*f.instance);
        f.host.channelAnswers["canRecordAudio"] = 1;
        // The call is made but gets no answer, which shows that the flag is set after the core's
        // answer and not when the button is pressed.
        f.core.never("cmSetHostMic");
        f.panel().bar()->spec().onToggleMic();
        f.settle();
        EXPECT_EQ(f.core.callCount("cmSetHostMic"), 1u);
        EXPECT_FALSE(hostMicOn(*f.instance).get());
    }
    SCOPED_TRACE("off never asks");
    Dock f;
    installCmShell(*f.instance);
    // Starts from on, so the toggle goes to off; this path has to reach the core with false and
    // without a permission request.
    hostMicOn(*f.instance).set(true);
    f.host.log.clear();
    f.panel().bar()->spec().onToggleMic();
    f.settle();
    EXPECT_TRUE(f.host.logOf("host: canRecordAudio").empty());
    EXPECT_EQ(f.core.callsOf({"cmSetHostMic"}), std::vector<std::string>{"cmSetHostMic(false)"});
    EXPECT_FALSE(hostMicOn(*f.instance).get());
}

TEST(CmDockPanel, APendingPointerAnswerSkipsTheNextPolls)
{
    Dock f;
    // A held call is logged but not answered. In the 1000 ms after arming there would be several
    // polls, yet the log has to show just one.
    f.host.channelHeld.insert("getHostPointer");
    f.panel().onEnter();
    f.advance(ControlledPanel::kArmMs + 1000);
    EXPECT_EQ(f.count("host: getHostPointer"), 1u);
    f.host.channelHeld.clear();
    // The returned 1 is the number of calls that were waiting, so none piled up behind the first.
    EXPECT_EQ(f.host.releaseHeld("getHostPointer"), 1);
    f.advance(300);
    EXPECT_GE(f.count("host: getHostPointer"), 3u) << "polling goes on once it came";
}

TEST(CmDockOpacity, EachFadeSendsAtMost21DistinctStepsAndNoneWhileHidden)
{
    Dock f;
    // The opacity is sent only while the window counts as shown; the last part of the test turns
    // this off.
    cmWindowState(*f.instance).cmWindowShown = true;
    // Returns the opacity lines logged after the first `from` ones. The min keeps the start
    // iterator inside the log.
    const auto opacities = [&f](std::size_t from) {
        std::vector<std::string> lines;
        const auto log = f.host.logOf("main: setOpacity");
        lines.assign(log.begin() + std::ptrdiff_t(std::min(from, log.size())), log.end());
        return lines;
    };
    // Each step has to differ from the one before it, and the last line has to be the fade's end
    // value. At least two lines are required, so a jump straight to the end fails.
    const auto checkFade = [](const std::vector<std::string>& fade, const std::string& last) {
        EXPECT_LE(fade.size(), 21u);
        EXPECT_GE(fade.size(), 2u);
        for (std::size_t i = 1; i < fade.size(); ++i) {
            EXPECT_NE(fade[i], fade[i - 1]);
        }
        ASSERT_FALSE(fade.empty());
        EXPECT_EQ(fade.back(), last);
    };
    // Stops 1 ms before arming to take the count; the next 201 ms are that millisecond plus the
    // 200 ms fade.
    f.advance(ControlledPanel::kArmMs - 1);
    const std::size_t before = f.count("main: setOpacity");
    f.advance(201); // the arming hides at once: 200 ms out
    ASSERT_FALSE(f.panel().handle() == nullptr && !f.panel().docked());
    // Only the fade: the handle's breathing starts with the docking.
    auto fadeOut = opacities(before);
    // Drops what follows the last 0. Had the fade not reached 0, the list would end up empty and
    // checkFade would fail.
    while (!fadeOut.empty() && fadeOut.back() != "main: setOpacity 0") {
        fadeOut.pop_back();
    }
    checkFade(fadeOut, "main: setOpacity 0");

    f.pointer(0, -400, true);
    const std::size_t docked = f.count("main: setOpacity");
    f.advance(100);
    ASSERT_FALSE(f.panel().docked());
    // Counted 100 ms into the reveal, so only the later steps are checked, down to the final 1.
    const std::size_t revealAt = f.count("main: setOpacity");
    // Being inside keeps the panel from hiding again while the fade in runs out.
    f.panel().onEnter();
    f.advance(400);
    checkFade(opacities(revealAt), "main: setOpacity 1");
    EXPECT_GE(revealAt, docked);

    // Hidden window: the fades leave its opacity alone.
    cmWindowState(*f.instance).cmWindowShown = false;
    f.panel().onExit();
    f.far();
    // The 3 s are enough for the idle second and the fade: the panel still docks, but the count
    // may not move.
    const std::size_t hidden = f.count("main: setOpacity");
    f.advance(3000);
    EXPECT_TRUE(f.panel().docked());
    EXPECT_EQ(f.count("main: setOpacity"), hidden);
}

} // namespace
} // namespace ui::cm
