// The handler's branches over a real per-user socket, driven by the independent Python peer.

#include "handler_hooks.h"
#include "ipc_handler.h"
#include "option_changes.h"
#include "server_thread.h"

#include "app_control.h"
#include "events.h"
#include "key_release.h"
#include "main_queue.h"
#include "session_registries.h"

#include "config/app_names.h"
#include "config/config.h"
#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "config/permanent_password/passwords.h"
#include "config/rendezvous_server.h"
#include "config/settings_paths.h"
#include "config/trusted_devices.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"
#include "scripted_byte_stream.h"
#include "system_paths.h"
#include "user_name.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace libtarnwick::ipc {
namespace {

namespace connection = libtarnwick::server::connection;
namespace config = qel_common::config;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs a handler server on the socket with the empty postfix for each test. Messages come from a
// separate Python process, while the test sets and checks state directly, since the server thread
// shares its process.
class IpcHandler : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the isolated surroundings in which the server
        // then creates its socket.
        IsolatedTest::SetUp();
        server_ = std::make_unique<ServerThread>("");
        // The server starts on another thread. Without this wait the peer could try to connect
        // before the socket file exists.
        ASSERT_TRUE(qel_common::testing::wait_until([&] { return fs::exists(config::ipc_socket_path("")); }));
    }
    void TearDown() override
    {
        // The server stops before the hooks are cleared, so no handler can be calling one at that
        // moment. The hooks and role arguments are process-wide and would otherwise carry over
        // into the next test.
        server_.reset();
        set_switch_grant_registrar(nullptr);
        set_local_option_for_session(nullptr);
        set_nat_probe_starter(nullptr);
        connection::set_role_arguments(std::nullopt);
        IsolatedTest::TearDown();
    }

    // The replies to each message, in order, as the Python peer received them.
    std::vector<json> exchange(const std::vector<json>& messages)
    {
        std::string input;
        for (const auto& m : messages) {
            // dump escapes line breaks inside strings, so each message is exactly one input line
            // for the peer.
            input += m.dump() + "\n";
        }
        const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
        const auto out = qel_common::testing::run_command(
            {std::string(qel_common::testing::kDebianPython), script.string(), "exchange", config::ipc_socket_path("")},
            input);
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ(out.exit_code, 0);
        std::vector<json> replies;
        std::istringstream lines(out.out);
        // The peer prints one line for each message: a JSON array of the replies to it, which is
        // empty when none came.
        for (std::string line; std::getline(lines, line);) {
            replies.push_back(json::parse(line));
        }
        EXPECT_EQ(replies.size(), messages.size());
        // If the peer stopped early, the missing entries become null, so callers can index safely.
        // Null equals neither an empty array nor a reply, so their comparisons still fail.
        replies.resize(messages.size());
        return replies;
    }
    // Returns the array of replies to the message, not the first reply; a test that wants the
    // reply itself adds another [0].
    json one(const json& message) { return exchange({message})[0]; }

    // Held by pointer so that a test can stop the server before TearDown does.
    std::unique_ptr<ServerThread> server_;
};

// A null in the value's place makes this a question; any string there would make it a write.
json config_query(const std::string& name)
{
    return {{"t", "Config"}, {"c", {name, nullptr}}};
}
json config_reply(const std::string& name, const json& value)
{
    // The outer array is the list of replies that exchange returns, here with a single reply in
    // it.
    return json::array({{{"t", "Config"}, {"c", {name, value}}}});
}

// Asks the same kind of question before and after the key is confirmed, and covers the names whose
// answer is null.
TEST_F(IpcHandler, ConfigQueries)
{
    config::set_id("123456789");
    // The replies are checked by position below, so a query added in the middle shifts the indexes
    // after it.
    const auto before =
        exchange({config_query("id"), config_query("fingerprint"), config_query("no-such-name"), config_query("ID"),
                  config_query("permanent-password-set"), config_query("permanent-password-is-preset"),
                  config_query("rendezvous_servers"), config_query("trusted-devices"), config_query("voice-call-input"),
                  config_query("hide_cm")});
    EXPECT_EQ(before[0], config_reply("id", "123456789"));
    EXPECT_EQ(before[1], config_reply("fingerprint", nullptr)) << "not before the key is confirmed";
    EXPECT_EQ(before[2], config_reply("no-such-name", nullptr));
    EXPECT_EQ(before[3], config_reply("ID", nullptr)) << "names are exact bytes";
    EXPECT_EQ(before[4], config_reply("permanent-password-set", "N"));
    EXPECT_EQ(before[5], config_reply("permanent-password-is-preset", "N"));
    // The expected list is joined here independently of the handler, with a comma before each
    // server but the first.
    std::string servers;
    for (const auto& server : config::rendezvous_server_list()) {
        servers += (servers.empty() ? "" : ",") + server;
    }
    EXPECT_EQ(before[6], config_reply("rendezvous_servers", servers));
    EXPECT_EQ(before[7], config_reply("trusted-devices", "[]"));
    EXPECT_EQ(before[8], config_reply("voice-call-input", nullptr));
    EXPECT_EQ(before[9], config_reply("hide_cm", config::hide_cm_allowed() ? "true" : "false"))
        << "the default name Varno counts as custom";

    // Read before the confirmation, to show that confirming releases this same key and does not
    // make another.
    const auto key_pair = config::get_key_pair();
    config::set_key_confirmed(true);
    const auto after = one(config_query("fingerprint"));
    EXPECT_EQ(after, config_reply("fingerprint", fingerprint_text(key_pair.public_key)));
    EXPECT_EQ(fingerprint_text({0x01, 0xAB, 0xCD, 0xEF, 0x10}), "01ab cdef 10");
    EXPECT_EQ(fingerprint_text({}), "");

    // Secrets are compared, never printed.
    const auto temporary = one(config_query("temporary-password"));
    // EXPECT_EQ would print both passwords on a mismatch, so the comparison is done first and just
    // its result is tested.
    EXPECT_TRUE(temporary == config_reply("temporary-password", config::temporary_password()));
}

// Sends refused and accepted writes in one batch, then checks the stored state and the log, since
// most writes give no reply.
TEST_F(IpcHandler, ConfigSettings)
{
    config::set_id("111111111");
    // Makes the password write in the first batch a refused one; the setting is erased further
    // down to try the accepted case.
    config::OptionMapsWriter{&config::builtin_settings()}.set(config::builtin_settings(),
                                                              "disable-change-permanent-password", "Y");
    const std::string old_temporary = config::temporary_password();
    // The empty id comes first and the real one last, so the final id also shows that the refused
    // write did not block later ones.
    const auto replies = exchange({{{"t", "Config"}, {"c", {"id", ""}}},
                                   {{"t", "Config"}, {"c", {"permanent-password", "Secret-1234"}}},
                                   {{"t", "Config"}, {"c", {"temporary-password", "chosen-by-peer"}}},
                                   {{"t", "Config"}, {"c", {"unlock-pin", "4711"}}},
                                   {{"t", "Config"}, {"c", {"no-such-name", "x"}}},
                                   {{"t", "Config"}, {"c", {"id", "222222222"}}}});
    EXPECT_EQ(replies[0], json::array()) << "an empty id write answers nothing";
    // A refused password still gets an answer, unlike the refused id above.
    EXPECT_EQ(replies[1], config_reply("permanent-password", "N"));
    EXPECT_EQ(replies[2], json::array());
    EXPECT_EQ(replies[5], json::array());
    EXPECT_EQ(config::get_id(), "222222222");
    EXPECT_FALSE(config::get_key_confirmed());
    EXPECT_NE(config::temporary_password(), old_temporary);
    // The password did change, but not to the text the peer sent: that value is ignored.
    EXPECT_NE(config::temporary_password(), "chosen-by-peer");
    EXPECT_EQ(logs.count(qel_common::log::Level::Warn, "Ignoring empty id write over IPC"), 1u);
    EXPECT_EQ(logs.count(qel_common::log::Level::Warn, "Changing permanent password is disabled"), 1u);
    // The refused password write must not claim success in the log.
    EXPECT_EQ(logs.count("permanent-password updated"), 0u);
    // Two id writes were sent, and the empty one leaves a warning in place of this line.
    EXPECT_EQ(logs.count("id updated"), 1u);
    EXPECT_EQ(logs.count("temporary-password updated"), 1u);
    EXPECT_EQ(logs.count("unlock-pin updated"), 1u);
    // The names of the settings may be logged, but neither the password nor the pin may appear in
    // any record.
    EXPECT_FALSE(logs.mentions("Secret-1234"));
    EXPECT_FALSE(logs.mentions("4711"));

    config::OptionMapsWriter{&config::builtin_settings()}.erase(config::builtin_settings(),
                                                                "disable-change-permanent-password");
    // The same password as before, so the changed answer comes from the erased setting alone.
    EXPECT_EQ(one({{"t", "Config"}, {"c", {"permanent-password", "Secret-1234"}}}),
              config_reply("permanent-password", "Y"));
    EXPECT_EQ(logs.count("permanent-password updated"), 1u);
}

TEST_F(IpcHandler, OptionsWriteReleasesTheGuardBeforeTheSnapshotAlsoWhenTheReplyFails)
{
    // Each release of the guard adds the number of restart lines logged by then, which turns the
    // order of the two releases into numbers.
    std::vector<std::size_t> restarts_seen_by_guard;
    set_nat_probe_starter(
        [&](const NatProbeGuard&) { restarts_seen_by_guard.push_back(logs.count("server restart")); });
    // Changing this option is what makes the snapshot react with a server restart.
    const auto reply = one({{"t", "Options"}, {"c", {{"api-server", "https://api.example.net"}}}});
    EXPECT_EQ(reply, json::array({{{"t", "Options"}, {"c", nullptr}}}));
    // Zero means that the guard was released before the snapshot reacted. The restart line counted
    // next came after it.
    EXPECT_EQ(restarts_seen_by_guard, std::vector<std::size_t>{0});
    EXPECT_EQ(logs.count("server restart"), 1u);
    EXPECT_EQ(config::get_option("api-server"), "https://api.example.net");

    // Over a stream that refuses the reply.
    auto [stream, script] = qel_common::testing::ScriptedByteStream::make();
    // Makes the reply fail, to show that the reactions don't depend on the peer getting its
    // answer.
    script->fail_write(qel_common::make_error(qel_common::ErrorKind::BrokenPipe, "Broken pipe"));
    IpcConnection broken{std::move(stream)};
    // Calls the handler directly on this thread, with no server in between. The address differs
    // from the first one because storing an equal value would be no change and cause no restart.
    qel_common::runtime::block_on(
        handle_ipc_message(broken, Data{kind::Options{StringMap{{"api-server", "https://other.example.net"}}}}));
    // The second release saw one restart, the one from the first write. So the order held again,
    // and the second restart followed it.
    EXPECT_EQ(restarts_seen_by_guard, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(logs.count("server restart"), 2u);
    // Read back over the real socket: the option was stored although its own reply was lost.
    EXPECT_EQ(one({{"t", "Options"}, {"c", nullptr}})[0]["c"]["api-server"], "https://other.example.net");
}

TEST_F(IpcHandler, SocksWithAnEmptyProxyRemovesTheStoredOne)
{
    // Something has to be stored first, or the removal would prove nothing.
    config::set_socks_settings(config::Socks5Server{"socks5://127.0.0.1:1080", "user", "pw"});
    // User name and password are filled in on purpose: the empty proxy alone decides that this is
    // a removal.
    EXPECT_EQ(one({{"t", "Socks"}, {"c", {{"proxy", ""}, {"username", "u"}, {"password", "p"}}}}), json::array());
    EXPECT_FALSE(config::socks_settings());
    EXPECT_EQ(logs.count("socks updated"), 1u);
    // Removing a proxy asks for a restart just as setting one does.
    EXPECT_EQ(logs.count("server restart"), 1u);
    // A question is answered even when nothing is stored: one reply holding null, not an empty
    // list of replies.
    EXPECT_EQ(one({{"t", "Socks"}, {"c", nullptr}}), json::array({{{"t", "Socks"}, {"c", nullptr}}}));
}

// Sends the same six messages twice, before and after connections are recorded. The last two carry
// values, so the handler takes them for answers and drops them.
TEST_F(IpcHandler, SessionCountsWithAndWithoutRecords)
{
    const std::vector<json> questions = {
        {{"t", "VideoConnCount"}, {"c", nullptr}},   {{"t", "ControllingPeers"}, {"c", nullptr}},
        {{"t", "HasNoActiveConns"}, {"c", nullptr}}, {{"t", "ControlPermissionsRemoteModify"}, {"c", nullptr}},
        {{"t", "VideoConnCount"}, {"c", 3}},         {{"t", "HasNoActiveConns"}, {"c", true}}};
    const auto empty = exchange(questions);
    EXPECT_EQ(empty[0], json::array({{{"t", "VideoConnCount"}, {"c", 0}}}));
    EXPECT_EQ(empty[1], json::array({{{"t", "ControllingPeers"}, {"c", json::array()}}}));
    EXPECT_EQ(empty[2], json::array({{{"t", "HasNoActiveConns"}, {"c", true}}}));
    // Null stands for no recorded permission, which differs from false.
    EXPECT_EQ(empty[3], json::array({{{"t", "ControlPermissionsRemoteModify"}, {"c", nullptr}}}));
    EXPECT_EQ(empty[4], json::array()) << "a count present gets no reply";
    EXPECT_EQ(empty[5], json::array());

    // The flag of the second connection is what the expectations below turn on: three connections
    // are recorded, but the count is 2 and the list holds just the two whose flag is false.
    connection::add_authorized_connection({"peer-a", false});
    connection::add_authorized_connection({"peer-b", true});
    connection::add_authorized_connection({"peer-c", false});
    connection::add_control_permission({2});
    // Sets a count and gets no reply. The checks below do not read it back.
    EXPECT_EQ(one({{"t", "ControllingSessionCount"}, {"c", 2}}), json::array());
    const auto filled = exchange(questions);
    EXPECT_EQ(filled[0], json::array({{{"t", "VideoConnCount"}, {"c", 2}}}));
    EXPECT_EQ(filled[1], json::array({{{"t", "ControllingPeers"}, {"c", {"peer-a", "peer-c"}}}}));
    // Any recorded connection would do here; the answer was true while there were none.
    EXPECT_EQ(filled[2], json::array({{{"t", "HasNoActiveConns"}, {"c", false}}}));
    EXPECT_EQ(filled[3], json::array({{{"t", "ControlPermissionsRemoteModify"}, {"c", true}}}));
}

TEST_F(IpcHandler, TokenRequests)
{
    // The hook marks what passes through it, so the reply shows whether "get" asked the hook or
    // read the stored option directly.
    set_local_option_for_session([](std::string_view key) { return "gated:" + std::string{key}; });
    config::set_local_option("tok", "stored");
    const auto replies = exchange({{{"t", "WaylandScreencastRestoreToken"}, {"c", {"tok", "get"}}},
                                   {{"t", "WaylandScreencastRestoreToken"}, {"c", {"tok", "GET"}}},
                                   {{"t", "WaylandScreencastRestoreToken"}, {"c", {"tok", "clear"}}}});
    // The marked text, not "stored": the read went through the hook.
    EXPECT_EQ(replies[0], json::array({{{"t", "WaylandScreencastRestoreToken"}, {"c", {"tok", "gated:tok"}}}}));
    // The operation is case sensitive, and an unknown one is not answered.
    EXPECT_EQ(replies[1], json::array());
    EXPECT_EQ(replies[2], json::array({{{"t", "WaylandScreencastRestoreToken"}, {"c", {"tok", ""}}}}));
    // Checks the stored option itself, since the reply to "clear" is fixed text and proves nothing
    // about the store.
    EXPECT_EQ(config::get_local_option("tok"), "");
}

TEST_F(IpcHandler, SystemInfoAndPlainAnswers)
{
    connection::set_role_arguments(std::vector<std::string>{});
    // The question carries 0, so a reply of 42 can only come from the value set here.
    server::input_service::set_click_time(42);
    const auto replies = exchange({{{"t", "SystemInfo"}, {"c", nullptr}},
                                   {{"t", "ClickTime"}, {"c", 0}},
                                   {{"t", "NatType"}, {"c", nullptr}},
                                   {{"t", "OnlineStatus"}, {"c", nullptr}},
                                   {{"t", "SocksWs"}, {"c", nullptr}},
                                   {{"t", "SocksWs"}, {"c", {nullptr, "Y"}}}});
    // The three parts come from the same functions the handler uses, so this fixes the labels,
    // their order and the separators.
    EXPECT_EQ(replies[0], json::array({{{"t", "SystemInfo"},
                                        {"c", "log_path: " + config::log_dir().string() +
                                                  ", config: " + config::config_file_path("").string() +
                                                  ", username: " + platform::darwin::current_user_name()}}}));
    EXPECT_EQ(replies[1], json::array({{{"t", "ClickTime"}, {"c", 42}}}));
    EXPECT_EQ(replies[2], json::array({{{"t", "NatType"}, {"c", config::get_nat_type()}}}));
    EXPECT_EQ(replies[3], json::array({{{"t", "OnlineStatus"}, {"c", {0, false}}}}));
    EXPECT_EQ(replies[4], json::array({{{"t", "SocksWs"}, {"c", {nullptr, config::get_option("allow-websocket")}}}}));
    // A pair in the message marks it as an answer, so it is dropped even though its first half is
    // null.
    EXPECT_EQ(replies[5], json::array());
}

TEST_F(IpcHandler, DroppedKindsAnswerNothing)
{
    // Mixes kinds without a branch, question kinds that already carry an answer, and a name that
    // is no kind at all.
    const std::vector<json> messages = {
        {{"t", "Test"}},
        {{"t", "InstallOption"}, {"c", {"a", "b"}}},
        {{"t", "ChatMessage"}, {"c", {{"text", "hi"}}}},
        {{"t", "Theme"}, {"c", "dark"}},
        {{"t", "ConfirmedKey"}, {"c", {json::array({1}), json::array({2})}}},
        {{"t", "SwitchSidesUuid"}, {"c", {"00000000-0000-4000-8000-000000000000", "k", "Check", true}}},
        {{"t", "NoSuchKind"}, {"c", nullptr}},
    };
    // Each message must have its own, empty list: exchange also checks that the peer printed one
    // line per message, so a run cut short would not pass.
    for (const auto& replies : exchange(messages)) {
        EXPECT_EQ(replies, json::array());
    }
}

TEST_F(IpcHandler, SwitchSidesRequestAndGrants)
{
    std::vector<std::string> registered;
    // Stands in for the real registrar and keeps the text it was given, which must be the UUID in
    // the reply.
    set_switch_grant_registrar([&](std::string text) -> boost::asio::awaitable<void> {
        registered.push_back(text);
        co_return;
    });
    const auto reply = one({{"t", "SwitchSidesRequest"}, {"c", "peer-1"}});
    // Stops the test here on failure, because the next line indexes the first reply.
    ASSERT_EQ(reply.size(), 1u);
    const std::string uuid = reply[0]["c"];
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    // Position 14 follows eight digits, a hyphen, four digits and another hyphen, and holds the
    // version digit: 4 for a random UUID.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(registered, std::vector<std::string>{uuid});
    EXPECT_EQ(connection::switch_sides_request("peer-1").has_value(), true);
    // The registry, the registrar and the peer must all hold the same UUID.
    EXPECT_EQ(connection::uuid_text(*connection::switch_sides_request("peer-1")), uuid);

    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    // Installed before the grant is recorded, so that the grant's age is measured on the clock the
    // test controls.
    qel_common::set_clock(clock);
    // Written in upper case but checked in lower case below: the match is on the parsed value, not
    // on the text.
    const auto grant = *connection::parse_uuid_text("0123ABCD-0000-4000-8000-00000000BEEF");
    connection::record_switch_sides_grant("key-1", grant);
    // Just inside the ten seconds after which the last check finds a grant gone.
    clock->advance(std::chrono::milliseconds{9900});
    // The null at the end is the open flag that makes this a question; the answer below fills that
    // place with the result.
    auto check = [](std::string text, std::string action) {
        return json{{"t", "SwitchSidesUuid"}, {"c", {text, "key-1", action, nullptr}}};
    };
    auto answer = [](std::string text, std::string action, bool result) {
        return json::array({{{"t", "SwitchSidesUuid"}, {"c", {text, "key-1", action, result}}}});
    };
    const std::string lower = "0123abcd-0000-4000-8000-00000000beef";
    // The order matters: the first Check must leave the grant in place for Consume, and the first
    // Consume must take it away from the second.
    const auto replies = exchange(
        {check(lower, "Check"), check("not-a-uuid", "Check"), check(lower, "Consume"), check(lower, "Consume")});
    EXPECT_EQ(replies[0], answer(lower, "Check", true));
    // Text that is no UUID is answered with false and echoed unchanged, not dropped.
    EXPECT_EQ(replies[1], answer("not-a-uuid", "Check", false));
    EXPECT_EQ(replies[2], answer(lower, "Consume", true));
    EXPECT_EQ(replies[3], answer(lower, "Consume", false)) << "consumed once";
    // Needed again because the earlier grant was consumed; its age starts at the current fake
    // time.
    connection::record_switch_sides_grant("key-1", grant);
    // Exactly ten seconds, so the limit itself already counts as expired.
    clock->advance(std::chrono::seconds{10});
    EXPECT_EQ(one(check(lower, "Check")), answer(lower, "Check", false)) << "10 s old is gone";
    // The clock is process-wide, and TearDown does not reset it.
    qel_common::set_clock(nullptr);
}

// Covers the short end of the close sequence: keys released, then exit, with no relaunch.
TEST_F(IpcHandler, CloseInAnotherProcessReleasesKeysAndExits)
{
    std::vector<int> exits;
    // Records the status in place of exiting, since a real exit would end the test program. The
    // handler then returns from the exit call and has to stop by itself.
    platform::frameworks::app_control::set_process_exit([&](int status) { exits.push_back(status); });
    // This role is not the main process, which selects the short path.
    connection::set_role_arguments(std::vector<std::string>{"--cm"});
    auto queue = std::make_shared<platform::frameworks::dispatch::ThreadedMainQueue>();
    platform::frameworks::dispatch::set_main_queue(queue);
    platform::frameworks::cg::events::reset();
    // Marks a key as held, so that the close has something to release.
    server::input_service::record_pressed_key(server::input_service::CodePressedKey{45});
    EXPECT_EQ(one({{"t", "Close"}}), json::array());
    EXPECT_EQ(exits, std::vector<int>{-1});
    const auto passed = platform::frameworks::cg::events::passed();
    // Stops on failure, because the check after it reads the first event.
    ASSERT_EQ(passed.size(), 1u) << "the held key went up first";
    EXPECT_EQ(passed[0].event.type, platform::frameworks::cg::kEventKeyUp);
    EXPECT_TRUE(fs::exists(config::ipc_socket_path(""))) << "only the main process removes its socket";
    // The polite termination request is part of the main process's path and must not appear here.
    EXPECT_EQ(platform::frameworks::app_control::terminate_requests(), 0);
    platform::frameworks::dispatch::set_main_queue(nullptr);
    platform::frameworks::app_control::set_process_exit(nullptr);
}

// Steps through both pauses on a fake clock and checks what has and has not happened at each
// point.
TEST_F(IpcHandler, CloseInTheMainProcessReopensTheApplication)
{
    std::vector<int> exits;
    platform::frameworks::app_control::set_process_exit([&](int status) { exits.push_back(status); });
    connection::set_role_arguments(std::vector<std::string>{});
    const auto recorded = scratch() / "open.args";
    const auto recorder = scratch() / "open";
    {
        std::ofstream out(recorder);
        // Replaces the system's open command with a script that writes its arguments to a file,
        // one per line, so nothing is really launched.
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << recorded.string() << "\n";
    }
    fs::permissions(recorder, fs::perms::owner_all);
    qel_common::system_paths::set_override(qel_common::system_paths::Entry::Open, recorder);
    // Time stands still unless the test advances it, which makes the two pauses exact and quick.
    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    qel_common::set_clock(clock);
    // Taken as a base, so that the later comparison counts just the requests made during this
    // test.
    const int terminates = platform::frameworks::app_control::terminate_requests();

    // The peer's connection stays open while the handler sleeps; its answer is the socket's end.
    const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
    // On its own thread because run_command doesn't return until the peer ends, and the peer waits
    // for the connection to close.
    std::thread peer([&] {
        qel_common::testing::run_command(
            {std::string(qel_common::testing::kDebianPython), script.string(), "exchange", config::ipc_socket_path("")},
            "{\"t\":\"Close\"}\n");
    });
    // One pending wait means that the handler has reached its first pause. Advancing earlier would
    // move the clock before the deadline was computed and shift every step after it.
    ASSERT_TRUE(qel_common::testing::wait_until([&] { return clock->pending_waits() == 1; }));
    // The socket file goes before the first pause, not after it.
    EXPECT_FALSE(fs::exists(config::ipc_socket_path("")));
    // 1499 ms is one short of the first pause, so nothing may be launched yet; the single
    // millisecond after it completes the 1500.
    clock->advance(std::chrono::milliseconds{1499});
    EXPECT_FALSE(fs::exists(recorded));
    clock->advance(std::chrono::milliseconds{1});
    // Waits for the second pause as well as for the file, for the same reason as before: the clock
    // may move once the handler is waiting again.
    ASSERT_TRUE(qel_common::testing::wait_until([&] { return fs::exists(recorded) && clock->pending_waits() == 1; }));
    // The new instance is launched while this process is still running.
    EXPECT_EQ(platform::frameworks::app_control::terminate_requests(), terminates);
    // The whole second pause, after which the handler asks for termination and then exits.
    clock->advance(std::chrono::milliseconds{300});
    ASSERT_TRUE(qel_common::testing::wait_until([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int>{-1});
    // Both happened: the request to terminate, and the exit recorded above.
    EXPECT_EQ(platform::frameworks::app_control::terminate_requests(), terminates + 1);
    std::ifstream args(recorded);
    std::string first, second;
    std::getline(args, first);
    std::getline(args, second);
    // The flag asks for a new instance although one is already running.
    EXPECT_EQ(first, "-n");
    EXPECT_EQ(second, (system_root() / "Applications" / (config::app_name() + ".app")).string());
    // Must come before the join. The exit was only recorded, so the connection is still open;
    // stopping the server closes it, which lets the peer and its thread finish.
    server_.reset();
    peer.join();
    qel_common::set_clock(nullptr);
    qel_common::system_paths::clear_override(qel_common::system_paths::Entry::Open);
    platform::frameworks::app_control::set_process_exit(nullptr);
}

// Uses a real process and a real exit, which the tests with a replaced exit function can't show.
TEST_F(IpcHandler, CloseEndsTheTestPeerWithStatus255)
{
    // Frees the socket path for the child. With the old file left in place, the wait below could
    // succeed before the child is listening.
    server_.reset();
    fs::remove(config::ipc_socket_path(""));
    const auto peer_binary = qel_common::testing::binary_dir() / "src/ipc/ipc_test_peer";
    const pid_t pid = ::fork();
    // The child replaces itself with the peer program or exits, so it never runs on into the rest
    // of the test.
    if (pid == 0) {
        ::setenv("VARNO_SYSTEM_ROOT", system_root().c_str(), 1);
        qel_common::testing::exec_or_exit({peer_binary.string(), "serve", "", (scratch() / "peer.log").string()});
    }
    // The child creates the same socket path, so its appearance shows that it is ready for the
    // message.
    ASSERT_TRUE(qel_common::testing::wait_until([&] { return fs::exists(config::ipc_socket_path("")); }));
    const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
    qel_common::testing::run_command(
        {std::string(qel_common::testing::kDebianPython), script.string(), "exchange", config::ipc_socket_path("")},
        "{\"t\":\"Close\"}\n");
    int status = 0;
    // Blocks until the child has ended and collects its status, which also leaves no zombie
    // behind.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit status is meaningful only after a normal exit, not when a signal ended the child.
    ASSERT_TRUE(WIFEXITED(status));
    // The exit code -1 cut to its low eight bits: 255.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    // The child ran the main process's path, which removes its own socket.
    EXPECT_FALSE(fs::exists(config::ipc_socket_path("")));
}

} // namespace
} // namespace libtarnwick::ipc
