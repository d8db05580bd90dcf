/*
 * Drives the panel synchronisation against a fake panel window and channel, and checks what is
 * sent, which bar becomes current and when the panel is given up. Sync joins the main window's
 * instance to the fake, while FakeOwner plays the claiming bar and records the presses that come
 * back. A typical test claims, calls settle() so that the spawned passes can finish, and then
 * reads the recorded states and channel log. Time limits are reached by advancing the scheduler,
 * not by waiting.
 */
#include "toolbar_panel_window.h"

#include "session_bar_layout.h"
#include "testing/fake_toolbar_panel.h"

#include <app_harness.h>
#include <log_capture.h>
#include <state_global.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::InstanceFixture;
using testing::LogCapture;

// The overlay bar of one tab, recording what the panel's presses do.
struct FakeOwner final : ToolbarPanelOwner
{
    explicit FakeOwner(std::string peer = "123456789", int displays = 1)
        : peer(std::move(peer))
    {
        state.displays = displays;
        state.sound = true;
    }
    std::string peerId() const override { return peer; }
    PanelState panelState() const override
    {
        // Emptied before it runs, so later reads by another pass or a press do not repeat it.
        // syncOnce() holds a strong reference during this call, so a hook may drop the test's own
        // reference without destroying the object under it.
        if (auto hook = std::exchange(onRead, nullptr)) {
            hook();
        }
        return state;
    }
    // Grows with the display count: 260 high for one and 358 for two, which adds two buttons of
    // 40, a gap of 2 and the 16 between groups. Each further display adds 42, so three give 400.
    QSize panelSize() const override { return toolbarPanelSize(state.displays).toSize(); }
    SessionToolbarViewSpec panelView() const override
    {
        SessionToolbarViewSpec spec;
        spec.displays = state.displays;
        // The callbacks capture this, so the spec must not be used after its owner is gone;
        // onPanelCall() holds the owner while it calls them.
        spec.onDisplay = [this](int i) { presses.push_back("display " + std::to_string(i)); };
        spec.onMic = [this] { presses.push_back("mic"); };
        spec.onSound = [this] { presses.push_back("sound"); };
        spec.onChat = [this] { presses.push_back("chat"); };
        spec.onHangUp = [this] { presses.push_back("hangup"); };
        return spec;
    }
    void showMenu(const PanelPlacement& placement) override { menus.push_back(placement); }

    std::string peer;
    PanelState state;
    mutable std::vector<std::string> presses;
    // Runs once, inside the pass that reads the bar's values.
    mutable std::function<void()> onRead;
    std::vector<PanelPlacement> menus;
};

// The main window's instance with a fake panel window.
struct Sync
{
    Sync() { fx.init("main"); }
    ToolbarPanelWindow& panel() { return fake.window(); }
    void press(std::string text) { fake.press(std::move(text)); }
    void settle() { fake.settle(); }
    std::vector<std::string> channel() const { return fx.host.logOf("panel: "); }

    // The order matters: fake is built from fx, and the references below bind to members of fake.
    // The constructor's body, which calls init(), runs after all of them exist.
    InstanceFixture fx;
    testing::FakeToolbarPanel fake{fx};
    bool& reportsReady = fake.reportsReady;
    std::optional<std::string>& stateFailure = fake.stateFailure;
    std::vector<std::string>& states = fake.states;
};

TEST(ToolbarPanelSync, SendsStateOnlyWhenItsTextChangesAndShowOnlyForANewSize)
{
    Sync s;
    auto owner = std::make_shared<FakeOwner>();
    s.panel().claim(owner);
    s.settle();
    EXPECT_EQ(s.panel().current.get(), owner.get());
    EXPECT_TRUE(s.panel().showsTab("123456789"));
    EXPECT_FALSE(s.panel().showsTab("987"));
    EXPECT_EQ(s.fx.host.multi.launched, std::vector<std::string>{R"({"toolbarPanel":true})"});
    EXPECT_EQ(s.fx.host.multi.windows[*s.panel().panelWindowId()].title, "Varno toolbar panel");
    // The same bar with the same values: a pass runs, but neither the state nor the size differs,
    // so nothing is sent.
    s.panel().claim(owner);
    s.settle();
    ASSERT_EQ(s.states.size(), 1u);
    EXPECT_EQ(s.states[0],
              R"({"displays":1,"display":0,"mic":false,"sound":true,"chat":false,"dark":false,"labels":{}})");
    // Changes both the encoded text and the size, so one more state and one more "show" must
    // follow.
    owner->state.displays = 3;
    s.panel().claim(owner);
    s.settle();
    // The whole text can be compared because ordered_json keeps keys as inserted, and the sizes
    // end in ".0" because syncOnce() sends them as doubles.
    EXPECT_EQ(s.channel(), (std::vector<std::string>{R"(panel: prepare {"title":"Varno toolbar panel"})",
                                                     R"(panel: show {"width":56.0,"height":260.0})",
                                                     R"(panel: show {"width":56.0,"height":400.0})"}));
    EXPECT_EQ(s.states.size(), 2u);
    // Released: hidden, and the next claim shows again.
    s.panel().release(owner.get());
    s.settle();
    EXPECT_EQ(s.panel().current.get(), nullptr);
    EXPECT_EQ(s.channel().back(), "panel: hide");
    s.panel().claim(owner);
    s.settle();
    // The size is the one shown before the release, yet it is sent again because hiding forgot it.
    // The window itself is reused, so only one was ever launched.
    EXPECT_EQ(s.channel().back(), R"(panel: show {"width":56.0,"height":400.0})");
    EXPECT_EQ(s.fx.host.multi.launched.size(), 1u);
}

TEST(ToolbarPanelSync, EveryFailureDisablesThePanelForGood)
{
    struct Case
    {
        const char* name;
        std::function<void(Sync&)> script;
        const char* error;
    };
    // In the order in which a pass reaches them: "prepare", the ready report, the state, then
    // "show". Each case gets its own Sync, since a disabled panel does not come back.
    const Case cases[] = {
        {"prepare not true", [](Sync& s) { s.fx.host.channelAnswers["prepare"] = "yes"; },
         "the panel window was not found"},
        {"no ready", [](Sync& s) { s.reportsReady = false; }, "the panel did not report ready"},
        {"state failed", [](Sync& s) { s.stateFailure = "panel gone"; }, "\"state\" failed: panel gone"},
        {"show failed", [](Sync& s) { s.fx.host.channelFailures["show"] = "no screen"; }, "\"show\" failed: no screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sync s;
        c.script(s);
        // Must exist before the claim, or the warning could be logged unseen.
        LogCapture logs;
        auto owner = std::make_shared<FakeOwner>();
        s.panel().claim(owner);
        s.settle();
        // Needed for the "no ready" case, which fails only when the 15000 ms are used up; the
        // others fail on an answer.
        s.fx.scheduler->advance(15000);
        s.settle();
        EXPECT_EQ(logs.count(std::string("toolbar panel unavailable: ") + c.error), 1u)
            << ::testing::PrintToString(logs.texts());
        EXPECT_FALSE(s.panel().enabled.get());
        EXPECT_EQ(s.panel().current.get(), nullptr);
        EXPECT_FALSE(s.panel().placement());
        // Later claims do nothing.
        const auto before = s.fx.host.log.size();
        s.panel().claim(owner);
        s.settle();
        EXPECT_EQ(s.fx.host.log.size(), before);
    }
}

TEST(ToolbarPanelSync, ReadyJustBeforeTheLimitIsInTime)
{
    Sync s;
    s.reportsReady = false;
    auto owner = std::make_shared<FakeOwner>();
    s.panel().claim(owner);
    s.settle();
    // 1000 ms short of the limit, so the pass is still waiting and no bar is current.
    s.fx.scheduler->advance(14000);
    EXPECT_EQ(s.panel().current.get(), nullptr);
    // Accepted although no bar is current: "ready" settles the waiting pass instead of going to a
    // bar.
    s.press(R"({"action":"ready"})");
    s.settle();
    EXPECT_TRUE(s.panel().enabled.get());
    EXPECT_EQ(s.panel().current.get(), owner.get());
}

TEST(ToolbarPanelSync, FailedHideDisables)
{
    Sync s;
    auto owner = std::make_shared<FakeOwner>();
    s.panel().claim(owner);
    s.settle();
    // Set only after the panel was shown. Without an earlier "show" the release would send no
    // "hide" and could not fail.
    s.fx.host.channelFailures["hide"] = "gone";
    LogCapture logs;
    s.panel().release(owner.get());
    s.settle();
    EXPECT_EQ(logs.count("toolbar panel unavailable: \"hide\" failed: gone"), 1u);
    EXPECT_FALSE(s.panel().enabled.get());
}

TEST(ToolbarPanelSync, PlacedMovesTheMenuOnlyWhileShown)
{
    Sync s;
    auto owner = std::make_shared<FakeOwner>();
    s.panel().claim(owner);
    s.settle();
    // The handler is installed when the panel window is made, so it can be fetched only after a
    // first claim has settled.
    auto& incoming = dynamic_cast<testing::FakeChannel&>(s.fx.instance->toolbarPanelChannel()).incoming;
    ASSERT_TRUE(incoming);
    incoming("placed", Json{{"side", "left"}, {"top", 240.5}});
    EXPECT_EQ(s.panel().placement(), (PanelPlacement{true, 240.5}));
    s.press(R"({"action":"menu"})");
    s.settle();
    EXPECT_EQ(owner->menus, std::vector<PanelPlacement>{(PanelPlacement{true, 240.5})});
    // Not a placement: the panel counts as not placed, and "menu" does nothing.
    incoming("placed", Json{{"side", "left"}, {"top", "high"}});
    EXPECT_EQ(s.panel().current.get(), nullptr);
    s.press(R"({"action":"menu"})");
    s.settle();
    EXPECT_EQ(owner->menus.size(), 1u);
    s.panel().release(owner.get());
    s.settle();
    // Well formed, but the hide cleared the remembered size, so onChannel() drops it and no
    // placement returns.
    incoming("placed", Json{{"side", "right"}, {"top", 10}});
    EXPECT_FALSE(s.panel().placement());
    EXPECT_EQ(s.panel().current.get(), nullptr);
}

TEST(ToolbarPanelSync, ClaimsDuringAPassCauseOneMorePass)
{
    Sync s;
    auto first = std::make_shared<FakeOwner>("111");
    auto second = std::make_shared<FakeOwner>("222", 2);
    // The owner changes while the pass sends the first bar's values.
    first->onRead = [&] {
        s.panel().claim(second);
        // The second bar owns the panel by now, so this late release changes nothing.
        s.panel().release(first.get());
    };
    s.panel().claim(first);
    s.settle();
    EXPECT_EQ(s.panel().current.get(), second.get());
    // The first bar's state still goes out, because the owner is compared only after that await.
    // That makes two states but a single "show".
    ASSERT_EQ(s.states.size(), 2u);
    EXPECT_NE(s.states[1].find(R"("displays":2)"), std::string::npos);
    // The first bar was never shown: the pass stopped after the await and the next showed the second.
    EXPECT_EQ(s.fx.host.logOf("panel: show"), std::vector<std::string>{R"(panel: show {"width":56.0,"height":358.0})"});
    // A bar that goes away during a pass is not shown, and the panel hides.
    auto gone = std::make_shared<FakeOwner>("333", 3);
    // Drops the only lasting reference while the pass still holds one, so the bar dies when the
    // pass lets go before sending the state. The check after the await finds it expired, and the
    // next pass hides the panel left showing from the second bar.
    gone->onRead = [&] { gone.reset(); };
    s.panel().claim(gone);
    s.settle();
    EXPECT_EQ(s.panel().current.get(), nullptr);
    EXPECT_EQ(s.channel().back(), "panel: hide");
}

TEST(ToolbarPanelSync, MenuTopBelowTheDisplayGroup)
{
    EXPECT_EQ(panelMenuTop({false, 100}, 1), 112);
    EXPECT_EQ(panelMenuTop({false, 100}, 3), 100 + 120 + 4 + 16 + 12);
    // The height is what remains below the menu's top: 720 - 112 = 608, and 720 - 252 = 468 with
    // three displays.
    EXPECT_EQ(panelMenuRect({false, 100}, 1, {1280, 720}), QRect(1280, 112, 0, 608));
    EXPECT_EQ(panelMenuRect({true, 100}, 3, {1280, 720}), QRect(0, 252, 1280, 468));
}

TEST(ToolbarPanelSync, PressesReachTheCurrentBar)
{
    Sync s;
    auto owner = std::make_shared<FakeOwner>("123", 3);
    // No current bar: presses are ignored.
    s.press(R"({"action":"mic"})");
    s.settle();
    s.panel().claim(owner);
    s.settle();
    // With three displays 2 is the last index, so 3 and -1 fall to the range check. The fraction,
    // the quoted number, the unknown action and the texts that are no action object must leave no
    // trace either.
    for (const char* text : {R"({"action":"display","value":2})", R"({"action":"display","value":3})",
                             R"({"action":"display","value":-1})", R"({"action":"display","value":1.5})",
                             R"({"action":"display","value":"1"})", R"({"action":"mic"})", R"({"action":"sound"})",
                             R"({"action":"chat"})", R"({"action":"hangup"})", R"({"action":"pin"})", "[]", "x"}) {
        s.press(text);
    }
    s.settle();
    // A single "mic" also proves that the press made before the claim was dropped, not kept for
    // later.
    EXPECT_EQ(owner->presses, (std::vector<std::string>{"display 2", "mic", "sound", "chat", "hangup"}));
}

TEST(ToolbarPanelSync, SubWindowNeverClaims)
{
    Sync s;
    // Set before the object is made, because the constructor reads the id once. The key "sub"
    // gives an object apart from the one that Sync uses.
    stateGlobal(*s.fx.instance).windowId = 1;
    auto& panel = s.fx.instance->registry().permanent<ToolbarPanelWindow>(
        "sub", [&] { return std::make_shared<ToolbarPanelWindow>(*s.fx.instance); });
    EXPECT_FALSE(panel.enabled.get());
    panel.claim(std::make_shared<FakeOwner>());
    s.settle();
    EXPECT_TRUE(s.fx.host.multi.launched.empty());
    EXPECT_TRUE(s.channel().empty());
}

} // namespace
} // namespace ui
