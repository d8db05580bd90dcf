/*
 * Runs the IPv6 probe against real UDP peers on loopback, and feeds hand-made datagrams to the
 * STUN answer reader. Since ::1 is not a public address, the probes here get past the local check
 * and reach the STUN queries. Tests of timing install a fake clock before the probe starts, then
 * move it by hand while a `RuntimeDriver` runs the coroutine; the others simply block on it.
 * Results are read from `public_ipv6` and from the captured log, because the probe itself returns
 * nothing.
 */
#include "ipv6_probe.h"

#include "clock.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"
#include "runtime_driver.h"
#include "server_process.h"
#include "stun_message.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace libtarnwick::common {
namespace {

using namespace std::chrono_literals;
using qel_common::runtime::block_on;
using qel_common::testing::PeerProcess;

// The Python responder (testing/stun_responder.py) on [::1].
class Responder
{
public:
    // The process prints its port first, and that line must be taken here so that `next_line`
    // returns only reports of datagrams. If it is missing, port "0" keeps `server` well formed and
    // the test goes on to fail by its expectations.
    explicit Responder(const std::string& mode)
        : process_({std::string(qel_common::testing::kDebianPython),
                    (qel_common::testing::source_dir() / "src/common/testing/stun_responder.py").string(), "::1", mode})
    {
        const auto line = process_.read_line();
        EXPECT_TRUE(line) << "the STUN responder did not start: is python3 missing?";
        server = "[::1]:" + line.value_or("0");
    }
    std::optional<std::string> next_line() { return process_.read_line(); }
    std::string server;

private:
    PeerProcess process_;
};

// A datagram that is no request, to see that nothing came before it.
void send_marker(const std::string& server)
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::v6());
    // The last colon is the one before the port, as the address has colons of its own. In
    // "[::1]:3478" it is at index 5, so `substr(1, 3)` gives "::1" and the rest from index 6 is
    // "3478".
    const auto colon = server.rfind(':');
    const boost::asio::ip::udp::endpoint target(boost::asio::ip::make_address(server.substr(1, colon - 2)),
                                                static_cast<std::uint16_t>(std::stoi(server.substr(colon + 1))));
    socket.send_to(boost::asio::buffer(std::string_view("marker")), target);
}

class Ipv6Probe : public qel_common::testing::IsolatedTest
{
protected:
    std::vector<std::string> at_least(qel_common::log::Level level) const { return logs.texts_at_least(level); }
    // Filtered by log target, so debug lines of other modules don't show up in the probe's output.
    std::vector<std::string> debug_lines() const
    {
        std::vector<std::string> out;
        for (const auto& record : logs.records()) {
            if (record.level == qel_common::log::Level::Debug && record.target == "libtarnwick::common") {
                out.push_back(record.text);
            }
        }
        return out;
    }
};

// Checks the request and the answer reader against a real STUN server rather than the scripted
// responder. Over loopback the server sees the client as ::1, so that is the address expected
// back.
TEST_F(Ipv6Probe, CoturnAnswersOverIpv6)
{
    ASSERT_EQ(qel_common::testing::missing_program("/usr/bin/turnserver", "coturn"), "");
    const auto port = qel_common::testing::free_port(true);
    qel_common::testing::ServerProcess coturn({"/usr/bin/turnserver", "-n", "--stun-only", "--listening-ip", "::1",
                                               "--listening-port", std::to_string(port), "--no-cli", "--no-tls",
                                               "--no-dtls", "--log-file", "stdout", "--simple-log", "--pidfile",
                                               (scratch() / "turnserver.pid").string()},
                                              scratch() / "turnserver.log");
    ASSERT_TRUE(coturn.wait_for_port("::1", port)) << coturn.log();
    const std::string server = "[::1]:" + std::to_string(port);
    // An IPv4-only server fails on its own; the others are still asked.
    set_stun_servers({"127.0.0.1:" + std::to_string(port), server});
    block_on(probe_public_ipv6());
    ASSERT_TRUE(public_ipv6());
    EXPECT_EQ(public_ipv6()->address().to_string(), "::1");
    EXPECT_EQ(public_ipv6()->port(), 0);
    EXPECT_THAT(debug_lines(),
                ::testing::Contains("Found public IPv6 address via STUN server " + server + ": [::1]:0"));
    // The local check succeeded but gave ::1, which must lead to the STUN queries quietly.
    EXPECT_THAT(at_least(qel_common::log::Level::Warn), ::testing::IsEmpty()) << "::1 is no public address";
}

TEST_F(Ipv6Probe, Failures)
{
    struct Case
    {
        const char* mode; // of the responder, or "" for a server text that resolves to IPv4 only
        std::string error;
    };
    const Case cases[] = {
        {"", "Failed to resolve STUN ipv6 server address: 127.0.0.1:3478"},
        {"ipv4", "STUN server returned non-IPv6 address: 192.0.2.7:4242"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case needs a fresh start: with `last_attempt` left over from the first, the rate
        // limit would end the second probe before it asked anything.
        restart_process_state();
        // Declared outside the `if` so that the process lives until the probe has finished.
        std::optional<Responder> responder;
        if (*c.mode != '\0') {
            responder.emplace(c.mode);
            set_stun_servers({responder->server});
        } else {
            set_stun_servers({"127.0.0.1:3478"});
        }
        block_on(probe_public_ipv6());
        EXPECT_FALSE(public_ipv6());
        const auto errors = at_least(qel_common::log::Level::Error);
        ASSERT_FALSE(errors.empty());
        // The log keeps the records of earlier cases across the restart, so only the last error
        // belongs to this one.
        EXPECT_EQ(errors.back(), "Failed to get public IPv6 address: " + c.error);
    }
    // No IPv6 route at all: the local check's warning, then the same error.
    EXPECT_EQ(logs.count(qel_common::log::Level::Warn,
                         "Failed to bind IPv6 socket: Failed to resolve STUN ipv6 server address: 127.0.0.1:3478"),
              1u);
}

// Two servers are asked at once: one answers amid noise, the other stays silent. This covers both
// the filter in `stun_binding` and the cancelling of the losing query.
TEST_F(Ipv6Probe, StrayDatagramsAreIgnoredAndTheFirstAnswerEndsTheOtherQueries)
{
    // On the fake clock the silent server's query would wait for ever unless cancelled.
    qel_common::set_clock(std::make_shared<qel_common::testing::FakeClock>());
    Responder noise("noise");
    Responder silent("silent");
    set_stun_servers({silent.server, noise.server});
    qel_common::testing::RuntimeDriver driver;
    // `spawn` is given an awaitable with a value, so the void probe is wrapped. The lambda
    // captures nothing, which lets its temporary object go while the coroutine it made still runs.
    auto done = driver.spawn([]() -> boost::asio::awaitable<bool> {
        co_await probe_public_ipv6();
        co_return true;
    }());
    // Bounded: real I/O until the runtime runs out of work, at most 20 s.
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    // Waiting for `done` alone would not show that the silent query ended; the context stops only
    // when no work is left. The limit uses the real clock because the fake one never moves here,
    // and the 50 ms slices let it be checked even when nothing happens.
    while (!driver.io.stopped() && std::chrono::steady_clock::now() < give_up) {
        driver.io.run_one_for(50ms);
    }
    ASSERT_TRUE(done->done()) << "the probe did not end";
    EXPECT_TRUE(driver.io.stopped()) << "the silent server's query was left waiting";
    ASSERT_TRUE(public_ipv6()) << ::testing::PrintToString(at_least(qel_common::log::Level::Warn));
    EXPECT_EQ(public_ipv6()->address().to_string(), "::1");
}

// Follows the resend loop second by second. Requests go out at 0 to 9 s; the tenth advance brings
// the clock to 10 s, where the loop gives up instead of sending again.
TEST_F(Ipv6Probe, SilenceIsResentEverySecondForTenSeconds)
{
    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    qel_common::set_clock(clock);
    Responder responder("silent");
    set_stun_servers({responder.server});
    qel_common::testing::RuntimeDriver driver;
    auto done = driver.spawn([]() -> boost::asio::awaitable<bool> {
        co_await probe_public_ipv6();
        co_return true;
    }());
    // Lets the probe send its first request and start waiting before the clock moves.
    driver.settle();
    for (int second = 0; second < 10; ++second) {
        // Reading the request before advancing ties each one to its own second, so a missing or
        // doubled request shows at the right step.
        ASSERT_EQ(responder.next_line(), "request") << "request " << second + 1;
        ASSERT_FALSE(done->done());
        clock->advance(1s);
        driver.settle();
    }
    driver.run_until([&] { return done->done(); });
    EXPECT_THAT(at_least(qel_common::log::Level::Error),
                ::testing::ElementsAre("Failed to get public IPv6 address: STUN request timed out"));
    // The marker must be the next thing reported; an eleventh request would come out before it as
    // "request".
    send_marker(responder.server);
    EXPECT_EQ(responder.next_line(), "other") << "no eleventh request";
}

// Checks both sides of the limit: calls at 0 and 59 s after the first are dropped, the one at 60 s
// runs.
TEST_F(Ipv6Probe, OneAttemptAMinute)
{
    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    qel_common::set_clock(clock);
    set_stun_servers({"127.0.0.1:3478"});
    // The IPv4 literal fails without any network traffic and logs one error per attempt, so the
    // error count is the attempt count.
    const auto attempts = [&] { return at_least(qel_common::log::Level::Error).size(); };
    block_on(probe_public_ipv6());
    block_on(probe_public_ipv6());
    EXPECT_EQ(attempts(), 1u);
    clock->advance(59s);
    block_on(probe_public_ipv6());
    EXPECT_EQ(attempts(), 1u);
    clock->advance(1s);
    block_on(probe_public_ipv6());
    EXPECT_EQ(attempts(), 2u);
}

// The reader has three outcomes: empty for a datagram to ignore, an endpoint, or an error for a
// genuine answer that has no address.
TEST_F(Ipv6Probe, BindingAnswerReader)
{
    const StunTransactionId id{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto request = stun_binding_request(id);
    ASSERT_EQ(request.size(), 20u);
    // A Binding request without attributes: type 0x0001, length 0, then the magic cookie
    // 0x2112a442. The 12 bytes of the id complete the 20.
    EXPECT_EQ(std::vector(request.begin(), request.begin() + 8),
              (std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x42}));
    // Builds a message with a matching id and a correct length, so that each bad datagram below
    // differs from a good one in a chosen way.
    const auto header = [&](std::uint16_t type, std::vector<std::uint8_t> attributes) {
        // Sized up front: g++ 12 at -O2 misreads a growing insert as out of bounds.
        std::vector<std::uint8_t> out(20 + attributes.size());
        const std::uint8_t fixed[] = {static_cast<std::uint8_t>(type >> 8),
                                      static_cast<std::uint8_t>(type),
                                      static_cast<std::uint8_t>(attributes.size() >> 8),
                                      static_cast<std::uint8_t>(attributes.size()),
                                      0x21,
                                      0x12,
                                      0xa4,
                                      0x42};
        std::copy(std::begin(fixed), std::end(fixed), out.begin());
        std::copy(id.begin(), id.end(), out.begin() + 8);
        std::copy(attributes.begin(), attributes.end(), out.begin() + 20);
        return out;
    };
    // 192.0.2.1:4242 both plain and XOR-ed (port ^ 0x2112, address ^ the cookie).
    const std::vector<std::uint8_t> plain = {0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x10, 0x92, 192, 0, 2, 1};
    const std::vector<std::uint8_t> xored = {0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0x31, 0x80, 0xe1, 0x12, 0xa6, 0x43};
    // Ends in .9 so that the two attributes disagree, and stands first in `both`. Getting .1 back
    // therefore shows that the XOR form wins by kind and not by position.
    std::vector<std::uint8_t> other_plain = plain;
    other_plain.back() = 9;
    std::vector<std::uint8_t> both = other_plain;
    both.insert(both.end(), xored.begin(), xored.end());

    const auto answer = read_stun_binding_answer(header(0x0101, both), id);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->address().to_string(), "192.0.2.1") << "XOR-MAPPED-ADDRESS first";
    EXPECT_EQ((*answer)->port(), 4242);
    const auto only_plain = read_stun_binding_answer(header(0x0101, plain), id);
    ASSERT_TRUE(only_plain && *only_plain);
    EXPECT_EQ((*only_plain)->address().to_string(), "192.0.2.1");

    // Byte 19 is the last of the transaction id, so this is an answer to some other request.
    auto other_id = header(0x0101, plain);
    other_id[19] ^= 1;
    // The length field says 16 while 12 bytes of attributes follow.
    auto long_length = header(0x0101, plain);
    long_length[3] += 4;
    // The last three are a request type instead of a success answer, a datagram one byte short of
    // a header, and an attribute that claims 8 bytes but has 2.
    const std::vector<std::vector<std::uint8_t>> ignored = {
        other_id, long_length, header(0x0001, plain), std::vector<std::uint8_t>(request.begin(), request.end() - 1),
        header(0x0101, {0x00, 0x01, 0x00, 0x08, 0x00, 0x01})};
    for (const auto& datagram : ignored) {
        EXPECT_FALSE(read_stun_binding_answer(datagram, id)) << ::testing::PrintToString(datagram);
    }
    const auto empty = read_stun_binding_answer(header(0x0101, {}), id);
    // The outer optional is filled because the answer is genuine, and the inner result is an
    // error. `stun_binding` thus stops at once instead of resending until its timeout.
    ASSERT_TRUE(empty && !*empty);
    EXPECT_EQ(empty->error().text, "STUN response without a mapped address");
}

} // namespace
} // namespace libtarnwick::common
