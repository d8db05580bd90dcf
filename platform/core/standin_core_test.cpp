// The stand-in core through the bridge's typed API: the demo profile, profile files, and the
// control API tests script it with.

#include "core_fixture.h"

#include <texture_sink_abi.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace bridge {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using standin_core::ReplyMode;
using Json = nlohmann::ordered_json;

// The text form of the id. sessionFrom makes the typed id for the API, while the control functions
// take this text directly.
const char* const kSession = "00112233-4455-6677-8899-aabbccddeeff";

// Gives each test a home directory of its own and keeps what its streams receive. The listeners
// hold references into the fixture, so they must be gone before `received` is.
class StandinCore : public testing::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // Process id and test name together keep tests that run in parallel processes out of each
        // other's home.
        home =
            std::filesystem::temp_directory_path() / ("standin_core_test_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier run could hold saved options, which the next load would
        // read over the profile's.
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }
    void TearDown() override
    {
        // The subscriptions go first, while what the base class set up still exists and `received`
        // can still take a late text.
        subscriptions.clear();
        CoreFixture::TearDown();
        std::filesystem::remove_all(home);
    }

    std::filesystem::path writeProfile(const std::string& text)
    {
        const auto path = home / "profile.json";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned. The file name is fixed: a second call in a test overwrites the
        // first profile.
        std::ofstream(path) << text;
        return path;
    }

    // Drives an asynchronous call to its result: an error at the start is returned as it is,
    // otherwise the queued work is settled once and the outcome read. A call that is still open
    // then gives a "TEST" error, so a reply that never comes fails the test and does not hang it.
    template <class T>
    Result<T, BridgeError> await(Result<Pending<T>, BridgeError> started)
    {
        if (!started) {
            return started.error();
        }
        settle();
        auto outcome = started->peek();
        if (!outcome) {
            return BridgeError{"TEST", "not settled", {}};
        }
        return *outcome;
    }

    // Every text the global stream opened with `argument` received.
    std::vector<std::string>& listen(const std::string& argument)
    {
        // A std::map keeps references to its values valid as more keys are added, so the listener
        // and the caller may both hold this one while other streams are opened.
        auto& seen = received[argument];
        subscriptions.push_back(api->startGlobalEventStream(argument).listen(
            [&seen](std::string text) { seen.push_back(std::move(text)); }));
        return seen;
    }

    std::filesystem::path home;
    std::map<std::string, std::vector<std::string>> received;
    std::vector<Subscription> subscriptions;
};

using StandinCoreDemo = StandinCore;
using StandinCoreControl = StandinCore;

TEST_F(StandinCoreDemo, AnswersWhatTheAppAsksAtStartUp)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    EXPECT_EQ(standin_core::profileName(), "demo");
    EXPECT_EQ(api->mainGetAppNameSync().value(), "Varno");
    EXPECT_EQ(await(api->mainGetMyId()).value(), "123456789");
    EXPECT_EQ(api->translate("Connect", "de_DE").value(), "Connect") << "translation echoes the key";
    EXPECT_TRUE(api->mainHideDock().value());
    EXPECT_FALSE(api->isCustomClient().value());
    EXPECT_FALSE(api->isIncomingOnly().value());
    EXPECT_FALSE(api->isOutgoingOnly().value());
    EXPECT_EQ(await(api->mainGetConnectStatus()).value(), R"({"status_num":1,"controlling_peers":[]})");
    // The parts must count as numbers: compared as text, "1.10.0" would come before "1.2.3".
    EXPECT_LT(api->versionToNumber("1.2.3").value(), api->versionToNumber("1.10.0").value());
    // Parts left out at the end count as zero.
    EXPECT_EQ(api->versionToNumber("2.0").value(), api->versionToNumber("2.0.0.0").value());

    EXPECT_EQ(api->mainGetInputSource().value(), "Input source 1");
    // The setter has to change what the getter answers, so this pair cannot come from a fixed
    // table entry alone.
    ASSERT_TRUE(await(api->mainSetInputSource(testing::sessionFrom(kSession), "Input source 2")));
    EXPECT_EQ(api->mainGetInputSource().value(), "Input source 2");
}

TEST_F(StandinCoreDemo, OptionScopesAndTheirFile)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    const auto session = testing::sessionFrom(kSession);
    // One write per scope through the API's own setters. The reads further down show that each
    // lands in its own scope and that the synchronous and asynchronous getters see the same value.
    ASSERT_TRUE(await(api->mainSetOption("allow-auto-update", "Y")));
    ASSERT_TRUE(await(api->mainSetLocalOption("theme", "dark")));
    ASSERT_TRUE(await(api->setLocalUiOption("ui-k", "ui-v")));
    ASSERT_TRUE(await(api->mainSetUserDefaultOption("view_style", "adaptive")));
    ASSERT_TRUE(await(api->mainSetPeerOption("987654321", "alias", "Demo")));
    ASSERT_TRUE(await(api->sessionPeerOption(session, "codec", "vp9")));
    ASSERT_TRUE(await(api->sessionToggleOption(session, "show-remote-cursor")));
    ASSERT_TRUE(await(api->sessionSetUiOption(session, "custom_scale_percent", "150")));
    // These scopes are written through the control API. The checks on the saved file and on the
    // reload below rely on this.
    standin_core::setProfileOption("buildin", "hide-help-cards", "Y");
    standin_core::setProfileOption("fixed", "api-server", "Y");
    standin_core::setProfileOption("cm", "hide_cm", "true");

    EXPECT_EQ(api->mainGetOptionSync("allow-auto-update").value(), "Y");
    EXPECT_EQ(await(api->mainGetOption("allow-auto-update")).value(), "Y");
    EXPECT_EQ(api->mainGetLocalOption("theme").value(), "dark");
    EXPECT_EQ(api->getLocalUiOption("ui-k").value(), "ui-v");
    EXPECT_EQ(api->mainGetUserDefaultOption("view_style").value(), "adaptive");
    EXPECT_EQ(api->mainGetPeerOptionSync("987654321", "alias").value(), "Demo");
    // Options are kept per peer id, so the alias of 987654321 does not show for peer 1, whose
    // missing option reads as an empty text.
    EXPECT_EQ(api->mainGetPeerOptionSync("1", "alias").value(), "");
    EXPECT_EQ(await(api->sessionGetPeerOption(session, "codec")).value(), "vp9");
    EXPECT_EQ(await(api->sessionGetOption(session, "codec")).value(), std::optional<std::string>("vp9"));
    // An optional result keeps a missing option apart from an empty one, where the plain text
    // getters answer "" for it.
    EXPECT_EQ(await(api->sessionGetOption(session, "none")).value(), std::nullopt);
    EXPECT_TRUE(api->sessionGetToggleOptionSync(session, "show-remote-cursor").value());
    EXPECT_EQ(await(api->sessionGetUiOption(session, "custom_scale_percent")).value(),
              std::optional<std::string>("150"));
    EXPECT_EQ(await(api->sessionGetUiOption(session, "codec")).value(), std::nullopt) << "apart from peer options";
    EXPECT_EQ(api->mainGetBuildinOption("hide-help-cards").value(), "Y");
    EXPECT_TRUE(api->mainIsOptionFixed("api-server").value());
    EXPECT_FALSE(api->mainIsOptionFixed("allow-auto-update").value());
    EXPECT_EQ(await(api->cmGetConfig("hide_cm")).value(), "true");
    // A session's scope is named "session," plus the id, and a peer's "peer," plus its id, as the
    // saved file shows below.
    EXPECT_EQ(standin_core::profileOption("session," + std::string(kSession), "codec"), "vp9");

    // The first toggle above turned the option on from unset, so the second must turn it off.
    ASSERT_TRUE(await(api->sessionToggleOption(session, "show-remote-cursor")));
    EXPECT_FALSE(api->sessionGetToggleOptionSync(session, "show-remote-cursor").value()) << "a toggle flips";
    ASSERT_TRUE(await(api->mainSetOption("allow-auto-update", "")));
    EXPECT_EQ(standin_core::profileOption("main", "allow-auto-update"), std::nullopt) << "the empty text removes";

    // The writable scopes live in one file of the app's home and come back with the next load.
    const auto file = home / ".config" / "Varno" / "core_options.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Masked with perms::all and compared as a whole: read and write for the owner and nothing for
    // anyone else, mode 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const Json saved = Json::parse(std::ifstream(file));
    EXPECT_EQ(saved["local"]["theme"], "dark");
    EXPECT_EQ(saved["peer,987654321"]["alias"], "Demo");
    EXPECT_FALSE(saved.contains("buildin")) << "only what the core's setters write is saved";
    // Session options are left out of the file although they were written through the API's
    // setters.
    EXPECT_FALSE(saved.contains("session," + std::string(kSession)));

    // Loading starts again from the demo data and lays the saved file over it. The theme comes
    // back from the file, while the buildin option set through the control API is gone.
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    EXPECT_EQ(api->mainGetLocalOption("theme").value(), "dark");
    EXPECT_EQ(api->mainGetInputSource().value(), "Input source 1");
    EXPECT_EQ(api->mainGetBuildinOption("hide-help-cards").value(), "");
}

TEST_F(StandinCoreDemo, AFileExtendsTheDemoProfile)
{
    // An answer in the file replaces the demo's answer of the same name, and options go into the
    // scope named by their key. What the file leaves out stays as in the demo.
    const auto path = writeProfile(R"({
        "extends": "demo",
        "answers": {"isIncomingOnly": true, "mainGetAppNameSync": "Varno Lite"},
        "options": {"buildin": {"main-window-always-on-top": "Y"}, "main": {"custom-rendezvous-server": "r.example"}}
    })");
    ASSERT_TRUE(standin_core::loadProfile(path.string(), home));
    EXPECT_EQ(standin_core::profileName(), path.string());
    EXPECT_TRUE(api->isIncomingOnly().value());
    EXPECT_EQ(api->mainGetAppNameSync().value(), "Varno Lite");
    EXPECT_EQ(await(api->mainGetMyId()).value(), "123456789") << "the rest is the demo's";
    EXPECT_EQ(api->mainGetBuildinOption("main-window-always-on-top").value(), "Y");
    EXPECT_EQ(api->mainGetOptionSync("custom-rendezvous-server").value(), "r.example");

    // Without "extends" only the file's own answers and the profile's code remain.
    ASSERT_TRUE(standin_core::loadProfile(writeProfile(R"({"answers": {"isOutgoingOnly": true}})").string(), home));
    EXPECT_TRUE(api->isOutgoingOnly().value());
    // The application name comes from the demo's table, so it is empty now. The translation below
    // still works because code, which every loaded profile has, answers it.
    EXPECT_EQ(api->mainGetAppNameSync().value(), "");
    EXPECT_EQ(api->translate("Home", "en").value(), "Home");
}

TEST_F(StandinCoreDemo, TheBuildVariantFilesExtendTheDemo)
{
    const std::filesystem::path dir = VARNO_CORE_PROFILES_DIR;
    ASSERT_TRUE(standin_core::loadProfile((dir / "incoming_only.json").string(), home));
    EXPECT_TRUE(api->isIncomingOnly().value());
    EXPECT_FALSE(api->isOutgoingOnly().value());
    EXPECT_EQ(await(api->mainGetMyId()).value(), "123456789");
    EXPECT_EQ(await(api->mainGetTemporaryPassword()).value(), "k7m2qx");
    // Loaded over the previous variant without a reset. The checks below show that the
    // incoming-only answer does not linger.
    ASSERT_TRUE(standin_core::loadProfile((dir / "outgoing_only.json").string(), home));
    EXPECT_FALSE(api->isIncomingOnly().value());
    EXPECT_TRUE(api->isOutgoingOnly().value());
    EXPECT_NE(await(api->mainLoadRecentPeersForAb("[]")).value(), "");
}

TEST_F(StandinCoreDemo, ABadProfileIsRefusedAndTheCoreAnswersEmpty)
{
    // One fault per case; `error` is a part of the expected message, not the whole of it.
    struct Case
    {
        const char* name;
        const char* text; // null: no such file
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "{nope", "not JSON"},
        {"not an object", "[1]", "not a JSON object"},
        {"a function the core lacks", R"({"answers": {"mainFly": true}})", "the core has no function mainFly"},
        {"a value of the wrong type", R"({"answers": {"isIncomingOnly": "yes"}})", "does not fit its result type"},
        {"an unknown scope", R"({"options": {"global": {}}})", "unknown scope global"},
        {"an option that is no text", R"({"options": {"main": {"k": 1}}})", "is not a text"},
        {"another base", R"({"extends": "other"})", "only \"demo\" can be extended"},
        {"an unknown key", R"({"answer": {}})", "unknown key answer"},
        {"no such file", nullptr, "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good profile is loaded before each bad one, so the checks below prove that a refused
        // load also drops the profile that was there.
        ASSERT_TRUE(standin_core::loadProfile("demo", home));
        const auto path = c.text ? writeProfile(c.text) : home / "missing.json";
        EXPECT_FALSE(standin_core::loadProfile(path.string(), home));
        const auto errors = standin_core::profileErrors();
        // Exactly one line is expected, so a single fault must not set off further messages.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].starts_with(path.string() + ": ")) << errors[0];
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_EQ(standin_core::profileName(), "");
        EXPECT_EQ(api->mainGetAppNameSync().value(), "");
        // Even translate, which code answers, is empty here: with no profile loaded, its code is
        // out of use too.
        EXPECT_EQ(api->translate("Home", "en").value(), "");
    }
    EXPECT_TRUE(standin_core::faults().empty()) << "a refused profile is no fault of the core";
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    // A good load clears the errors of the failed one before it.
    EXPECT_TRUE(standin_core::profileErrors().empty());
}

TEST_F(StandinCoreDemo, SavedOptionsThatDoNotParseAreListedAndLeftOut)
{
    std::filesystem::create_directories(home / ".config" / "Varno");
    std::ofstream(home / ".config" / "Varno" / "core_options.json") << "{broken";
    // Unlike a bad profile, a bad options file does not make the load fail. The fault is listed
    // and the demo's own answers stay in use.
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    ASSERT_EQ(standin_core::profileErrors().size(), 1u);
    EXPECT_EQ(api->mainGetAppNameSync().value(), "Varno");
}

TEST_F(StandinCoreDemo, ThemeEventsReachEveryWindowButTheMainOne)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    auto& main = listen("main");
    auto& cm = listen("cm");
    auto& remote = listen("remote,3");
    ASSERT_TRUE(await(api->mainChangeTheme("dark")));
    // The events are delivered after the reply, so settling again picks up one that was not there
    // yet when await returned.
    settle();
    // One event per window; the field named "dark" carries the name of the theme.
    const std::vector<std::string> want = {R"({"name":"theme","dark":"dark"})"};
    EXPECT_TRUE(main.empty());
    EXPECT_EQ(cm, want);
    EXPECT_EQ(remote, want);
}

TEST_F(StandinCoreDemo, TheDemoPeer)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    EXPECT_TRUE(await(api->mainPeerExists("987654321")).value());
    EXPECT_FALSE(await(api->mainPeerExists("1")).value());
    EXPECT_EQ(Json::parse(api->mainGetPeerSync("987654321").value())["id"], "987654321");
    auto& main = listen("main");
    ASSERT_TRUE(await(api->mainLoadRecentPeers()));
    settle();
    ASSERT_EQ(main.size(), 1u);
    const auto event = Json::parse(main[0]);
    EXPECT_EQ(event["name"], "load_recent_peers");
    // "peers" is itself a JSON text inside the event, so it is parsed a second time.
    EXPECT_EQ(Json::parse(event["peers"].get<std::string>())[0]["id"], "987654321");
}

TEST_F(StandinCoreDemo, TheDemoPeerAnswersEachChatMessageOnce)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    const auto session = testing::sessionFrom(kSession);
    std::vector<Json> chat;
    // Keeps the chat events alone; frames and the session's other events pass through the same
    // stream and are dropped here.
    subscriptions.push_back(api->sessionStart(session, "987654321").listen([&chat](EventToUI item) {
        if (const auto* event = item.asEvent(); event && Json::parse(event->field0)["name"] == "chat_client_mode") {
            chat.push_back(Json::parse(event->field0));
        }
    }));
    ASSERT_TRUE(await(api->sessionSendChat(session, "hello")));
    ASSERT_TRUE(await(api->sessionSendChat(session, "are you there?")));
    EXPECT_TRUE(chat.empty()) << "the answers come with the peer's next tick";
    ASSERT_TRUE(standin_core::stepDemoPeer(kSession));
    // The second step is what proves "once": two messages give two answers in all, and an answer
    // repeated on a later tick would raise the count.
    ASSERT_TRUE(standin_core::stepDemoPeer(kSession));
    settle();
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_FALSE(chat[0].value("text", "").empty());
    // The answer does not depend on the message: both questions get the same event.
    EXPECT_EQ(chat[1], chat[0]);
    (void)api->sessionClose(session);
    settle();
}

TEST_F(StandinCoreDemo, TheDemoPeersTwoDisplaysFollowTheSessionsChoice)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    const auto session = testing::sessionFrom(kSession);
    std::vector<Json> events;
    std::vector<std::int32_t> frames;
    // Starts with display 1 alone, so the checks below can tell the requested display from a
    // default of 0.
    subscriptions.push_back(api->sessionStartWithDisplays(session, "987654321", {1}).listen([&](EventToUI item) {
        if (const auto* event = item.asEvent()) {
            events.push_back(Json::parse(event->field0));
        } else if (const auto* rgba = item.asRgba()) {
            frames.push_back(rgba->field0);
        }
    }));
    // Clears both logs before stepping, so that the checks after a tick see the output of that
    // step alone. A failed ASSERT in here leaves the lambda, not the test.
    auto tick = [&] {
        events.clear();
        frames.clear();
        ASSERT_TRUE(standin_core::stepDemoPeer(kSession));
        settle();
    };
    auto named = [&](const std::string& name) {
        std::vector<Json> out;
        std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                     [&](const Json& e) { return e["name"] == name; });
        return out;
    };
    // This goes through the frame functions of the recorder, so it gives 0 once a frame was taken
    // and until a new one is ready.
    auto frameBytes = [&](std::size_t display) { return api->sessionGetRgbaSize(session, display).value(); };

    tick();
    const auto info = named("peer_info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0]["current_display"], "1") << "the display the session started with";
    const auto displays = Json::parse(info[0]["displays"].get<std::string>());
    ASSERT_EQ(displays.size(), 2u);
    // The ordered JSON type keeps the keys as they came, so this comparison also fixes their
    // order.
    EXPECT_EQ(displays[0].dump(), R"({"x":0,"y":0,"width":1280,"height":720,"cursor_embedded":0,)"
                                  R"("original_width":1280,"original_height":720})");
    // The second display lies directly to the right of the first: its x of 1280 is the first one's
    // width.
    EXPECT_EQ(displays[1].dump(), R"({"x":1280,"y":0,"width":1024,"height":768,"cursor_embedded":0,)"
                                  R"("original_width":1024,"original_height":768})");
    EXPECT_EQ(frames, std::vector<std::int32_t>{1});
    // Four bytes for each pixel: 1024 × 768 × 4 = 3145728.
    EXPECT_EQ(frameBytes(1), 1024u * 768 * 4);

    // Both displays: one "switch_display" each on the next tick, then a frame of each.
    ASSERT_TRUE(await(api->sessionSwitchDisplay(true, session, {0, 1})));
    (void)api->sessionNextRgba(session, 1);
    // The call above took display 1's frame and cleared its ready flag, so the frame checked after
    // this tick is a new one.
    tick();
    const auto switched = named("switch_display");
    ASSERT_EQ(switched.size(), 2u);
    EXPECT_EQ(switched[0]["display"], "0");
    EXPECT_EQ(switched[1]["display"], "1");
    EXPECT_EQ(switched[1]["x"], "1280");
    EXPECT_EQ(switched[1]["width"], "1024");
    EXPECT_EQ(switched[1]["height"], "768");
    EXPECT_EQ((std::vector<std::int32_t>{0, 1}), frames);
    EXPECT_EQ(frameBytes(0), 1280u * 720 * 4);

    // A list naming none of its displays changes nothing.
    ASSERT_TRUE(await(api->sessionSwitchDisplay(true, session, {7, -1})));
    (void)api->sessionNextRgba(session, 0);
    (void)api->sessionNextRgba(session, 1);
    // Both frames were taken first, so the two frames seen after this tick show that the earlier
    // choice of displays still holds.
    tick();
    EXPECT_TRUE(named("switch_display").empty());
    EXPECT_EQ((std::vector<std::int32_t>{0, 1}), frames);

    // Unplugging display 0: the list it posts at once holds the other one, now display 0.
    events.clear();
    // The two displays are 0 and 1, so 2 is refused; the single sync event below shows that the
    // refusal posted nothing.
    EXPECT_FALSE(standin_core::unplugDemoDisplay(kSession, 2));
    ASSERT_TRUE(standin_core::unplugDemoDisplay(kSession, 0));
    settle();
    const auto sync = named("sync_peer_info");
    ASSERT_EQ(sync.size(), 1u);
    const auto left = Json::parse(sync[0]["displays"].get<std::string>());
    ASSERT_EQ(left.size(), 1u);
    // The remaining display keeps its place on the desktop, x = 1280, although its number changes
    // from 1 to 0.
    EXPECT_EQ(left[0]["x"], 1280);
    (void)api->sessionNextRgba(session, 0);
    (void)api->sessionNextRgba(session, 1);
    tick();
    EXPECT_EQ(frames, std::vector<std::int32_t>{0});
    // The size proves the renumbering: display 0 now has the 1024 × 768 frames that display 1 had
    // before.
    EXPECT_EQ(frameBytes(0), 1024u * 768 * 4);
    (void)api->sessionClose(session);
    settle();
}

// Adds one source of answers at a time, from the weakest to the strongest, and reads the same
// option after each step. The order shown is queued, standing, function, profile.
TEST_F(StandinCoreControl, AnswerPrecedence)
{
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    const char* symbol = "wire_main_get_option_sync";
    auto read = [&] { return api->mainGetOptionSync("k").value(); };
    EXPECT_EQ(read(), "") << "the profile's code: no such option";
    standin_core::setProfileOption("main", "k", "profile");
    EXPECT_EQ(read(), "profile");
    standin_core::setAnswerFunction(symbol, [](const standin_core::RecordedCall& call) {
        return Answer::value(CoreValue::text("fn " + call.arguments[0].bytes));
    });
    EXPECT_EQ(read(), "fn k");
    standin_core::setAnswer(symbol, Answer::value(CoreValue::text("standing")));
    EXPECT_EQ(read(), "standing");
    standin_core::queueAnswer(symbol, Answer::value(CoreValue::text("once")));
    EXPECT_EQ(read(), "once");
    // A queued answer serves one call; the standing one beneath it was not lost.
    EXPECT_EQ(read(), "standing");
    standin_core::clearAnswer(symbol);
    EXPECT_EQ(read(), "profile") << "clearAnswer undoes both the standing answer and the function";

    // The table comes after the code, and without a profile the empty value.
    EXPECT_EQ(api->mainGetAppNameSync().value(), "Varno");
    // The API object goes before the core is reset, and a new one is made on the same bridge
    // instance afterwards.
    api.reset();
    standin_core::reset();
    auto made = TarnwickImpl::create(*instance, lookup());
    ASSERT_TRUE(made);
    api = std::move(made).value();
    // The reset also removed the profile, so only the empty value of the result type is left.
    EXPECT_EQ(api->mainGetAppNameSync().value(), "");
    EXPECT_EQ(read(), "");
}

TEST_F(StandinCoreControl, AnswerFunctionsSeeTheArgumentsAndAThrowIsAFault)
{
    standin_core::setAnswerFunction("wire_main_get_peer_option", [](const standin_core::RecordedCall& call) {
        // Calling the control API from inside is allowed.
        standin_core::setProfileOption("cm", "seen", call.arguments[1].bytes);
        return Answer::value(CoreValue::text(call.arguments[0].bytes + "/" + call.arguments[1].bytes));
    });
    // The function sees the arguments in the order of the signature: peer id first, then the key.
    EXPECT_EQ(await(api->mainGetPeerOption("77", "alias")).value(), "77/alias");

    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    standin_core::setAnswerFunction(
        "wire_translate", [](const standin_core::RecordedCall&) -> Answer { throw std::runtime_error("broken"); });
    auto failed = api->translate("Home", "en");
    // The exception does not come through the call: the caller gets a failed result, and the core
    // notes one fault naming the symbol and the exception's text.
    ASSERT_FALSE(failed);
    const auto faults = standin_core::faults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "wire_translate: the answer function threw: broken");
    standin_core::reset();
}

TEST_F(StandinCoreControl, HeldRepliesAreReleasedFromAnyThread)
{
    standin_core::setReplyMode("wire_main_get_my_id", ReplyMode::Manual);
    auto first = api->mainGetMyId();
    auto second = api->mainGetMyId();
    ASSERT_TRUE(first && second);
    settle();
    // Settling does nothing for these calls: in Manual mode the core computes no answer and merely
    // keeps the port.
    EXPECT_FALSE(first->isSettled());
    const auto held = standin_core::heldPorts("wire_main_get_my_id");
    ASSERT_EQ(held.size(), 2u);
    // The ports are answered in reverse order and from another thread, so each reply has to find
    // its own call by port. The join makes sure both posts are made before the settle below.
    std::thread([&] {
        standin_core::postValue(held[1], CoreValue::text("two"));
        standin_core::postError(held[0], "E", "no id");
    }).join();
    settle();
    EXPECT_EQ(second->peek()->value(), "two");
    EXPECT_EQ(first->peek()->error().message, "no id");
    // An answered port leaves the held list, whether it got a value or an error.
    EXPECT_TRUE(standin_core::heldPorts("wire_main_get_my_id").empty());
}

TEST_F(StandinCoreControl, StreamsByTheirArgument)
{
    auto& main = listen("main");
    auto& remote = listen("remote,3");
    // The arguments are listed in the order in which the streams were opened.
    EXPECT_EQ(standin_core::globalStreamArguments(), (std::vector<std::string>{"main", "remote,3"}));
    int reached = 0;
    // The join comes before `reached` is read, so the plain int needs no further protection.
    std::thread([&] { reached = standin_core::postText("remote,3", "from a thread"); }).join();
    EXPECT_EQ(reached, 1);
    // The result is the number of streams reached; posting to an argument nobody listens to is no
    // error.
    EXPECT_EQ(standin_core::postText("cm", "nobody"), 0);
    settle();
    EXPECT_TRUE(main.empty());
    EXPECT_EQ(remote, std::vector<std::string>{"from a thread"});

    // Takes the bridge down from the outside in: the listeners, then the API, then the instance,
    // after which posts to the streams' ports are refused.
    subscriptions.clear();
    api.reset();
    instance.reset();
    EXPECT_EQ(standin_core::postText("main", "late"), 0) << "a closed stream takes nothing";
    // The refused post dropped "main" from the list. "remote,3" is just as closed, but nothing was
    // posted to it since.
    EXPECT_EQ(standin_core::globalStreamArguments(), std::vector<std::string>{"remote,3"})
        << "a stream counts as closed once its port refused a post";
}

// A sink that keeps the last frame presented through it, as the host's sinks do.
struct RecordingSink
{
    static std::uint8_t* acquire(void* ctx, std::int32_t width, std::int32_t height, std::int32_t* stride)
    {
        auto* self = static_cast<RecordingSink*>(ctx);
        // Null stands for a refused buffer, which postTextureFrame must report as a failure.
        if (self->closed) {
            return nullptr;
        }
        *stride = width * 4 + 8; // padded rows: the core must honour the stride
        self->size = {width, height};
        // With a width of 2 the stride is 2 × 4 + 8 = 16, so two rows take 32 bytes, zeroed anew
        // for each frame.
        self->buffer.assign(std::size_t(*stride) * std::size_t(height), 0);
        return self->buffer.data();
    }
    static void present(void* ctx) { ++static_cast<RecordingSink*>(ctx)->presents; }

    // Holds the sink's own address as context, and its own address is the handle given to the
    // core. A sink must therefore stay where it was built while it is registered.
    VarnoTextureSink abi{this, &acquire, &present};
    bool closed = false;
    std::vector<std::uint8_t> buffer;
    std::pair<std::int32_t, std::int32_t> size{};
    int presents = 0;
};

TEST_F(StandinCoreControl, TextureFramesGoThroughTheLatestRegisteredSink)
{
    const auto session = testing::sessionFrom(kSession);
    std::vector<EventToUI_Texture> items;
    subscriptions.push_back(api->sessionStart(session, "1").listen([&](EventToUI item) {
        if (const auto* texture = item.asTexture()) {
            items.push_back(*texture);
        }
    }));
    settle();
    const std::vector<std::uint8_t> frame{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; // 2 × 2
    RecordingSink first;
    RecordingSink second;
    RecordingSink gpu;
    // The handle is the address of the sink's function table, passed through the API as a plain
    // number.
    auto address = [](RecordingSink& sink) { return reinterpret_cast<std::size_t>(&sink.abi); };

    EXPECT_FALSE(standin_core::postTextureFrame(kSession, 0, 2, 2, frame)) << "nothing registered yet";
    ASSERT_TRUE(api->sessionRegisterPixelbufferTexture(session, 0, address(first)));
    ASSERT_TRUE(api->sessionRegisterGpuTexture(session, 0, address(gpu)));
    // Replaces `first` but not `gpu`: each kind of texture has a slot of its own for the display.
    ASSERT_TRUE(api->sessionRegisterPixelbufferTexture(session, 0, address(second)));
    EXPECT_FALSE(standin_core::postTextureFrame(kSession, 1, 2, 2, frame)) << "another display has none";
    // 3 × 2 pixels need 24 bytes and the frame has 16.
    EXPECT_FALSE(standin_core::postTextureFrame(kSession, 0, 3, 2, frame)) << "bytes that do not fit the size";
    ASSERT_TRUE(standin_core::postTextureFrame(kSession, 0, 2, 2, frame));
    EXPECT_EQ(first.presents, 0) << "the later registration replaced the earlier one";
    ASSERT_EQ(second.presents, 1);
    EXPECT_EQ(second.size, std::make_pair(2, 2));
    EXPECT_EQ(std::vector<std::uint8_t>(second.buffer.begin(), second.buffer.begin() + 8),
              std::vector<std::uint8_t>(frame.begin(), frame.begin() + 8));
    // The sink's second row starts at byte 16, the frame's at byte 8. A copy that ignored the
    // stride would have put it at 8.
    EXPECT_EQ(std::vector<std::uint8_t>(second.buffer.begin() + 16, second.buffer.begin() + 24),
              std::vector<std::uint8_t>(frame.begin() + 8, frame.end()))
        << "the second row starts at the sink's stride";
    // The last argument picks the GPU sink registered above, not the pixelbuffer one.
    ASSERT_TRUE(standin_core::postTextureFrame(kSession, 0, 2, 2, frame, true));
    EXPECT_EQ(gpu.presents, 1);

    // A closed sink refuses the buffer; handle 0 withdraws the registration.
    gpu.closed = true;
    EXPECT_FALSE(standin_core::postTextureFrame(kSession, 0, 2, 2, frame, true));
    ASSERT_TRUE(api->sessionRegisterPixelbufferTexture(session, 0, 0));
    EXPECT_FALSE(standin_core::postTextureFrame(kSession, 0, 2, 2, frame));
    // Still the one frame from before: neither the refused GPU post nor the post after the
    // withdrawal reached this sink.
    EXPECT_EQ(second.presents, 1);
    settle();
    // One event for each post that succeeded, display first and then the GPU flag. The failed
    // posts announced nothing.
    EXPECT_EQ(items, (std::vector<EventToUI_Texture>{{0, false}, {0, true}}));

    std::vector<std::int64_t> handles;
    for (const auto& call : standin_core::calls()) {
        if (call.symbol == "wire_session_register_pixelbuffer_texture") {
            handles.push_back(call.arguments[2].integer);
        }
    }
    EXPECT_EQ(handles, (std::vector<std::int64_t>{std::int64_t(address(first)), std::int64_t(address(second)), 0}))
        << "every registration is recorded with its handle, 0 included";
    (void)api->sessionClose(session);
    settle();
}

TEST_F(StandinCoreDemo, WithDemoTexturesThePeerDrawsIntoTheSinksAndMovesItsCursor)
{
    ::setenv("VARNO_DEMO_TEXTURES", "1", 1);
    // The variable is set before the load and stays set until the ticks are done, so both see it.
    ASSERT_TRUE(standin_core::loadProfile("demo", home));
    EXPECT_TRUE(api->mainGetUseTextureRender().value());
    const auto session = testing::sessionFrom(kSession);
    std::vector<Json> events;
    std::vector<EventToUI_Texture> textures;
    int frames = 0;
    subscriptions.push_back(api->sessionStart(session, "987654321").listen([&](EventToUI item) {
        if (const auto* event = item.asEvent()) {
            events.push_back(Json::parse(event->field0));
        } else if (const auto* texture = item.asTexture()) {
            textures.push_back(*texture);
        } else {
            ++frames;
        }
    }));
    RecordingSink sink;
    ASSERT_TRUE(api->sessionRegisterPixelbufferTexture(session, 0, reinterpret_cast<std::size_t>(&sink.abi)));
    // Three ticks make it possible to tell what is sent once, the cursor's shape, from what is
    // sent on each tick, its position and a frame.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(standin_core::stepDemoPeer(kSession));
    }
    settle();
    ::unsetenv("VARNO_DEMO_TEXTURES");
    EXPECT_EQ(frames, 0) << "a registered sink takes every frame";
    // Display 0 through the pixelbuffer sink each time; no GPU sink was registered.
    EXPECT_EQ(textures, (std::vector<EventToUI_Texture>{{0, false}, {0, false}, {0, false}}));
    EXPECT_EQ(sink.presents, 3);
    EXPECT_EQ(sink.size, std::make_pair(1280, 720));

    std::vector<Json> cursors;
    std::vector<std::pair<std::string, std::string>> positions;
    for (const auto& e : events) {
        if (e["name"] == "cursor_data") {
            cursors.push_back(e);
        } else if (e["name"] == "cursor_position") {
            positions.emplace_back(e["x"], e["y"]);
        }
    }
    // The shape arrives once for the three ticks: 32 × 32 pixels with four values each, 4096 in
    // all.
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0]["width"], 32);
    EXPECT_EQ(cursors[0]["height"], 32);
    EXPECT_EQ(cursors[0]["colors"].size(), 32u * 32 * 4);
    ASSERT_EQ(positions.size(), 3u);
    // The middle of the 1280 × 720 display is at 640, 360, and 640 + 200 gives 840. The
    // coordinates are sent as texts.
    EXPECT_EQ(positions[0], std::make_pair(std::string("840"), std::string("360"))) << "200 px right of the middle";
    EXPECT_NE(positions[1], positions[0]);
    (void)api->sessionClose(session);
    settle();
}

TEST_F(StandinCoreControl, CallsAsTheyRead)
{
    (void)api->translate("Failed to connect", "en");
    (void)api->sessionNextRgba(testing::sessionFrom(kSession), 1);
    (void)api->queryOnlines({"1", "2"});
    (void)api->cmLoginRes(4, true);
    settle();
    // One line per call in the order made, covering a text, a session id, a list and a bool as
    // formatCall writes them.
    const std::vector<std::string> want = {"translate(Failed to connect, en)",
                                           std::string("sessionNextRgba(") + kSession + ", 1)", "queryOnlines([1, 2])",
                                           "cmLoginRes(4, true)"};
    EXPECT_EQ(standin_core::formattedCalls(), want);
    standin_core::setCallRecording(false);
    (void)api->translate("Home", "en");
    // The count stays at the four calls from before; the call made with recording off is still
    // answered but not logged.
    EXPECT_EQ(standin_core::calls().size(), want.size()) << "recording off keeps nothing";
}

TEST_F(StandinCoreControl, MethodNamesAndJsonValues)
{
    EXPECT_EQ(standin_core::symbolOf("translate"), "wire_translate");
    // The index is keyed by the typed API's method names, so a symbol passed in finds nothing and
    // gives an empty text.
    EXPECT_EQ(standin_core::symbolOf("wire_translate"), "");
    // The function's result type decides how the JSON is read: true fills `flag` for a bool, 7
    // fills `integer` for a number.
    EXPECT_EQ(standin_core::valueFromJson("wire_is_incoming_only", "true")->flag, true);
    EXPECT_EQ(standin_core::valueFromJson("wire_version_to_number", "7")->integer, 7);
    // A text does not fit a bool result, and an unknown symbol has no type to check against; both
    // give no value, so callers must test before dereferencing.
    EXPECT_FALSE(standin_core::valueFromJson("wire_is_incoming_only", "\"yes\""));
    EXPECT_FALSE(standin_core::valueFromJson("wire_nothing", "true"));
}

} // namespace
} // namespace bridge
