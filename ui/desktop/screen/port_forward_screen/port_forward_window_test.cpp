/*
 * Drives the port-forward window from outside and checks what it leaves behind. Launch JSON goes
 * in through open(), and later calls go through the handler the window registered with the fake
 * host. Results are read from the tab state, the instance registry, the captured log and the
 * host's own log. open() and call() settle pending work themselves, while a direct tabs().remove()
 * needs its own settle(). The last test builds its core, hosts and instance by hand instead of
 * using the fixture.
 */
#include "testing/port_forward_window_fixture.h"

#include <dialog_manager.h>
#include <icon_set.h>
#include <note_script.h>
#include <platform_ffi.h>
#include <qt_facility_host.h>
#include <window_names.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

class PortForwardWindow : public ::testing::Test, public testing::PortForwardWindowFixture
{
protected:
    const std::string& title() { return fixture.host.multi.windows[kWindowId].title; }
};

TEST_F(PortForwardWindow, TheLaunchOpensTheFirstTabInItsMode)
{
    // The nulls fail the type checks in peerTabArgs, so the tab opens as if password and
    // forceRelay were absent.
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":true,"password":null,"forceRelay":null})");
    ASSERT_EQ(keys(), std::vector<std::string>{"987654321"});
    EXPECT_TRUE(tabPage().isRDP());
    EXPECT_TRUE(page(0)->isRDP());
    const auto& tab = tabs().state().tabs.front();
    EXPECT_EQ(tab.label, "987654321");
    EXPECT_EQ(tab.selectedIcon, icons::kPortForward);
    EXPECT_EQ(tab.unselectedIcon, icons::kPortForward);
    EXPECT_TRUE(tab.closable);
    EXPECT_FALSE(tab.onClose) << "the frame removes the tab itself";
    EXPECT_EQ(title(), getWindowNameWithId(instance(), "987654321"));
    // The page registers its session under "pf_" plus the peer id; later tests look up the same
    // key to see that a session is gone.
    EXPECT_EQ(instance().registry().find<FFI>("pf_987654321"), page(0)->ffi());
    EXPECT_EQ(fixture.host.multi.windows[kWindowId].kind, "Port Forward");
}

TEST_F(PortForwardWindow, AMissingOrNonBooleanIsRdpIsTunnelModeAndLogged)
{
    open(R"({"windowId":7,"type":4,"id":"987654321"})");
    EXPECT_FALSE(tabPage().isRDP());
    EXPECT_FALSE(page(0)->isRDP());
    EXPECT_EQ(logs.count("\"isRDP\" of 987654321 is missing or not a boolean: tunnel mode"), 1u);
    // The quoted "true" is JSON text, not a boolean, so it gets the same fallback and warning as a
    // missing key.
    EXPECT_EQ(call("new_port_forward", Json{{"id", "222"}, {"isRDP", "true"}}), "");
    ASSERT_EQ(keys().size(), 2u);
    EXPECT_FALSE(page(1)->isRDP());
    EXPECT_EQ(logs.count("\"isRDP\" of 222 is missing or not a boolean: tunnel mode"), 1u);
}

TEST_F(PortForwardWindow, NewPortForwardAddsAPeerOnceAndAnExistingOneIsOnlyLogged)
{
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":false})");
    // dump() sends the argument as text, which takes the parsing branch of onMethod; the calls
    // that pass an object skip it.
    EXPECT_EQ(call("new_port_forward", Json{{"id", "222"}, {"isRDP", true}, {"password", "pw"}}.dump()), "");
    ASSERT_EQ(keys(), (std::vector<std::string>{"987654321", "222"}));
    EXPECT_TRUE(page(1)->isRDP()) << "the call's own mode";
    EXPECT_EQ(tabs().state().selected, 1);
    EXPECT_EQ(hostLog("mw 7: focus"), 1u) << "brought to the front";

    auto* tunnel = page(0);
    // Page and session are remembered and the core's call list emptied, so the checks below can
    // show that the repeated request neither replaced the page nor added a session.
    const auto root = tunnel->ffi();
    fixture.core.clearCalls();
    // Asks for the other mode on purpose: the tab's key is the id alone, so the tunnel tab must
    // win.
    EXPECT_EQ(call("new_port_forward", Json{{"id", "987654321"}, {"isRDP", true}}), "");
    EXPECT_EQ(logs.count("port forward 987654321 exists"), 1u);
    EXPECT_EQ(keys().size(), 2u);
    EXPECT_EQ(page(0), tunnel);
    EXPECT_FALSE(page(0)->isRDP()) << "the tunnel tab is kept";
    EXPECT_EQ(page(0)->ffi(), root);
    EXPECT_EQ(tabs().state().selected, 1) << "and not selected";
    EXPECT_EQ(fixture.core.callCount("sessionAddSync"), 0u);
    EXPECT_EQ(hostLog("mw 7: focus"), 2u) << "the window still comes to the front";

    // Two ways to the same refusal: an object without "id", then text that does not parse. Neither
    // may add a tab.
    EXPECT_EQ(call("new_port_forward", Json{{"isRDP", true}}), "the arguments name no peer");
    EXPECT_EQ(call("new_port_forward", "{"), "the arguments name no peer");
    EXPECT_EQ(keys().size(), 2u);
}

TEST_F(PortForwardWindow, ClosingTheLastTabClosesTheWindow)
{
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":false})");
    call("new_port_forward", Json{{"id", "222"}, {"isRDP", false}});
    // One tab is left, so onRemoved sees length 1 and must not close the window; removing index 0
    // below brings it to 0.
    tabs().remove(1);
    settle();
    EXPECT_EQ(closes(), 0u);
    EXPECT_EQ(instance().registry().find<FFI>("pf_222"), nullptr) << "its page ended its session";
    tabs().remove(0);
    settle();
    EXPECT_EQ(closes(), 1u);
    // One for each of the two pages.
    EXPECT_EQ(fixture.core.callCount("sessionClose"), 2u);
}

TEST_F(PortForwardWindow, TheCloseButtonClearsEveryTabWithoutADialog)
{
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":false})");
    call("new_port_forward", Json{{"id", "222"}, {"isRDP", true}});
    call("new_port_forward", Json{{"id", "333"}, {"isRDP", false}});
    ASSERT_EQ(keys().size(), 3u);
    // Both would stop the close if asked: the question of several tabs and the end-of-connection note.
    fixture.core.setOption("local", "enable-confirm-closing-tabs", "Y");
    instance().registry().put<FFI>("", FFI::create(instance()), true);
    testing::oweEndOfConnectionNote(fixture.core);
    // The event ends in handleWindowCloseButton, which clears the tabs and returns true.
    windowEvent(host::WindowEvent::Close);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(fixture.core.callCount("sessionClose"), 3u);
    for (const char* id : {"pf_987654321", "pf_222", "pf_333"}) {
        EXPECT_EQ(instance().registry().find<FFI>(id), nullptr) << id;
    }
    EXPECT_TRUE(rootOverlay(instance())->layers().empty()) << "no confirmation, no end-of-connection note";
    EXPECT_TRUE(globalFFI(instance())->dialogManager().tags().empty());
    EXPECT_EQ(testing::endOfConnectionNoteField(*instance().window()), nullptr);
    EXPECT_EQ(hostLog("mw 7: hide"), 1u) << "the frame hides the window";
    EXPECT_EQ(closes(), 0u) << "clearing runs no on-removed callback";
}

TEST_F(PortForwardWindow, ActiveSessionAndOtherCallsAnswerNothing)
{
    open(R"({"windowId":7,"type":4,"id":"987654321","isRDP":false})");
    // The peer id is passed as bare text; it is not parsed, since onMethod reads text as JSON only
    // for the new-tab method.
    EXPECT_EQ(call("active_session", "987654321"), "");
    EXPECT_EQ(call("get_session_id_list", nullptr), "");
    // The fixture's reload only counts, so the view tree and its tab are still there for onDestroy
    // below.
    EXPECT_EQ(call("rebuild", nullptr), "");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(call("onDestroy", nullptr), "");
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(closes(), 0u) << "onDestroy clears, the window stays for the facility";
}

TEST(PortForwardWindowFacility, TheCallLineShowsSecretsRedacted)
{
    // Locals are destroyed in reverse order, so the instance goes before the hosts it was built
    // on.
    testing::ScriptedCore core;
    auto scheduler = testing::makeCoreScheduler();
    testing::FakeHost fake(*scheduler);
    testing::QtFacilityHost qtHost(fake);
    UiInstance instance(qtHost, scheduler);
    instance.spawn(platformFFI(instance).init("port forward"));
    scheduler->runUntilIdle();
    // Must be set before the screen is made: the constructor copies it into the parameters and the
    // handler is installed under it. Otherwise the window would register as -1 and the call to
    // window 4 would not reach it.
    instance.windowId = 4;
    auto* screen =
        new DesktopPortForwardScreen(instance, Json{{"id", "987654321"}, {"isRDP", false}}, nullptr, instance.window());
    testing::LogCapture logs;
    qtHost.multi.invoke(4, "new_port_forward",
                        Json{{"id", "222"}, {"isRDP", true}, {"password", "hunter2"}, {"connToken", "tok-123"}}.dump(),
                        0, [](host::Answer) {});
    // Alternates Qt's queue with the scheduler, so that work one hands to the other still gets
    // run. Ten rounds are a fixed bound, with no condition to end them early.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        scheduler->runUntilIdle();
    }
    EXPECT_EQ(logs.countPrefix("[Port Forward] call new_port_forward with args "), 1u);
    // The argument is itself JSON text, so its quotes appear escaped if the line prints it as a
    // quoted string and plain if not; either form passes.
    EXPECT_TRUE(logs.mentions(R"(\"password\":\"***\")") || logs.mentions(R"("password":"***")"));
    EXPECT_FALSE(logs.mentions("hunter2"));
    EXPECT_FALSE(logs.mentions("tok-123"));
    // The launch peer and the one added by the call.
    EXPECT_EQ(screen->tabPage().tabController().length(), 2);
    // Deleted while the instance is alive, because the tab window's destructor still uses the
    // instance's registry; the last run finishes what the teardown queued.
    delete screen;
    scheduler->runUntilIdle();
}

} // namespace
} // namespace ui
