/*
 * Checks when the probe threads are started and what one probe stores, without letting the system
 * run those threads. A recording factory keeps the thread bodies, and a test calls a body itself
 * or runs the single probe with block_on. The other side is a child process, either the scripted
 * rendezvous server on loopback or an IPC peer, and pauses go to a fake clock. Results are read
 * back from the config and the captured log. Options and the NAT type are shared state, so the
 * table tests restart the process state and set their starting values before each row.
 */
#include "nat_probe.h"

#include "clock.h"
#include "config/config2.h"
#include "config/option_scopes.h"
#include "config/settings_paths.h"
#include "fake_clock.h"
#include "ipv6_probe.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"
#include "server_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define VARNO_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This test has an #if of its own because a preprocessor without __has_feature could not parse the
// call, even behind defined() in the same condition.
#define VARNO_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VARNO_UNDER_ADDRESS_SANITIZER
// Defined as 0 or 1 in each case, so the test further down can use a plain #if on it.
#define VARNO_UNDER_ADDRESS_SANITIZER 0
#endif

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;
using namespace std::chrono_literals;
using qel_common::runtime::block_on;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records each start and runs nothing, or refuses from the n-th start on.
class RecordingThreads final : public qel_common::runtime::ThreadFactory
{
public:
    struct Start
    {
        std::string name;
        std::size_t stack_bytes;
        // Kept, not run: a test may call it on its own thread and see the results as soon as it
        // returns.
        std::function<void()> body;
    };
    // The count is compared before the start is added, so refuse_from = n lets n starts through
    // and a refused one leaves no record. With 1, the first call succeeds, the second gets the
    // error, and starts.size() stays 1.
    qel_common::Result<void> spawn_detached(const std::string& name, std::size_t stack_bytes,
                                            std::function<void()> body) override
    {
        if (starts.size() >= refuse_from) {
            return qel_common::make_error(qel_common::ErrorKind::Other, "Resource temporarily unavailable");
        }
        starts.push_back({name, stack_bytes, std::move(body)});
        return {};
    }
    std::vector<Start> starts;
    // Far above the two starts of one probe, so nothing is refused unless a test lowers it.
    std::size_t refuse_from = 100;
};

// The scripted rendezvous server in its NAT mode, set as the custom rendezvous server.
class NatServer
{
public:
    // The script's first output line is its port. Without that line the port stays 0 and the
    // expectation reports it; a constructor cannot use ASSERT, which returns from the function.
    explicit NatServer(const std::string& options = "")
    {
        const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/rendezvous_server.js";
        process_ = std::make_unique<qel_common::testing::PeerProcess>(
            std::vector<std::string>{"/usr/bin/env", "node", script.string(), "nat", options.empty() ? "-" : options},
            script.parent_path());
        if (const auto line = process_->read_line()) {
            port = std::stoi(*line);
        }
        EXPECT_GT(port, 0) << "the rendezvous server did not start: is node or npm tweetnacl missing "
                              "(scripts/install-deps)?";
        config::set_option("custom-rendezvous-server", "127.0.0.1:" + std::to_string(port));
    }
    // The next request it printed.
    nlohmann::json next_request()
    {
        const auto line = process_->read_line();
        // When the output has ended this is a JSON null and not a parse error; null equals no port
        // number, so a missing request cannot pass for an expected one.
        return line ? nlohmann::json::parse(*line) : nlohmann::json();
    }
    // The upper one of two neighbouring ports: leg 0 connects here and leg 1 to port - 1.
    int port = 0;

private:
    std::unique_ptr<qel_common::testing::PeerProcess> process_;
};

class NatProbe : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because a process-state reset drops a factory that was set before
        // it.
        IsolatedTest::SetUp();
        set_probe_thread_factory(&threads_);
    }

    std::vector<std::string> errors() const { return logs.texts_at_least(qel_common::log::Level::Error); }

    // Handed over by pointer, so it lives in the fixture and not in SetUp.
    RecordingThreads threads_;
};

// Each row takes the guard, makes one change and then asks for the start. Threads are due when the
// TCP-only state flips, as with a proxy set or "allow-websocket" going from N to Y, or when
// "enable-vpn-bypass" differs, as from empty to N. Clearing a proxy that was not there flips
// nothing.
TEST_F(NatProbe, StartTable)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        // Both probes or none: 2 or 0.
        std::size_t threads;
    };
    const Case cases[] = {
        {"allow-websocket N to Y", [] { config::set_option("allow-websocket", "Y"); }, 2},
        {"nothing changed", [] {}, 0},
        {"another option", [] { config::set_option("disable-udp", "Y"); }, 0},
        {"a proxy set",
         [] {
             config::set_socks_settings(config::Socks5Server{"127.0.0.1:1080", "", ""});
         },
         2},
        // The handler clears the proxy for a Socks update with an empty proxy text.
        {"an empty proxy, none before", [] { config::set_socks_settings(std::nullopt); }, 0},
        {"enable-vpn-bypass changed", [] { config::set_option("enable-vpn-bypass", "N"); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_process_state();
        RecordingThreads threads;
        // The restart put the system's factory back; without this line the row would start real
        // threads.
        set_probe_thread_factory(&threads);
        // The settings files outlive the restart.
        config::set_socks_settings(std::nullopt);
        // Together with the cleared proxy this makes the device not TCP-only, so a row that sets a
        // proxy or turns the option to Y is a real flip.
        config::set_option("allow-websocket", "N");
        config::set_option("enable-vpn-bypass", "");
        // Taken after the starting values are written, or those writes would count as part of the
        // row's change.
        const auto guard = ipc::capture_nat_probe_guard();
        c.change();
        // Success here does not mean that threads were started: the rows that need none succeed
        // too.
        ASSERT_TRUE(nat_probe_start(guard));
        ASSERT_EQ(threads.starts.size(), c.threads);
        for (const auto& start : threads.starts) {
            EXPECT_EQ(start.name, "") << "unnamed";
            EXPECT_EQ(start.stack_bytes, 2u * 1024 * 1024);
        }
    }
}

TEST_F(NatProbe, TheLandedGuardStartsBothThreadsAndATcpOnlyDeviceIsSymmetricWithoutConnecting)
{
    ipc::set_nat_probe_starter([](const ipc::NatProbeGuard& guard) { (void)nat_probe_start(guard); });
    {
        // The guard covers the change up to the end of this block, so the starts are checked only
        // after it has closed.
        const ipc::NatProbeGuardScope guard;
        config::set_option("allow-websocket", "Y");
    }
    ASSERT_EQ(threads_.starts.size(), 2u);
    // Index 1 is the NAT probe, since the IPv6 probe's thread is started first. Run on the test's
    // own thread, it has finished when the checks below read the type, where 2 is SYMMETRIC.
    threads_.starts[1].body();
    EXPECT_EQ(config::get_nat_type(), 2);
    EXPECT_EQ(logs.count("Testing nat ..."), 0u) << "no probe for a TCP-only device";
    EXPECT_FALSE(nat_probe_running());
}

TEST_F(NatProbe, RefusedThreadsFailTheStart)
{
    // With 0 the IPv6 probe's thread is refused and the NAT probe's is not tried; with 1 the first
    // is recorded and the second refused. Both give the same error.
    for (const std::size_t refuse_from : {0u, 1u}) {
        RecordingThreads threads;
        threads.refuse_from = refuse_from;
        set_probe_thread_factory(&threads);
        const auto started = spawn_probe_threads();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().text, "failed to spawn thread");
        EXPECT_EQ(threads.starts.size(), refuse_from) << "nothing after the first refusal";
    }
}

// Covers the whole good path: two requests from one source port, the type 1 (ASYMMETRIC) that
// follows from equal ports, the stored local address, and the log lines.
TEST_F(NatProbe, LegOneComesFromLegZerosAddressAndPortToThePortBelow)
{
    NatServer server;
    const auto probed = block_on(nat_probe_once());
    ASSERT_TRUE(probed) << probed.error().text;
    EXPECT_TRUE(*probed);
    const auto first = server.next_request();
    const auto second = server.next_request();
    EXPECT_EQ(first["listener"], server.port);
    EXPECT_EQ(second["listener"], server.port - 1);
    EXPECT_EQ(first["source_port"], second["source_port"]) << "bound to leg 0's port";
    EXPECT_EQ(first["serial"], config::get_serial());
    EXPECT_EQ(config::get_nat_type(), 1);
    EXPECT_EQ(config::get_option("local-ip-addr"), "127.0.0.1");
    const auto texts = logs.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("Tested nat type: ASYMMETRIC in "); }),
              1);
    // dump() writes the JSON number as bare digits, which is how the port stands in the log line.
    EXPECT_EQ(
        logs.count(qel_common::log::Level::Debug, "Got nat response from 127.0.0.1:" + std::to_string(server.port - 1) +
                                                      ": port=" + second["source_port"].dump()),
        1u);
}

TEST_F(NatProbe, Outcomes)
{
    struct Case
    {
        const char* options;
        bool stored;
        int nat_type;
        // How many legs reach the server; the second is made only after a reply to the first.
        int requests;
    };
    const Case cases[] = {
        {"shift=1", true, 2, 2},      // two ports: SYMMETRIC
        {"zero-second", false, 0, 2}, // port 0 is no port
        {"other-first", false, 0, 2}, // another arm dropped, leg 1 still made
        {"close-first", false, 0, 1}, // no reply on leg 0: no leg 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        restart_process_state();
        // Clears what the row before may have stored: the 2 from "shift=1" would otherwise still
        // be there when "zero-second" expects 0.
        config::set_nat_type(0);
        NatServer server(c.options);
        const auto probed = block_on(nat_probe_once());
        // A missing port is no error: the result holds false, and only a failed connect or send
        // would make it an error.
        ASSERT_TRUE(probed) << probed.error().text;
        EXPECT_EQ(*probed, c.stored);
        EXPECT_EQ(config::get_nat_type(), c.nat_type);
        for (int i = 0; i < c.requests; ++i) {
            // Request i came in on port - i, so the first is leg 0 on the upper port and the
            // second leg 1 on the one below.
            EXPECT_EQ(server.next_request()["listener"], server.port - i);
        }
    }
}

// In "list=9:a|b" the 9 is the serial and the bars separate the servers, which are stored joined
// by commas. An empty list is an update too and empties the option.
TEST_F(NatProbe, ServerListUpdateIsStoredWithItsSerial)
{
    struct Case
    {
        const char* options;
        const char* servers;
    };
    for (const auto& c :
         {Case{"list=9:rs-a.example|rs-b.example:21116", "rs-a.example,rs-b.example:21116"}, Case{"list=9:", ""}}) {
        SCOPED_TRACE(c.options);
        restart_process_state();
        // Without an old value the empty list would pass even if nothing had been stored.
        config::set_option("rendezvous-servers", "old.example");
        NatServer server(c.options);
        const auto probed = block_on(nat_probe_once());
        ASSERT_TRUE(probed) << probed.error().text;
        EXPECT_EQ(config::get_option("rendezvous-servers"), c.servers);
        EXPECT_EQ(config::get_serial(), 9);
    }
}

TEST_F(NatProbe, BackoffOnTheFakeClockUntilATypeIsStored)
{
    // The ten pauses checked below add up to 1102 s, which only a fake clock lets pass within a
    // test.
    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    qel_common::set_clock(clock);
    // A free port has no listener, so each probe fails at the connect.
    config::set_option("custom-rendezvous-server", "127.0.0.1:" + std::to_string(qel_common::testing::free_port()));
    // Needs a real thread: the body goes on until a type is stored, and the test stores it from
    // outside.
    std::thread body(nat_probe_thread_body);
    ASSERT_TRUE(qel_common::testing::wait_until([&] { return clock->sleeps().size() >= 10; }));
    config::set_nat_type(1);
    body.join();
    const auto sleeps = clock->sleeps();
    // Each pause is twice the one before plus 1 s, up to 255; the next would be 511 and is held at
    // 300. The body may pause again before it sees the stored type, so only the first ten are
    // compared.
    const std::vector<std::chrono::nanoseconds> expected = {1s, 3s, 7s, 15s, 31s, 63s, 127s, 255s, 300s, 300s};
    EXPECT_EQ(std::vector(sleeps.begin(), sleeps.begin() + 10), expected);
    const auto failures = errors();
    // Ten failures come before the ten pauses and one after the last, because the stored type ends
    // the loop after a failed probe and not straight after a pause.
    ASSERT_GE(failures.size(), 11u);
    EXPECT_TRUE(failures[0].starts_with("test nat: ")) << failures[0];
    EXPECT_EQ(config::get_nat_type(), 1) << "a failing probe keeps the stored type";
    EXPECT_FALSE(nat_probe_running());
}

// A type stored beforehand does not prevent the probe, only its repetition: one failed connect,
// one error, no pause. The body therefore ends by itself and can run on the test's thread.
TEST_F(NatProbe, StoredTypeAndUnreachableServerLogsOnceAndEnds)
{
    config::set_nat_type(2);
    config::set_option("custom-rendezvous-server", "127.0.0.1:" + std::to_string(qel_common::testing::free_port()));
    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    qel_common::set_clock(clock);
    nat_probe_thread_body();
    const auto failures = errors();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("test nat: ")) << failures[0];
    EXPECT_THAT(clock->sleeps(), IsEmpty());
    EXPECT_EQ(config::get_nat_type(), 2);
}

TEST_F(NatProbe, FlagClearedAfterARuntimeFailure)
{
#if VARNO_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "with no descriptor left the sanitizers report false faults: they probe memory through a pipe";
#endif
    qel_common::set_clock(std::make_shared<qel_common::testing::FakeClock>());
    // No descriptor left for the runtime's epoll and eventfd.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> filler;
    rlimit low = saved;
    // Only the soft limit is lowered, which a process may raise again up to the hard one. The
    // small number also keeps the filling loop short.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // dup takes the lowest free descriptor until the limit is reached, then returns -1, which ends
    // the loop and is not kept.
    for (int fd; (fd = ::dup(0)) >= 0;) {
        filler.push_back(fd);
    }
    nat_probe_thread_body();
    // The descriptors are given back before the checks, which may need some themselves.
    for (const int fd : filler) {
        ::close(fd);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto failures = errors();
    // Exactly one error shows that the body ended at the runtime failure and did not go on to
    // retry.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].starts_with("Failed building the Runtime")) << failures[0];
    EXPECT_FALSE(nat_probe_running()) << "a later probe may run";
}

TEST_F(NatProbe, TheUsersSocksWsIsStoredBeforeTheTcpOnlyCheck)
{
    ASSERT_EQ(qel_common::testing::missing_program(std::string(qel_common::testing::kDebianPython), "python3"), "");
    const auto socket = config::ipc_socket_path("");
    const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
    qel_common::testing::PeerProcess peer({std::string(qel_common::testing::kDebianPython), script.string(), "serve",
                                           socket, R"(socksws=[null,"Y"])", (scratch() / "requests.log").string()});
    // Waits until the peer is listening. A body that came too early would fail to fetch, keep the
    // local N and probe as usual.
    ASSERT_EQ(peer.read_line(), "ready");
    // The local value is N, so a Y afterwards can only have come from the peer, and the SYMMETRIC
    // type shows that it was stored before the check.
    config::set_option("allow-websocket", "N");
    nat_probe_thread_body();
    EXPECT_EQ(config::get_option("allow-websocket"), "Y");
    EXPECT_EQ(config::get_nat_type(), 2);
    EXPECT_EQ(logs.count("Testing nat ..."), 0u);
}

} // namespace
} // namespace libtarnwick::common
