/*
 * Runs register_switch_grant against a Node peer that gives scripted answers, then compares the
 * grant's log records, the requests the peer printed and the number it served. SetUp fixes the
 * clock, serve() starts the peer and points the "api-server" option at it, and run() blocks until
 * the task ends. That order matters, and a test that changes the API server after a run has to
 * restart the process state first. The last test swaps the peer for a socket that never answers,
 * to watch the key copy while a request is pending.
 */
#include "switch_grant.h"

#include "api_request.h"

#include "clock.h"
#include "config/config.h"
#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "log.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"
#include "runtime_driver.h"

#include <boost/asio/ip/tcp.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Given both to the task and to the fake server's command line; the first test also searches the
// raw request for it.
constexpr const char* kCode = "2f1c0b8e-7d4a-4c3b-9a6e-5f0d1e2c3b4a";

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

class SwitchGrant : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // sodium_init returns 1 when the library is already initialized, so anything from 0 up is
        // a success.
        ASSERT_GE(sodium_init(), 0);
        // The extra 500 ms show that the timestamp is cut to whole seconds: 1700000000500 becomes
        // "1700000000".
        clock_->set_system_now(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'500)));
        qel_common::set_clock(clock_);
    }

    // The fake API server with its answers, set as the API server.
    void serve(const std::vector<std::string>& answers)
    {
        const auto script = qel_common::testing::source_dir() / "src/common/testing/fake_api_server.js";
        // The public key goes along so that the peer can check signatures; the answers follow as
        // one argument each, a status and then a body.
        std::vector<std::string> argv{"/usr/bin/env", "node", script.string(),
                                      base64(config::get_key_pair().public_key), kCode};
        argv.insert(argv.end(), answers.begin(), answers.end());
        server_ = std::make_unique<qel_common::testing::PeerProcess>(argv);
        // The port is the first line the peer prints; reading it here leaves the request lines for
        // next_requests.
        const auto port = server_->read_line();
        // A failed assertion returns from serve() alone, and the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(port)
            << "the fake API server did not start: is node or npm tweetnacl missing (scripts/install-deps)?";
        config::set_option("api-server", "http://127.0.0.1:" + *port);
    }

    void run() { qel_common::runtime::block_on(register_switch_grant(kCode)); }

    // The next `n` requests the server printed.
    std::vector<nlohmann::json> next_requests(std::size_t n)
    {
        // A line that does not come makes the result shorter, so the tests assert the size before
        // indexing.
        std::vector<nlohmann::json> seen;
        for (std::size_t i = 0; i < n; ++i) {
            if (const auto line = server_->read_line()) {
                seen.push_back(nlohmann::json::parse(*line));
            }
        }
        return seen;
    }

    // How many switch-grant requests the server got.
    std::string served()
    {
        // Asks whatever "api-server" names at that moment, so the option must point at the fake
        // server. A failed request returns its error text, which then shows up in the comparison.
        auto count = qel_common::runtime::block_on(post_over_http(config::get_option("api-server") + "/count", "", ""));
        return count ? count->second : count.error().text;
    }

    // The grant's own records.
    std::vector<std::string> records() const
    {
        std::vector<std::string> texts;
        for (const auto& record : logs.records()) {
            // The same target as kTarget in switch_grant.cpp; records of other targets, such as
            // those of the HTTP code, do not count.
            if (record.target == "libtarnwick::qels_http::sync") {
                texts.push_back(record.text);
            }
        }
        return texts;
    }

    std::shared_ptr<qel_common::testing::FakeClock> clock_ = std::make_shared<qel_common::testing::FakeClock>();
    std::unique_ptr<qel_common::testing::PeerProcess> server_;
};

TEST_F(SwitchGrant, AcceptedWithTheMembersInOrderAndAValidSignature)
{
    serve({R"(200 {"accepted":true})"});
    run();
    EXPECT_THAT(records(), IsEmpty());
    const auto seen = next_requests(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["path"], "/api/switch-grant");
    // Compared as an array, so the order of the members matters and not just their presence.
    EXPECT_EQ(seen[0]["members"], nlohmann::json::parse(R"(["id","signature","switch_code_verifier","timestamp"])"));
    EXPECT_EQ(seen[0]["body"]["id"], config::get_id());
    EXPECT_EQ(seen[0]["body"]["timestamp"], "1700000000");
    // 64 signature bytes fill 22 base64 groups of four characters, padding included: 88.
    EXPECT_EQ(seen[0]["body"]["signature"].get<std::string>().size(), 88u);
    EXPECT_EQ(seen[0]["verifier_ok"], true);
    EXPECT_EQ(seen[0]["signature_ok"], true);
    EXPECT_EQ(seen[0]["raw"].get<std::string>().find(kCode), std::string::npos) << "the code itself never travels";
    EXPECT_EQ(served(), "1");
}

TEST_F(SwitchGrant, ServerTimeRetrySignsTheNewTimestamp)
{
    // The server's time is 1000 seconds behind the fake clock, so the second timestamp cannot be
    // the local one by chance.
    serve({R"(200 {"accepted":false,"server_time":1699999000})", R"(200 {"accepted":true})"});
    run();
    EXPECT_THAT(records(), ElementsAre("Switch grant timestamp rejected, retrying with server time"));
    const auto seen = next_requests(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1]["body"]["timestamp"], "1699999000");
    EXPECT_EQ(seen[1]["signature_ok"], true);
    // The verifier depends on the code alone and must not change with the new timestamp.
    EXPECT_EQ(seen[1]["body"]["switch_code_verifier"], seen[0]["body"]["switch_code_verifier"]);
}

TEST_F(SwitchGrant, Answers)
{
    struct Case
    {
        const char* answer;
        std::vector<std::string> records;
        // The count is text because served() returns the response body unparsed.
        const char* served;
    };
    const std::string retry = "Switch grant timestamp rejected, retrying with server time";
    // The -5 row scripts one answer but expects two requests, the second refused like the first.
    // 9223372036854775808 is one above the largest signed 64-bit value, so it brings no retry. The
    // last two rows show that spaces around the JSON are accepted and that the 500 status does not
    // override an accepting body.
    const Case cases[] = {
        {R"(200 {"accepted":false,"server_time":-5})",
         {retry, "Failed to register switch grant after retrying with server time"},
         "2"},
        {R"(200 {"accepted":false,"server_time":1.5})", {"Failed to register switch grant: rejected by server"}, "1"},
        {R"(200 {"accepted":false})", {"Failed to register switch grant: rejected by server"}, "1"},
        {R"(200 {"accepted":false,"server_time":9223372036854775808})",
         {"Failed to register switch grant: rejected by server"},
         "1"},
        {"200 {}", {"Failed to register switch grant: missing accepted response"}, "1"},
        {"200 []", {"Failed to register switch grant: missing accepted response"}, "1"},
        {R"(200 {"accepted":"true"})", {"Failed to register switch grant: missing accepted response"}, "1"},
        {R"(200  {"accepted":true} )", {}, "1"},
        {R"(500 {"accepted":true})", {}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The UI option cache is made once per process: each server is a fresh start.
        restart_process_state();
        // Drops the records of the previous row, which would otherwise be compared again.
        logs.clear();
        // No fallback through the rendezvous server: the 500 answer's body is the result.
        config::set_option("allow-websocket", "Y");
        // Assigning the new peer to server_ destroys the one of the previous row.
        serve({c.answer});
        run();
        EXPECT_EQ(records(), c.records);
        EXPECT_EQ(served(), c.served);
    }
}

TEST_F(SwitchGrant, AnswerThatIsNotJsonNamesTheParserMessage)
{
    serve({"200 accepted"});
    run();
    const auto seen = records();
    ASSERT_EQ(seen.size(), 1u);
    // Just the start is compared, since the rest is the parser's own wording.
    EXPECT_TRUE(seen[0].starts_with("Failed to register switch grant: invalid response: [json.exception.parse_error"))
        << seen[0];
}

TEST_F(SwitchGrant, ANumberTooLargeForAnyTypeIsAnInvalidResponse)
{
    // The parser reports it as out_of_range, not as a syntax error.
    const auto answer = read_switch_grant_answer(R"({"accepted":false,"server_time":16e99999000})");
    const auto* refused = std::get_if<SwitchGrantRefused>(&answer);
    // Must be fatal: the next line dereferences the pointer.
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->reason.starts_with(": invalid response: [json.exception.out_of_range.406]"))
        << refused->reason;
}

TEST_F(SwitchGrant, NoRequestWithoutAnApiServerOfOurOwn)
{
    serve({R"(200 {"accepted":true})"});
    // Kept because the option is overwritten below, and the count has to be asked of the fake
    // server.
    const auto api = config::get_option("api-server");
    {
        // The writer's scope ends before run(), so it is not held while the task reads its
        // options.
        config::OptionMapsWriter writer{&config::builtin_settings()};
        writer.set(config::builtin_settings(), "register-device", "N");
    }
    run();
    {
        config::OptionMapsWriter writer{&config::builtin_settings()};
        // Removed again so that the second run depends on the host name alone.
        writer.erase(config::builtin_settings(), "register-device");
    }
    // The first run may have filled the UI option cache, which would hide the new address.
    restart_process_state();
    config::set_option("api-server", "https://apis.varno.example");
    run();
    EXPECT_THAT(records(), IsEmpty());
    // Points back at the fake server; "0" then covers both runs.
    config::set_option("api-server", api);
    EXPECT_EQ(served(), "0");
}

TEST_F(SwitchGrant, ShortSecretKeyIsNoDeviceKey)
{
    // Started before the key is replaced, because serve() passes the current public key to the
    // peer.
    serve({R"(200 {"accepted":true})"});
    auto record = config::config_get();
    // 32 bytes where signing needs 64, so the task must stop before it signs or sends.
    record.key_pair.secret_key.assign(32, 7);
    record.key_pair.public_key.assign(32, 8);
    config::config_store(record);
    restart_process_state();
    config::set_option("api-server", "http://127.0.0.1:" + config::get_option("api-server").substr(17));
    run();
    EXPECT_THAT(records(), ElementsAre("Failed to register switch grant: no device key"));
    EXPECT_EQ(served(), "0");
}

TEST_F(SwitchGrant, KeyCopyIsWipedWhenTheTaskIsDestroyedMidRequest)
{
    // An API server that takes the request and never answers.
    boost::asio::io_context peer_io;
    boost::asio::ip::tcp::acceptor silent(peer_io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    // Lets the loop below poll accept() between steps of the driver; a blocking accept would keep
    // the client from running on this thread.
    silent.non_blocking(true);
    config::set_option("api-server", "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()));
    // Declared before the driver, so it is still alive if the driver's destruction reports the
    // wipe.
    std::vector<bool> events;
    set_key_copy_watcher([&](bool wiped) { events.push_back(wiped); });

    auto driver = std::make_unique<qel_common::testing::RuntimeDriver>();
    // The lambda captures nothing: its temporary is gone once spawn returns, and a capture would
    // dangle in the suspended coroutine.
    auto outcome = driver->spawn([]() -> boost::asio::awaitable<bool> {
        co_await register_switch_grant(kCode);
        co_return true;
    }());
    boost::asio::ip::tcp::socket taken(peer_io);
    // Starts as an error so that the loop is entered.
    boost::system::error_code not_yet = boost::asio::error::would_block;
    // Bounded: real I/O until the request's connection is in, at most 20 s.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (not_yet && std::chrono::steady_clock::now() < give_up) {
        // An io_context that ran out of work stays stopped, and later runs would return at once
        // without this.
        driver->io.restart();
        driver->io.run_one_for(std::chrono::milliseconds(50));
        silent.accept(taken, not_yet);
    }
    ASSERT_FALSE(not_yet) << "the request never reached the server";
    // A single false: the copy exists and has not been wiped while the request waits.
    EXPECT_EQ(events, std::vector<bool>{false});
    EXPECT_FALSE(outcome->done());
    driver.reset(); // destroys the coroutine frames mid-request
    // The added true means that the buffer read back as zeros after the wipe.
    EXPECT_EQ(events, (std::vector<bool>{false, true}));
    // The watcher refers to the local events vector, so it is removed before that goes out of
    // scope.
    set_key_copy_watcher(nullptr);
}

} // namespace
} // namespace libtarnwick::common
