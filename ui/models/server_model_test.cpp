/*
 * Drives the incoming-connection model through its events and tasks and checks what comes out on
 * several sides at once: the client list and its tabs, the recorded core calls, the logs of window
 * actions, and the change notifications. Event methods update the client list before they return,
 * but a sound or a raised window may come from a later turn, so cases call `run()` before they
 * look for it. The status-tick cases advance a scheduler clock in steps of kTickMs instead of
 * waiting. The password cases set core options first and then spawn the refresh that reads them.
 */
#include "testing/cm_fixture.h"

#include <server_model.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace ui {
namespace {

using testing::CmFixture;
using Json = nlohmann::ordered_json;

// Keys in tab order, so a comparison also checks where a tab sits. A key is the client id as text:
// client 1 has the tab "1".
std::vector<std::string> tabKeys(const ServerModel& server)
{
    std::vector<std::string> keys;
    for (const auto& tab : server.tabController.state().tabs) {
        keys.push_back(tab.key);
    }
    return keys;
}

// Ids in the order of the client list. Cases compare this beside tabKeys, because a client and its
// tab have to come and go together.
std::vector<std::int32_t> clientIds(const ServerModel& server)
{
    std::vector<std::int32_t> ids;
    for (const auto& client : server.clients) {
        ids.push_back(client.id);
    }
    return ids;
}

// Two events for one id take different paths: the first makes the client, its tab and a sound,
// while the second finds the id already held and merges into it.
TEST(CmServerModel, AddingANewIdSoundsOnceAndAHeldAuthorisedIdChangesOnlyItsPrivacyMode)
{
    CmFixture f;
    QSignalSpy notified(&f.server(), &RxBase::changed);
    f.hold(1, "111");
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 1u);
    EXPECT_EQ(clientIds(f.server()), std::vector<std::int32_t>{1});
    EXPECT_EQ(tabKeys(f.server()), std::vector<std::string>{"1"});
    const auto& tab = f.server().tabController.state().tabs[0];
    EXPECT_EQ(tab.label, "user111");
    EXPECT_FALSE(tab.closable);
    // Searched for instead of compared as a whole list, so the order of the two window actions,
    // and any others beside them, stay open.
    EXPECT_NE(std::find(f.shellLog.begin(), f.shellLog.end(), "showCmWindow"), f.shellLog.end());
    EXPECT_NE(std::find(f.shellLog.begin(), f.shellLog.end(), "windowOnTop main"), f.shellLog.end());

    // The first event has already notified, so the check further down is for exactly one more than
    // this baseline.
    const int before = notified.count();
    f.shellLog.clear();
    // Three fields differ from the held client but only privacy_mode may pass: the name stays
    // "user111" and keyboard stays true, which a plain overwrite of the client would break.
    f.hold(1, "111", {{"privacy_mode", true}, {"name", "renamed"}, {"keyboard", false}});
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 1u) << "no sound for an id already held";
    ASSERT_EQ(f.server().clients.size(), 1u);
    EXPECT_TRUE(f.server().clients[0].privacyMode);
    EXPECT_EQ(f.server().clients[0].name, "user111");
    EXPECT_TRUE(f.server().clients[0].keyboard);
    EXPECT_EQ(notified.count(), before + 1);
    EXPECT_TRUE(f.shellLog.empty());

    // A held client waiting for approval becomes authorised by the event.
    f.hold(2, "222", {{"authorized", false}});
    f.hold(2, "222", {{"privacy_mode", true}});
    EXPECT_TRUE(f.server().findClient(2)->authorized);
    EXPECT_TRUE(f.server().findClient(2)->privacyMode);
    // Approval reuses the waiting client's tab; a second "2" here would mean the event had added
    // the client again.
    EXPECT_EQ(tabKeys(f.server()), (std::vector<std::string>{"1", "2"}));
}

// A disconnected card stays until its peer comes back. The match is by peer, not by connection id,
// as the new connection has id 3 and the old one had id 1.
TEST(CmServerModel, ANewConnectionOfAPeerWhoseEarlierCardIsDisconnectedReplacesIt)
{
    CmFixture f;
    f.hold(1, "111");
    f.hold(2, "222");
    // Both fields are texts. With "false" the client is marked disconnected but keeps its place,
    // which leaves a card for the next connection to replace.
    f.server().onClientRemove({{"id", "1"}, {"close", "false"}});
    f.hold(3, "111");
    // The newcomer goes to the end and does not take over the old slot: {1, 2} becomes {2, 3}, in
    // the list and in the tabs alike.
    EXPECT_EQ(clientIds(f.server()), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(tabKeys(f.server()), (std::vector<std::string>{"2", "3"}));
}

// Follows one client from connected to disconnected to removed, then a second one straight from
// connected to removed. The sound belongs to the step out of the connected state, not to the
// removal.
TEST(CmServerModel, RemovalWithAndWithoutCloseAndTheDisconnectSoundOnlyOnce)
{
    CmFixture f;
    f.hold(1, "111");
    f.hold(2, "222");
    f.core.clearCalls();
    // Any text but "true" keeps the card, so "no" acts like "false". The same event is sent twice
    // to show that the second finds the client already marked and stays silent.
    f.server().onClientRemove({{"id", "1"}, {"close", "no"}});
    f.server().onClientRemove({{"id", "1"}, {"close", "no"}});
    f.run();
    // The full call list is compared, so besides the single sound no other core call may come from
    // these two events.
    EXPECT_EQ(f.core.calls(), std::vector<std::string>{"mainPlaySound(disconnect)"});
    EXPECT_TRUE(f.server().findClient(1)->disconnected);
    EXPECT_EQ(tabKeys(f.server()), (std::vector<std::string>{"1", "2"}));

    f.server().onClientRemove({{"id", "1"}, {"close", "true"}});
    f.run();
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 1u) << "already marked disconnected";
    EXPECT_EQ(tabKeys(f.server()), std::vector<std::string>{"2"});

    f.shellLog.clear();
    // Client 2 was still connected, so its removal does sound, which makes two since the calls
    // were cleared. It was also the last client, and an empty list hides the window.
    f.server().onClientRemove({{"id", "2"}, {"close", "true"}});
    f.run();
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 2u);
    EXPECT_TRUE(f.server().clients.empty());
    EXPECT_EQ(f.shellLog, std::vector<std::string>{"hideCmWindow"});

    // An id that is no number, an id that is a number instead of a text, and no id at all. Each
    // has to end in a log line, with no exception reaching the caller.
    for (const Json& bad : {Json{{"id", "x"}}, Json{{"id", 5}}, Json::object()}) {
        f.server().onClientRemove(bad);
    }
    EXPECT_EQ(f.logs.countPrefix("onClientRemove failed,error:"), 3u);
}

// Only the voice call fields are taken from the event. The window comes up for an incoming call
// but not for one that is already running.
TEST(CmServerModel, TheVoiceCallStateIsCopiedAndAnIncomingCallRaisesTheWindow)
{
    CmFixture f;
    f.hold(1, "111");
    f.shellLog.clear();
    QSignalSpy notified(&f.server(), &RxBase::changed);
    f.server().updateVoiceCallState(
        CmFixture::clientEvent(CmFixture::clientJson(1, "111", {{"in_voice_call", true}, {"keyboard", false}})));
    f.run();
    EXPECT_TRUE(f.server().clients[0].inVoiceCall);
    // The event said keyboard false; the held value survives because this event may not change
    // permissions.
    EXPECT_TRUE(f.server().clients[0].keyboard);
    EXPECT_TRUE(f.shellLog.empty());
    f.server().updateVoiceCallState(
        CmFixture::clientEvent(CmFixture::clientJson(1, "111", {{"incoming_voice_call", true}})));
    EXPECT_TRUE(f.shellLog.empty()) << "raised on the next turn";
    f.run();
    EXPECT_EQ(f.shellLog, std::vector<std::string>{"windowOnTop main"});
    // One notification for each of the two updates; raising the window adds none.
    EXPECT_EQ(notified.count(), 2);
    f.server().updateVoiceCallState(CmFixture::clientEvent(CmFixture::clientJson(9, "999")));
    EXPECT_EQ(notified.count(), 2) << "a client not held is ignored";
    // The client travels as JSON text inside the event, so a broken text fails in the second parse
    // and is logged there.
    f.server().updateVoiceCallState({{"client", "{"}});
    EXPECT_EQ(f.logs.countPrefix("updateVoiceCallState failed: "), 1u);
}

// Accepting keeps the client and marks it authorised, refusing drops the client together with its
// tab. The core hears both answers, in the order given.
TEST(CmServerModel, ALoginAnswerMarksOrRemovesAndBothNotify)
{
    CmFixture f;
    f.hold(1, "111", {{"authorized", false}});
    f.hold(2, "222", {{"authorized", false}});
    f.core.clearCalls();
    QSignalSpy notified(&f.server(), &RxBase::changed);
    f.server().sendLoginResponse(*f.server().findClient(1), true);
    // The client is passed by reference and a refusal removes it from the list, so code after such
    // a call has to look clients up again instead of keeping the old reference.
    f.server().sendLoginResponse(*f.server().findClient(2), false);
    f.run();
    EXPECT_EQ(f.core.calls(), (std::vector<std::string>{"cmLoginRes(1, true)", "cmLoginRes(2, false)"}));
    EXPECT_TRUE(f.server().findClient(1)->authorized);
    EXPECT_EQ(clientIds(f.server()), std::vector<std::int32_t>{1});
    EXPECT_EQ(tabKeys(f.server()), std::vector<std::string>{"1"});
    EXPECT_EQ(notified.count(), 2) << "a refusal notifies too";
}

// The flag only selects which core call ends the connections; clearing the list, the tabs and the
// single notification are the same either way.
TEST(CmServerModel, CloseAllEndsEveryConnectionThenClearsAndNotifies)
{
    for (const bool byOperator : {true, false}) {
        CmFixture f;
        f.hold(1, "111");
        f.hold(2, "222");
        f.core.clearCalls();
        QSignalSpy notified(&f.server(), &RxBase::changed);
        f.instance->spawn(f.server().closeAll(byOperator));
        f.run();
        const std::string call = byOperator ? "cmCloseConnection" : "cmCloseConnectionWindow";
        EXPECT_EQ(f.core.calls(), (std::vector<std::string>{call + "(1)", call + "(2)"}));
        EXPECT_TRUE(f.server().clients.empty());
        EXPECT_EQ(f.server().tabController.length(), 0);
        // Two clients are dropped but listeners hear of it once, after the whole list is cleared,
        // not once per client.
        EXPECT_EQ(notified.count(), 1);
    }
}

// `selected` is a tab index, not a client id: client 1 sits in the first tab, hence 0. An unknown
// id must leave the selection alone.
TEST(CmServerModel, JumpToSelectsTheClientsTabAndIgnoresAnUnknownId)
{
    CmFixture f;
    f.hold(1, "111");
    f.hold(2, "222");
    f.server().jumpTo(1);
    f.run();
    EXPECT_EQ(f.server().tabController.state().selected, 0);
    f.server().jumpTo(7);
    f.run();
    EXPECT_EQ(f.server().tabController.state().selected, 0);
}

// The value is judged by its text, so the JSON boolean true and the string "true" both count,
// while "True", 1 and null do not.
TEST(CmServerModel, ShowElevationIsTrueOnlyForTheTextFormTrue)
{
    CmFixture f;
    const std::vector<std::pair<Json, bool>> cases = {{true, true},    {"true", true}, {false, false},
                                                      {"True", false}, {1, false},     {nullptr, false}};
    for (const auto& [value, expected] : cases) {
        // Starts from the opposite value, so an event that was simply ignored cannot pass for the
        // expected result.
        f.server().setShowElevation(!expected);
        f.server().onShowElevation({{"show", value}});
        EXPECT_EQ(f.server().showElevation, expected) << value.dump();
    }
    f.server().setShowElevation(true);
    // A missing field counts as not true and switches the flag off; it does not leave the old
    // value in place.
    f.server().onShowElevation(Json::object());
    EXPECT_FALSE(f.server().showElevation);
}

// Failures are handled at two levels: a bad element costs only itself, but a list that does not
// parse as a whole changes nothing.
TEST(CmServerModel, AReloadSkipsABadElementAndAnUndecodableListKeepsTheOldOne)
{
    CmFixture f;
    // The middle element has its id as the text "2" where a number is needed, so clients 1 and 3
    // load and one decode failure is logged.
    Json list = Json::array({CmFixture::clientJson(1, "111"), CmFixture::clientJson(2, "222", {{"id", "2"}}),
                             CmFixture::clientJson(3, "333")});
    f.core.answer("cmGetClientsState", list.dump());
    f.instance->spawn(f.server().updateClientState());
    f.run();
    EXPECT_EQ(clientIds(f.server()), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(tabKeys(f.server()), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(f.logs.countPrefix("Failed to decode clientJson '"), 1u);

    f.core.answer("cmGetClientsState", "not json");
    f.instance->spawn(f.server().updateClientState());
    f.run();
    EXPECT_EQ(clientIds(f.server()), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(f.logs.countPrefix("Failed to decode clientsJson: 'not json', error "), 1u);

    f.shellLog.clear();
    // An empty list is a valid answer, unlike the undecodable one before it: it clears the clients
    // and hides the window.
    f.core.answer("cmGetClientsState", "[]");
    f.instance->spawn(f.server().updateClientState());
    f.run();
    EXPECT_TRUE(f.server().clients.empty());
    EXPECT_EQ(f.shellLog, std::vector<std::string>{"hideCmWindow"});
}

// No client field, a client text that does not parse, and a client whose authorized is null. The
// client is decoded before anything else happens, so no sound plays and no half-made entry is
// left.
TEST(CmServerModel, ABadAddConnectionChangesNothing)
{
    CmFixture f;
    f.server().addConnection(Json::object());
    f.server().addConnection({{"client", "{"}});
    f.server().addConnection({{"client", CmFixture::clientJson(1, "111", {{"authorized", nullptr}}).dump()}});
    f.run();
    EXPECT_TRUE(f.server().clients.empty());
    EXPECT_EQ(f.logs.countPrefix("Failed to call loginRequest,error:"), 3u);
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 0u);
}

// The comparison is exact and case-sensitive, so the upper-case spelling falls back to both
// passwords just as an unset or unknown value does.
TEST(CmServerModel, VerificationMethodReadsBothPasswordsForAnyOtherValue)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"use-temporary-password", "use-temporary-password"}, {"use-permanent-password", "use-permanent-password"},
        {"use-both-passwords", "use-both-passwords"},         {"", "use-both-passwords"},
        {"USE-TEMPORARY-PASSWORD", "use-both-passwords"},     {"other", "use-both-passwords"}};
    for (const auto& [stored, read] : cases) {
        CmFixture f;
        f.core.setOption("main", "verification-method", stored);
        f.instance->spawn(f.server().updatePasswordModel());
        f.run();
        EXPECT_EQ(f.server().verificationMethod(), read) << stored;
    }
}

TEST(CmServerModel, FetchIdSetsTheFormattedIdOnce)
{
    CmFixture f;
    QSignalSpy notified(&f.server(), &RxBase::changed);
    f.instance->spawn(f.server().fetchID(*f.instance));
    f.run();
    EXPECT_EQ(f.server().serverId.get(), "123 456 789");
    f.instance->spawn(f.server().fetchID(*f.instance));
    f.run();
    // The count covers both reads: the first sets the field and notifies, the second finds the
    // same ID and stays silent.
    EXPECT_EQ(notified.count(), 1);
}

TEST(CmServerModel, StartServiceMarksStartedAsksTheCoreAndReloads)
{
    CmFixture f(DesktopType::main);
    f.core.answer("cmGetClientsState", Json::array({CmFixture::clientJson(4, "444")}).dump());
    f.instance->spawn(f.server().startService());
    // Checked before `run()`: the flag has to be set in the synchronous start of the task, ahead
    // of the core's answer.
    EXPECT_TRUE(f.server().serviceStarted);
    f.run();
    const auto calls = f.core.calls();
    // Guards the two index reads below. Later calls are allowed, but the service has to be started
    // before the client list is asked for.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "mainStartService()");
    EXPECT_EQ(calls[1], "cmGetClientsState()");
    EXPECT_EQ(clientIds(f.server()), std::vector<std::int32_t>{4});
    EXPECT_TRUE(f.shellLog.empty()) << "outside the connection-manager window nothing is shown or raised";
}

// --- the status tick ---

TEST(CmServerTicks, ThirteenInStepEmptyTicksCloseTheWindowAndAClientInBetweenRestartsTheCount)
{
    CmFixture f;
    f.core.answer("mainGetConnectStatus", R"({"status_num":1})");
    // A null answer means the core's client list is in step with the model's, the only kind of
    // tick that can count as empty.
    f.core.answer("cmCheckClientsLength", nullptr);
    f.server().startStatusTick();
    f.run();
    f.scheduler->advance(12 * ServerModel::kTickMs);
    EXPECT_EQ(f.server().emptyIdleCount, 12);
    EXPECT_EQ(f.server().connectStatus, 1);
    // After 12 empty ticks the next would close the window; with a client held, that tick sets the
    // count back to 0 instead.
    f.hold(1, "111");
    f.scheduler->advance(ServerModel::kTickMs);
    EXPECT_EQ(f.server().emptyIdleCount, 0);
    f.server().onClientRemove({{"id", "1"}, {"close", "true"}});
    // The count needs a full new run: 12 ticks, or 6000 ms, are still one short, and the 13th at
    // 6500 ms closes the window.
    f.scheduler->advance(12 * ServerModel::kTickMs);
    EXPECT_EQ(f.server().emptyIdleCount, 12);
    EXPECT_TRUE(f.host.logOf("main: close").empty());
    f.scheduler->advance(ServerModel::kTickMs);
    EXPECT_EQ(f.server().emptyIdleCount, 13);
    EXPECT_EQ(f.host.logOf("main: close").size(), 1u);
    f.scheduler->advance(4 * ServerModel::kTickMs);
    EXPECT_EQ(f.host.logOf("main: close").size(), 1u) << "closed once, on the 13th";
}

TEST(CmServerTicks, ClientsNotMatchStartsOneReloadPerTick)
{
    CmFixture f;
    f.core.answer("mainGetConnectStatus", R"({"status_num":1})");
    // Any answer but null reports a mismatch. The tick then reloads the list and is not counted as
    // empty, even though the reload brings no clients.
    f.core.answer("cmCheckClientsLength", "x");
    f.core.answer("cmGetClientsState", "[]");
    f.server().startStatusTick();
    f.scheduler->advance(ServerModel::kTickMs);
    EXPECT_EQ(f.core.callCount("cmGetClientsState"), 1u);
    EXPECT_EQ(f.logs.count("clients not match!"), 1u);
    EXPECT_EQ(f.server().emptyIdleCount, 0);
}

TEST(CmServerTicks, ASlowStatusCallNeverRunsTwoChecksAtOnce)
{
    CmFixture f;
    // The first check never gets its answer and stays open, so the ticks of the next 5000 ms have
    // to pass without starting another.
    f.core.never("mainGetConnectStatus");
    f.server().startStatusTick();
    f.scheduler->advance(10 * ServerModel::kTickMs);
    EXPECT_EQ(f.core.callCount("mainGetConnectStatus"), 1u);
}

TEST(CmServerTicks, TheStatusNumberMustBeAnIntegerAndABadTextEndsOnlyThatTick)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({"status_num":1})", 1}, {R"({"status_num":"1"})", 0}, {"not json", 0}, {R"({"other":2})", 0}};
    for (const auto& [text, status] : cases) {
        CmFixture f;
        f.core.answer("mainGetConnectStatus", text);
        f.server().startStatusTick();
        f.scheduler->advance(2 * ServerModel::kTickMs);
        EXPECT_EQ(f.server().connectStatus, status) << text;
        // The clients are only compared once the status was read: two ticks give two calls for
        // status 1, and none where the status could not be used.
        EXPECT_EQ(f.core.callCount("cmCheckClientsLength"), status == 1 ? 2u : 0u) << text;
        EXPECT_EQ(f.core.callCount("mainGetConnectStatus"), 2u) << "the next tick runs: " << text;
    }
}

// No time is advanced here, so the one status call can only come from the immediate first check
// and not from the 500 ms tick.
TEST(CmServerTicks, OptionsSyncedRunsTheFirstCheckAtOnce)
{
    CmFixture f;
    f.core.answer("optionSynced", true);
    f.core.answer("mainGetConnectStatus", R"({"status_num":1})");
    f.server().startStatusTick();
    f.run();
    EXPECT_EQ(f.core.callCount("mainGetConnectStatus"), 1u);
    EXPECT_EQ(f.server().connectStatus, 1);
}

TEST(CmServerTicks, TabRootsAddNoCoreCallsToTheGlobalRootsTicks)
{
    // Returns the core calls of one second, counted after the tab roots are gone, so a tick that
    // outlived its root would raise the number.
    auto callsPerSecond = [](int tabRoots) {
        CmFixture f(DesktopType::main);
        f.core.answer("mainGetConnectStatus", R"({"status_num":1})");
        f.server().startStatusTick();
        std::vector<std::shared_ptr<FFI>> tabs;
        for (int i = 0; i < tabRoots; ++i) {
            tabs.push_back(FFI::create(*f.instance));
        }
        f.scheduler->advance(1000);
        tabs.clear();
        f.core.clearCalls();
        f.scheduler->advance(1000);
        return f.core.calls().size();
    };
    const auto alone = callsPerSecond(0);
    // Without this, two runs that made no calls at all would also compare equal.
    EXPECT_GT(alone, 0u);
    EXPECT_EQ(callsPerSecond(10), alone);
}

TEST(CmServerTicks, TheTickStopsWhenItsRootCloses)
{
    CmFixture f(DesktopType::main);
    f.core.answer("mainGetConnectStatus", R"({"status_num":1})");
    f.server().startStatusTick();
    f.scheduler->advance(1000);
    f.root->closed = true;
    // One tick is let through uncounted, as the tick may notice the closed root only when it next
    // fires. The 2000 ms after it, four tick lengths, must be silent.
    f.scheduler->advance(ServerModel::kTickMs);
    f.core.clearCalls();
    f.scheduler->advance(2000);
    EXPECT_TRUE(f.core.calls().empty());
}

// --- the password fields ---

TEST(CmPasswordFields, TheDashRules)
{
    struct Case
    {
        std::string approveMode, stopService, method;
        std::string shown;
    };
    // One rule per row: the password shows in the first and last, and a dash replaces it when
    // approval is by click, the service is stopped or only the permanent password is in use.
    const std::vector<Case> cases = {
        {"password", "", "use-temporary-password", "abc123"},
        {"click", "", "use-temporary-password", "-"},
        {"password", "Y", "use-temporary-password", "-"},
        {"password", "", "use-permanent-password", "-"},
        {"", "", "use-both-passwords", "abc123"},
    };
    for (const auto& c : cases) {
        CmFixture f;
        f.core.answer("mainGetTemporaryPassword", "abc123");
        f.core.setOption("main", "approve-mode", c.approveMode);
        f.core.setOption("main", "stop-service", c.stopService);
        f.core.setOption("main", "verification-method", c.method);
        f.instance->spawn(f.server().updatePasswordModel());
        f.run();
        EXPECT_EQ(f.server().serverPasswd.get().toStdString(), c.shown)
            << c.approveMode << " " << c.stopService << " " << c.method;
        EXPECT_EQ(f.server().approveMode, c.approveMode);
    }
}

// An empty password means there is none to show yet, so the field reads as generating instead of
// going blank or to the dash.
TEST(CmPasswordFields, AnEmptyTemporaryPasswordKeepsGenerating)
{
    CmFixture f;
    f.core.answer("mainGetTemporaryPassword", "");
    f.instance->spawn(f.server().updatePasswordModel());
    f.run();
    EXPECT_EQ(f.server().serverPasswd.get(), "Generating ...");
}

// The first read only learns the length, since there is no earlier one to differ from. Going from
// 6 to 8 asks for a new password, and the second pass then finds 8 already stored.
TEST(CmPasswordFields, TheFirstLengthReadAsksForNothingAndALaterChangeAsksOnce)
{
    CmFixture f;
    f.core.setOption("main", "temporary-password-length", "6");
    for (int i = 0; i < 2; ++i) {
        f.instance->spawn(f.server().updatePasswordModel());
        f.run();
    }
    EXPECT_EQ(f.core.callCount("mainUpdateTemporaryPassword"), 0u);
    f.core.setOption("main", "temporary-password-length", "8");
    for (int i = 0; i < 2; ++i) {
        f.instance->spawn(f.server().updatePasswordModel());
        f.run();
    }
    EXPECT_EQ(f.core.callCount("mainUpdateTemporaryPassword"), 1u);
    EXPECT_EQ(f.server().temporaryPasswordLength, "8");
}

TEST(CmPasswordFields, TheNumericFlagFollowsItsOption)
{
    CmFixture f;
    QSignalSpy notified(&f.server(), &RxBase::changed);
    f.core.setOption("main", "allow-numeric-one-time-password", "Y");
    f.instance->spawn(f.server().updatePasswordModel());
    f.run();
    EXPECT_TRUE(f.server().allowNumericOneTimePassword);
    // Taken after the first refresh, which changes fields and so notifies; the same options read
    // again must add nothing.
    const int after = notified.count();
    f.instance->spawn(f.server().updatePasswordModel());
    f.run();
    EXPECT_EQ(notified.count(), after) << "nothing changed, nothing told";
}

} // namespace
} // namespace ui
