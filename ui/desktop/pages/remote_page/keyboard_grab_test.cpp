/*
 * Drives the keyboard grab through tables of named events and checks which calls each event
 * causes. World stands in for the page: its hooks read and write plain flags, log the calls, and
 * hold frame and posted steps until an event runs them. A scenario is a list of steps played in
 * order on one World, so each row depends on the state left by the rows before it. Two further
 * tests cover deferred steps that outlive the grab and the token counter alone.
 */
#include "keyboard_grab.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// The page around the grab: window and tab flags, the key region's focus (delivered at once, as
// Qt does), frames and posted tasks run when the table says so.
struct World
{
    // The hooks capture this, so a World must stay where it was built. The grab is created last,
    // once the hooks are complete, and starts in the resumed state.
    World()
    {
        KeyboardGrabHooks hooks;
        hooks.enterOrLeave = [this](bool enter) { calls.push_back(enter ? "enter" : "leave"); };
        hooks.requestFocus = [this] { setFocus(true); };
        hooks.dropFocus = [this] { setFocus(false); };
        hooks.hasFocus = [this] { return focus; };
        hooks.afterFrame = [this](std::function<void()> step) { frames.push_back(std::move(step)); };
        hooks.post = [this](std::function<void()> step) { posted.push_back(std::move(step)); };
        hooks.windowFocused = [this] { return windowFocused; };
        hooks.setWindowFocused = [this](bool value) { windowFocused = value; };
        hooks.fullscreen = [this] { return fullscreen; };
        hooks.setFullscreen = [this](bool value) { fullscreen = value; };
        hooks.refreshInputSource = [this] { return source; };
        hooks.relativeMouseMode = [this] { return relative; };
        hooks.onWindowFocus = [this] { calls.push_back("relativeFocus"); };
        hooks.onWindowBlur = [this] { calls.push_back("relativeBlur"); };
        hooks.middleBlocked = [this] { return blocked; };
        hooks.isSelectedTab = [this] { return selected; };
        grab = std::make_unique<KeyboardGrab>(std::move(hooks), AppLifecycleState::resumed);
    }
    void setFocus(bool value)
    {
        // Only a real change is reported, and the flag is set first because focusChanged asks
        // hasFocus. The report runs inside the grab's own requestFocus or dropFocus call. A first
        // pointer enter therefore logs a single "enter": the outer sync finds no focus and sends
        // nothing, and the nested one sends it.
        if (focus != value) {
            focus = value;
            grab->focusChanged();
        }
    }
    static void run(std::vector<std::function<void()>>& steps)
    {
        // The steps are moved out before they run, so a step queued by one of them waits for the
        // next run and cannot disturb the loop.
        auto now = std::move(steps);
        steps.clear();
        for (auto& step : now) {
            step();
        }
    }

    bool windowFocused = true;
    bool fullscreen = false;
    bool relative = false;
    bool blocked = false;
    bool selected = true;
    bool focus = false;
    // Any value other than kUiInputSource makes a click on the image send its enter again, which
    // is what scenarios get unless they change the source.
    std::string source = "Input source 1";
    std::vector<std::string> calls;
    std::vector<std::function<void()>> frames;
    std::vector<std::function<void()>> posted;
    std::unique_ptr<KeyboardGrab> grab;
};

// The keys are the event names used in the steps. Some events only change a flag without telling
// the grab, such as "dialog closes" and "relative mode", so their rows expect no calls.
const std::map<std::string, std::function<void(World&)>> kEvents = {
    {"pointer enter", [](World& w) { w.grab->pointerEnterImage(); }},
    {"pointer leave", [](World& w) { w.grab->pointerLeaveImage(); }},
    {"click image", [](World& w) { w.grab->pointerDownOnImage(); }},
    {"window focus", [](World& w) { w.grab->windowFocus(); }},
    {"window blur", [](World& w) { w.grab->windowBlur(); }},
    {"minimise", [](World& w) { w.grab->windowMinimize(); }},
    {"full screen on", [](World& w) { w.grab->enterFullScreen(); }},
    {"full screen off", [](World& w) { w.grab->leaveFullScreen(); }},
    {"frame", [](World& w) { World::run(w.frames); }},
    {"posted", [](World& w) { World::run(w.posted); }},
    {"focus elsewhere", [](World& w) { w.setFocus(false); }},
    {"dialog opens",
     [](World& w) {
         // Blocked before the focus goes, as with a real dialog. The lost focus sends the leave,
         // and the flag then keeps a pointer enter from taking the grab back.
         w.blocked = true;
         w.setFocus(false);
     }},
    {"dialog closes", [](World& w) { w.blocked = false; }},
    {"other tab",
     [](World& w) {
         // The flag must change first, because tabStateChanged reads the selection through
         // isSelectedTab.
         w.selected = false;
         w.grab->tabStateChanged();
     }},
    {"this tab",
     [](World& w) {
         w.selected = true;
         w.grab->tabStateChanged();
     }},
    {"resumed", [](World& w) { w.grab->lifecycleChanged(AppLifecycleState::resumed); }},
    {"inactive", [](World& w) { w.grab->lifecycleChanged(AppLifecycleState::inactive); }},
    {"hidden", [](World& w) { w.grab->lifecycleChanged(AppLifecycleState::hidden); }},
    {"paused", [](World& w) { w.grab->lifecycleChanged(AppLifecycleState::paused); }},
    {"detached", [](World& w) { w.grab->lifecycleChanged(AppLifecycleState::detached); }},
    {"ui input source", [](World& w) { w.source = KeyboardGrab::kUiInputSource; }},
    {"relative mode", [](World& w) { w.relative = true; }},
    {"release", [](World& w) { w.grab->releaseRemoteInput(); }},
};

// The pending field has three meanings: left out, the token is not checked; an empty inner
// optional expects no pending token; a number expects exactly that token.
struct Step
{
    const char* event;
    // The enterOrLeave calls (and relative-mode steps) it makes, joined by ",".
    const char* calls;
    // The recovery token still pending after it, when the row says.
    std::optional<std::optional<int>> pending = std::nullopt;
};

struct Scenario
{
    const char* name;
    std::vector<Step> steps;
};

// Joins the calls from index from onwards. With the log enter, leave, relativeBlur and from = 1 it
// gives "leave,relativeBlur"; with nothing new it gives an empty text.
std::string joined(const std::vector<std::string>& calls, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < calls.size(); ++i) {
        text += (text.empty() ? "" : ",") + calls[i];
    }
    return text;
}

// Expected calls are those of one step alone, so an empty text asserts that the event sent
// nothing. Order counts as well: in relative mode a window focus must log relativeFocus before
// enter.
TEST(KeyboardGrab, EventTable)
{
    // In the two-toggle scenario both frame steps run in the one "frame" event. The step with
    // token 1 finds 2 pending and returns, and the step with token 2 consumes it and enters, so
    // only one "enter" is logged. In the hidden scenario the first frame leaves token 1 pending,
    // "inactive" schedules it again, and the second frame enters. In the adopting scenario token 1
    // is spent without a grab because the pointer is not over the image; token 2 comes from a
    // window focus, which may adopt the pointer.
    const Scenario scenarios[] = {
        {"pointer in and out, blur waits for the pointer",
         {{"pointer enter", "enter"},
          {"pointer leave", "leave"},
          {"pointer enter", "enter"},
          {"window blur", "leave"},
          {"window focus", ""},
          {"pointer enter", "enter"},
          {"minimise", "leave"},
          {"window focus", ""},
          {"click image", "enter"}}},
        {"two quick full-screen toggles: only the second token restores",
         {{"pointer enter", "enter"},
          {"focus elsewhere", "leave"},
          {"full screen on", "", std::optional<int>(1)},
          {"full screen off", "", std::optional<int>(2)},
          {"frame", "enter", std::optional<int>()}}},
        {"a blur between the change and the frame restores nothing",
         {{"pointer enter", "enter"},
          {"focus elsewhere", "leave"},
          {"full screen on", "", std::optional<int>(1)},
          {"window blur", "", std::optional<int>()},
          {"frame", ""}}},
        {"a hidden wait resumed by inactive",
         {{"pointer enter", "enter"},
          {"hidden", "leave"},
          {"full screen on", "", std::optional<int>(1)},
          {"frame", "", std::optional<int>(1)},
          {"inactive", "", std::optional<int>(1)},
          {"frame", "enter", std::optional<int>()}}},
        {"paused clears a pending recovery, and queuing while paused clears at once",
         {{"pointer enter", "enter"},
          {"full screen on", "", std::optional<int>(1)},
          {"paused", "leave", std::optional<int>()},
          {"frame", ""},
          {"full screen off", "", std::optional<int>()},
          {"frame", ""},
          {"resumed", "enter"}}},
        {"detached clears as well",
         {{"pointer enter", "enter"},
          {"full screen on", "", std::optional<int>(1)},
          {"detached", "leave", std::optional<int>()},
          {"full screen off", "", std::optional<int>()},
          {"frame", ""}}},
        {"full screen focus adopts the pointer",
         {{"full screen on", "", std::optional<int>(1)},
          {"frame", "", std::optional<int>()},
          {"window blur", ""},
          {"window focus", "", std::optional<int>(2)},
          {"frame", "enter", std::optional<int>()}}},
        {"tab switches, the selection reasserting after a posted task",
         {{"pointer enter", "enter"},
          {"full screen on", "", std::optional<int>(1)},
          {"other tab", "leave", std::optional<int>()},
          {"frame", ""},
          {"this tab", ""},
          {"posted", "enter"}}},
        {"a dialog drops the grab and blocks recovery",
         {{"pointer enter", "enter"},
          {"dialog opens", "leave"},
          {"pointer enter", ""},
          {"full screen on", "", std::optional<int>(1)},
          {"frame", "", std::optional<int>()},
          {"dialog closes", ""},
          {"pointer enter", "enter"}}},
        {"the UI input source does not resend an enter on a click",
         {{"ui input source", ""},
          {"pointer enter", "enter"},
          {"click image", ""},
          {"pointer leave", "leave"},
          {"click image", "enter"}}},
        {"another input source reasserts on a click",
         {{"pointer enter", "enter"}, {"click image", "enter"}, {"pointer enter", "enter"}}},
        {"relative mouse mode: focus takes the pointer, blur tells the model",
         {{"relative mode", ""},
          {"pointer enter", "enter"},
          {"window blur", "leave,relativeBlur"},
          {"window focus", "relativeFocus,enter"}}},
        {"nothing after the transfer release",
         {{"pointer enter", "enter"},
          {"release", "leave"},
          {"pointer enter", ""},
          {"window focus", ""},
          {"click image", ""},
          {"full screen on", ""},
          {"frame", ""},
          {"this tab", ""},
          {"posted", ""}}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh World for each scenario starts the tokens at 1 again and clears the flags and
        // the log.
        World world;
        for (const auto& step : scenario.steps) {
            SCOPED_TRACE(step.event);
            const std::size_t before = world.calls.size();
            // A name that is not in the map makes at() throw, so a mistyped event fails the test
            // and is not skipped.
            kEvents.at(step.event)(world);
            EXPECT_EQ(joined(world.calls, before), step.calls);
            if (step.pending) {
                EXPECT_EQ(world.grab->recovery().pendingToken(), *step.pending);
            }
        }
        // The grab's flag mirrors the last call.
        const bool entered = !world.calls.empty() && world.calls.back() == "enter";
        // The last logged call must be an enter and the focus still held; a relative-mode entry at
        // the end would count as not entered.
        EXPECT_EQ(world.grab->grabEntered(), entered && world.focus);
    }
}

TEST(KeyboardGrab, ARecoveryStepAfterTheGrabIsGoneDoesNothing)
{
    World world;
    world.grab->pointerEnterImage();
    world.grab->enterFullScreen();
    // The tab is still selected, so this posts a step. Together with the frame step from the
    // full-screen change, both kinds of deferred work are waiting when the grab is destroyed.
    world.grab->tabStateChanged();
    world.grab.reset();
    World::run(world.frames);
    World::run(world.posted);
    // The one enter comes from the pointer. Both steps find their weak pointer expired and return
    // before they touch the destroyed grab.
    EXPECT_EQ(world.calls, std::vector<std::string>{"enter"});
}

TEST(KeyboardGrab, TokensAreQueuedConsumedAndCleared)
{
    MacOSFullScreenFocusRecovery recovery;
    EXPECT_EQ(recovery.queue(), 1);
    EXPECT_EQ(recovery.queue(), 2);
    EXPECT_FALSE(recovery.consume(1));
    EXPECT_TRUE(recovery.consume(2));
    EXPECT_FALSE(recovery.consume(2));
    // Numbers go on after a token is consumed, so an old token cannot match a newer change.
    EXPECT_EQ(recovery.queue(), 3);
    recovery.clear();
    EXPECT_FALSE(recovery.consume(3));
}

} // namespace
} // namespace ui
