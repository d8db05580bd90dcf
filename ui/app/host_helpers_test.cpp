/*
 * Checks the helpers around windows and the host: raising, hiding and closing windows, labels, the
 * wake lock, parsing of host replies, the update check, the theme and the service start. The
 * fixture joins window 0's real call handler to a recording host, a scripted core and a scheduler
 * that moves only when told to. Spawned calls therefore do their work when the scheduler is run,
 * and the tests then compare the host's log, the window manager's sets and the core's call counts.
 * Time-dependent steps are driven by advancing the scheduler by exact amounts.
 */
#include "shell_neighbours.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <main_window_handler.h>
#include <state_global.h>
#include <theme.h>
#include <tw_platform_channel.h>
#include <wakelock_manager.h>
#include <window_helpers.h>
#include <window_manager.h>

#include <gtest/gtest.h>

#include <QWidget>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// The main window with window 0's handler, and session windows beside it.
struct Desktop : testing::InstanceFixture
{
    Desktop()
    {
        // Creates the instance, so it has to come before the lines below, which all use it.
        init();
        (void)instance->mainWindowControl();
        installMainWindowHandler(*instance);
        // As the home page's start-up does.
        tarnwickWinManager(*instance).windowActiveCallbacks.push_back(
            [this]() -> Task<void> { co_await onActiveWindowChanged(*instance); });
    }

    // Window 0's handler runs the call; its answer is dropped.
    static void call(UiInstance& target, const std::string& method, const Json& argument)
    {
        // Method and argument are passed as parameters and so copied into the task, which runs
        // after this function has returned and the caller's temporaries are gone.
        target.spawn([](UiInstance& inst, std::string m, Json arg) -> Task<void> {
            (void)co_await handleMainWindowCall(inst, std::move(m), std::move(arg), 0);
        }(target, method, argument));
    }

    // The fixture owns the widget and the host gets a bare pointer to it. Attaching writes an
    // "attach" line to the log, which tests that compare a window's whole log have to expect. The
    // window is marked as shown, since the helpers treat hidden ones differently.
    void open(int id)
    {
        widgets.push_back(std::make_unique<QWidget>());
        host.multi.attach(id, widgets.back().get());
        host.multi.windows[id].hidden = false;
    }

    // Runs a task to its end on the test's scheduler. A task still waiting when the scheduler
    // falls idle is reported as a failure and gives a default value, so the test does not hang.
    template <class T>
    T await(Task<T> task)
    {
        std::optional<T> out;
        instance->spawn(
            [](Task<T> t, std::optional<T>& out) -> Task<void> { out = co_await std::move(t); }(std::move(task), out));
        scheduler->runUntilIdle();
        EXPECT_TRUE(out.has_value());
        return out.value_or(T{});
    }

    std::vector<std::unique_ptr<QWidget>> widgets;
};

TEST(HostHelpers, WindowOnTopInASessionWindowShowsItAndWindow0MarksItActive)
{
    Desktop d;
    d.open(4);
    // A second instance on the same host and scheduler plays session window 3. It raises window 4
    // itself but must tell window 0 about it, because the set of active windows is kept there.
    UiInstance camera(d.host, d.scheduler);
    camera.windowId = 3;
    camera.windowType = WindowType::ViewCamera;
    windowOnTop(camera, 4);
    d.scheduler->runUntilIdle();
    EXPECT_EQ(d.host.logOf("mw 4: "), (std::vector<std::string>{"mw 4: attach", "mw 4: focus", "mw 4: show"}));
    EXPECT_EQ(d.host.logOf("mw 0: "), std::vector<std::string>{R"(mw 0: invoke show {"id":4} from 3)"});
    EXPECT_TRUE(tarnwickWinManager(*d.instance).activeWindows.contains(4));
    EXPECT_TRUE(tarnwickWinManager(camera).activeWindows.empty()) << "only window 0 keeps the registry";
}

TEST(HostHelpers, AMinimizedMainWindowIsRestoredFirst)
{
    Desktop d;
    // This flag is what adds the "restore" step; it has to precede "show" and "focus" in the log.
    stateGlobal(*d.instance).isMinimized = true;
    windowOnTop(*d.instance);
    d.scheduler->runUntilIdle();
    EXPECT_EQ(d.host.logOf("main: "), (std::vector<std::string>{"main: restore", "main: show", "main: focus"}));
    EXPECT_EQ(tarnwickWinManager(*d.instance).activeWindows, std::set<int>{0});
}

TEST(HostHelpers, TheLastHiddenWindowEndsTheApplication)
{
    Desktop d;
    testing::LogCapture logs;
    d.open(1);
    d.open(2);
    auto& manager = tarnwickWinManager(*d.instance);
    manager.fileTransferWindows = {1};
    manager.terminalWindows = {2};
    // Window 2 is known but not active, so hiding window 1 leaves no active window and the
    // application begins to close.
    manager.activeWindows = {1};
    Desktop::call(*d.instance, "hide", Json{{"id", 1}});
    // Runs only what is due now. The first terminate can then be counted apart from the repeated
    // ones, which need the clock to move.
    d.scheduler->runPending();
    EXPECT_EQ(logs.count("[MultiWindowHandler] active window changed: {}"), 1u);
    EXPECT_TRUE(d.core.option("local_ui", "wm_FileTransfer").has_value());
    EXPECT_TRUE(d.core.option("local_ui", "wm_Terminal").has_value());
    EXPECT_EQ(d.host.logOf("mw 1: close").size() + d.host.logOf("mw 2: close").size(), 2u);
    EXPECT_EQ(logs.count("Start closing Tarnwick..."), 1u);
    auto main = d.host.logOf("main: ");
    // Guards the iterator arithmetic below. Only the last two entries are compared, as the order
    // matters there: the close is let through before it is requested.
    ASSERT_GE(main.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(main.end() - 2, main.end()),
              (std::vector<std::string>{"main: setPreventClose false", "main: close"}));
    EXPECT_EQ(d.host.logOf("host: terminate").size(), 1u) << "at once";
    d.scheduler->advance(90);
    // One call at once and one each at 30, 60 and 90 ms make four.
    EXPECT_EQ(d.host.logOf("host: terminate").size(), 4u) << "then every 30 ms";

    // Window 0 is never hidden by "hide"; a shown window keeps the application.
    Desktop other;
    // After 5 is hidden, window 0 is still active, so nothing is terminated; 5 merely moves to the
    // inactive set.
    tarnwickWinManager(*other.instance).activeWindows = {0, 5};
    Desktop::call(*other.instance, "hide", Json{{"id", 5}});
    // An argument of the wrong shape must change nothing, which the two checks after the run
    // confirm.
    Desktop::call(*other.instance, "hide", "not a map");
    other.scheduler->runUntilIdle();
    EXPECT_TRUE(other.host.logOf("host: terminate").empty());
    EXPECT_EQ(tarnwickWinManager(*other.instance).inactiveWindows, std::set<int>{5});
}

TEST(HostHelpers, Window0sShellCalls)
{
    Desktop d;
    d.open(4);
    auto& manager = tarnwickWinManager(*d.instance);
    manager.remoteDesktopWindows = {4};
    // Being inactive makes window 4 available, so the moved tab goes to it and no new window is
    // launched for it.
    manager.inactiveWindows = {4};
    Desktop::call(*d.instance, "move_tab_to_new_window", "4,P,s1,RemoteDesktop");
    // This text has three fields where the call above has four. The single `new_remote_desktop`
    // counted below shows that it was ignored.
    Desktop::call(*d.instance, "move_tab_to_new_window", "4,P,RemoteDesktop");
    // Display -1 with a count of 2 asks for both displays, which the launch arguments spell out as
    // [0,1].
    Desktop::call(*d.instance, "open_monitor_session",
                  R"({"window_id":4,"peer_id":"P","display":-1,"display_count":2,"window_type":3})");
    // The id is a string instead of a number, so this call launches nothing and the count of
    // launched windows stays at one.
    Desktop::call(*d.instance, "open_monitor_session", R"({"window_id":"4"})");
    Desktop::call(*d.instance, "main_window_on_top", "");
    d.scheduler->runUntilIdle();
    EXPECT_EQ(d.host.logOf("mw 4: invoke new_remote_desktop").size(), 1u) << "the hidden remote window takes it";
    ASSERT_EQ(d.host.multi.launched.size(), 1u);
    EXPECT_EQ(d.host.multi.launched[0], R"({"type":3,"id":"P","tab_window_id":4,"display":-1,"displays":[0,1]})");
    EXPECT_EQ(d.host.logOf("main: show").size(), 1u);

    std::optional<Json> coords;
    // An answer without a value would turn into 7 and a missing answer would leave `coords` empty,
    // so neither can be mistaken for the empty list expected below. Window 4 asks and is itself
    // the only remote-desktop window, hence no coordinates.
    d.host.multi.invoke(0, "remote_window_coords", "4", 4, [&](host::Answer answer) { coords = answer->value_or(7); });
    d.scheduler->runUntilIdle();
    EXPECT_EQ(coords, Json("[]")) << "no other shown remote-desktop window";
}

TEST(HostHelpers, DesktopTabLabels)
{
    struct Case
    {
        const char* name;
        const char* peer;
        const char* alias;
        const char* label;
    };
    const Case cases[] = {
        {"alias holding the hostname in another case", "987654321", "my DEMO-Host box", "my DEMO-Host box"},
        {"alias without it", "987654321", "Office", "Office@demo-host"},
        {"no alias: the id", "987654321", "", "987654321@demo-host"},
        {"no record, no alias", "111", "", "111"},
    };
    Desktop d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getDesktopTabLabel(*d.instance, c.peer, c.alias), c.label);
    }
    testing::LogCapture logs;
    // A record that cannot be parsed costs only the hostname: the label falls back to the alias
    // alone, and the failure is logged once.
    d.core.answer("mainGetPeerSync", "{broken");
    EXPECT_EQ(getDesktopTabLabel(*d.instance, "5", "Alias"), "Alias");
    EXPECT_EQ(logs.countPrefix("Failed to get hostname:"), 1u);
    // The script is removed because the window name below needs the peer's proper record again.
    d.core.clearScript("mainGetPeerSync");
    EXPECT_EQ(getWindowNameWithId(*d.instance, "987654321", WindowType::FileTransfer),
              "Demo peer@demo-host - File Transfer - Varno");
    EXPECT_EQ(getWindowName(*d.instance), "Varno");
    EXPECT_EQ(getWindowName(*d.instance, WindowType::Terminal), "Varno");
    // Each space is replaced on its own: the double space becomes two non-breaking ones and is not
    // merged.
    EXPECT_EQ(nonBreaking("a b  c"), "a\u00A0b\u00A0\u00A0c");
}

TEST(HostHelpers, KeepAwakeHoldsWhileAnyPageWantsIt)
{
    Desktop d;
    auto& wakelock = wakelockManager(*d.instance);
    d.core.setOption("local", "keep-awake-during-outgoing-sessions", "N");
    wakelock.enable("off: nothing");
    EXPECT_FALSE(d.host.awake.isOn()) << "the option is off";
    d.core.setOption("local", "keep-awake-during-outgoing-sessions", "Y");
    wakelock.enable("a");
    wakelock.enable("b");
    wakelock.disable("a");
    EXPECT_TRUE(d.host.awake.isOn());
    // The option goes off while "b" still holds the lock. Releasing must work regardless of the
    // option, or the host would be kept awake for good.
    d.core.setOption("local", "keep-awake-during-outgoing-sessions", "N");
    wakelock.disable("b");
    EXPECT_FALSE(d.host.awake.isOn());
    // One "on" and one "off" for two holders: the second `enable` and the first `disable` do not
    // reach the host.
    EXPECT_EQ(d.host.logOf("host: keepAwake"), (std::vector<std::string>{"host: keepAwake on", "host: keepAwake off"}));
}

TEST(HostHelpers, HostRepliesOfAnyShape)
{
    using namespace host_replies;
    EXPECT_EQ(unifiedTitleBar(Json::parse("[70, 28.5]")), (std::pair{70.0, 28.5}));
    // Wrong lengths, a string among the numbers and values that are not lists all give no value.
    // None of them is the JSON value true either, so `isTrue` rejects them as well.
    for (const char* bad : {"[1,2,3]", "[1]", R"(["1",2])", "{}", "null", "\"x\""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(unifiedTitleBar(Json::parse(bad)), std::nullopt);
        EXPECT_FALSE(isTrue(Json::parse(bad)));
    }
    EXPECT_EQ(windowButtonsWidth(Json(12)), 12.0);
    EXPECT_EQ(windowButtonsWidth(Json("12")), std::nullopt);
    EXPECT_EQ(hostPointer(Json::parse(R"({"dx":3,"dy":4.5,"top":true})")), (HostPointer{true, 3, 4.5}));
    for (const char* bad :
         {R"({"dy":4,"top":true})", R"({"dx":"3","dy":4,"top":true})", R"({"dx":3,"dy":4})", "[3,4]"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(hostPointer(Json::parse(bad)), std::nullopt);
    }
    struct Permission
    {
        Json answer;
        std::optional<PermissionAuthorizeType> type;
    };
    // Only whole numbers count. 2.5 must not be cut down to 2, which would read as authorized, and
    // the string "2" is not converted.
    const Permission permissions[] = {
        {-1, PermissionAuthorizeType::denied},
        {0, PermissionAuthorizeType::undetermined},
        {2, PermissionAuthorizeType::authorized},
        {Json("2"), std::nullopt},
        {Json(nullptr), std::nullopt},
        {2.5, std::nullopt},
    };
    for (const auto& p : permissions) {
        SCOPED_TRACE(p.answer.dump());
        EXPECT_EQ(recordAudioPermission(p.answer), p.type);
    }
    EXPECT_EQ(permissionAuthorizeTypeText(PermissionAuthorizeType::denied), "PermissionAuthorizeType.denied");
    EXPECT_EQ(svcStatusText(SvcStatus::ready), "SvcStatus.ready");
    EXPECT_EQ(desktopTypeText(DesktopType::fileTransfer), "DesktopType.fileTransfer");

    // Through the channel: the host's answers as scripted.
    Desktop d;
    auto& channel = windowUtil(*d.instance);
    d.host.channelAnswers["canRecordAudio"] = -1;
    // A list of three is the wrong length, so the reply is dropped on its way through the channel
    // just as it is when parsed directly.
    d.host.channelAnswers["useUnifiedTitleBar"] = Json::parse("[1,2,3]");
    d.host.channelAnswers["setWindowClip"] = true;
    EXPECT_EQ(d.await(channel.osxCanRecordAudio()), PermissionAuthorizeType::denied);
    EXPECT_EQ(d.await(channel.useUnifiedTitleBar(true)), std::nullopt);
    EXPECT_FALSE(d.await(channel.bumpMouse(1, 2))) << "no answer counts as false";
    EXPECT_TRUE(d.await(channel.setWindowClip(10, 20, 4)));
    EXPECT_EQ(d.host.logOf("host: setWindowClip"),
              std::vector<std::string>{R"(host: setWindowClip {"width":10.0,"height":20.0,"radius":4.0,"top":0.0})"});
    EXPECT_EQ(d.host.logOf("host: bumpMouse"), std::vector<std::string>{R"(host: bumpMouse {"dx":1,"dy":2})"});
}

TEST(HostHelpers, UpdateCheckAndWindowTheme)
{
    {
        Desktop custom;
        custom.core.answer("isCustomClient", true);
        checkUpdate(*custom.instance);
        // Twice the delay measured below, so a check that was merely late would still be caught.
        custom.scheduler->advance(2000);
        EXPECT_EQ(custom.core.callCount("mainGetSoftwareUpdateUrl"), 0u);
    }
    Desktop d;
    checkUpdate(*d.instance);
    // The check is due at 1000 ms: nothing has been asked at 999, and the one further millisecond
    // sets it off.
    d.scheduler->advance(999);
    EXPECT_EQ(d.core.callCount("mainGetSoftwareUpdateUrl"), 0u);
    d.scheduler->advance(1);
    d.scheduler->runUntilIdle();
    EXPECT_EQ(d.core.callCount("mainGetSoftwareUpdateUrl"), 1u);
    EXPECT_EQ(stateGlobal(*d.instance).updateUrl.get(), "https://varno.example/download");

    d.core.setOption("local", "theme", "light");
    updateSystemWindowTheme(*d.instance);
    d.core.setOption("local", "theme", "system");
    // With "system" no call reaches the host, which is why the log below holds the "light" entry
    // alone.
    updateSystemWindowTheme(*d.instance);
    d.scheduler->runUntilIdle();
    EXPECT_EQ(d.host.logOf("host: setWindowTheme"),
              std::vector<std::string>{R"(host: setWindowTheme {"themeName":"light"})"});
}

TEST(HostHelpers, ServiceStartWaitsForTheAdministrator)
{
    for (bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        Desktop d;
        d.core.answer("mainIsInstalled", true);
        // The permission call stays open until the test posts its answer, which makes the state
        // during the wait visible.
        standin_core::setReplyMode("wire_main_check_super_user_permission", standin_core::ReplyMode::Manual);
        d.instance->spawn(start_service(*d.instance));
        d.scheduler->runUntilIdle();
        const auto held = standin_core::heldPorts("wire_main_check_super_user_permission");
        ASSERT_EQ(held.size(), 1u);
        // Nothing may be written while the administrator has not answered. Afterwards the option
        // is set once if permission was granted and not at all if it was refused, while the window
        // returns in both cases.
        EXPECT_EQ(d.core.callCount("mainSetOption"), 0u);
        standin_core::postValue(held[0], standin_core::CoreValue::boolean(granted));
        d.scheduler->runUntilIdle();
        EXPECT_EQ(d.host.logOf("main: show").size(), 1u) << "the main window comes back";
        EXPECT_EQ(d.core.callCount("mainSetOption"), granted ? 1u : 0u);
    }
}

TEST(HostHelpers, ReloadAllWindowsRebuildsEverySubWindow)
{
    Desktop d;
    d.open(1);
    d.open(2);
    reloadAllWindows(*d.instance);
    d.scheduler->runUntilIdle();
    EXPECT_EQ(d.host.logOf("mw 1: invoke rebuild"), std::vector<std::string>{"mw 1: invoke rebuild null from 0"});
    EXPECT_EQ(d.host.logOf("mw 2: invoke rebuild"), std::vector<std::string>{"mw 2: invoke rebuild null from 0"});
    // The rebuild goes to the sub-windows only; window 0 sends it and does not call itself.
    EXPECT_TRUE(d.host.logOf("mw 0: invoke").empty());
    // The rectangle spans 10 to 15 across and 0 to 20 down. The point (10, 20) lies on its left
    // and bottom edges and counts as inside, while 15.5 is past the right edge.
    EXPECT_TRUE(isPointInRect(10, 20, host::Rect{10, 0, 5, 20}));
    EXPECT_FALSE(isPointInRect(15.5, 20, host::Rect{10, 0, 5, 20}));
}

} // namespace
} // namespace ui
