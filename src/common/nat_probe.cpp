/*
 * Works out the NAT type by connecting twice from the same local address to two neighbouring ports
 * of the rendezvous server and comparing the client ports it reports. `spawn_probe_threads` starts
 * this on a detached thread, next to one for the IPv6 probe. The NAT thread takes the running
 * flag, fetches proxy settings over IPC, and then repeats `nat_probe_once` with growing pauses
 * until a type is known. Results go into the configuration, not to the caller.
 */
#include "nat_probe.h"

#include "clock.h"
#include "config/config2.h"
#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "data.h"
#include "ipc_client.h"
#include "ipv6_probe.h"
#include "log.h"
#include "own_runtime.h"
#include "process_state.h"
#include "rendezvous/nat_type.h"
#include "socket_client/address_text.h"
#include "socket_client/proxy_aware_tcp_connect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
namespace config = qel_common::config;
using qel_common::Result;
constexpr std::string_view kTarget = "libtarnwick::common";
constexpr std::size_t kProbeStackBytes = 2 * 1024 * 1024;
constexpr std::uint64_t kConnectTimeoutMs = 18000;
constexpr std::uint64_t kIpcTimeoutMs = 1000;
constexpr std::int32_t kSecondLegPortOffset = -1;
constexpr std::chrono::seconds kLongestPause{300};

std::atomic<bool> running{false};
std::atomic<qel_common::runtime::ThreadFactory*> thread_factory{nullptr};

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    thread_factory = nullptr;
    running = false;
});

// Takes the running flag when it is free and clears it on every way out of the probe.
class RunningFlag
{
public:
    // `exchange` sets the flag and returns its old value in one step, so of two threads arriving
    // together just one becomes the owner.
    RunningFlag()
        : owned_(!running.exchange(true))
    {}
    ~RunningFlag()
    {
        // A thread that found the flag taken must leave it alone, or it would clear it under the
        // running probe.
        if (owned_) {
            running = false;
        }
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    bool owned() const { return owned_; }

private:
    bool owned_;
};

qel_common::runtime::ThreadFactory& probe_thread_factory()
{
    auto* factory = thread_factory.load();
    return factory ? *factory : qel_common::runtime::system_thread_factory();
}

bool tcp_only()
{
    return config::socks_settings().has_value() || config::get_option("allow-websocket") == "Y";
}

// The remainder is padded to three digits: 12045 microseconds give "12.045ms", where plain
// printing would give "12.45ms".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lldms", static_cast<long long>(micros / 1000),
                  static_cast<long long>(micros % 1000));
    return text;
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += ',';
        }
        out += part;
    }
    return out;
}

} // namespace

Result<void> nat_probe_start(const ipc::NatProbeGuard& guard)
{
    // The guard holds whether UDP was possible; TCP-only now equal to that means it flipped.
    if (tcp_only() == guard.udp_allowed || config::get_option("enable-vpn-bypass") != guard.enable_vpn_bypass) {
        return spawn_probe_threads();
    }
    return {};
}

Result<void> spawn_probe_threads()
{
    for (auto body : {ipv6_probe_thread_body, nat_probe_thread_body}) {
        // Stops at the first failure. If the second spawn fails, the IPv6 thread already started
        // keeps running.
        if (!probe_thread_factory().spawn_detached("", kProbeStackBytes, body)) {
            return qel_common::make_error(qel_common::ErrorKind::Other, "failed to spawn thread");
        }
    }
    return {};
}

void nat_probe_thread_body()
{
    const RunningFlag flag;
    if (!flag.owned()) {
        return;
    }
    // Must come before `tcp_only()`, which reads the very settings this request may update.
    if (!run_on_own_runtime(ipc_request_option_async())) {
        return;
    }
    // With TCP only, the type is set to symmetric without contacting the server.
    if (tcp_only()) {
        config::set_nat_type(static_cast<std::int32_t>(qel_common::rendezvous::NatType::Symmetric));
        return;
    }
    std::chrono::seconds pause{0};
    for (;;) {
        // Three layers: the outer one is empty if the runtime gave no result, which ends the
        // thread; the middle one holds a connect or send error; the inner bool is false when a
        // reply was missing or unusable. The last two lead to a retry.
        const auto probed = run_on_own_runtime(nat_probe_once());
        if (!probed) {
            return;
        }
        if (!*probed) {
            qel_common::log::error(kTarget, "test nat: " + probed->error().text);
        } else if (**probed) {
            return;
        }
        // A type other than 0 is already known, perhaps set elsewhere during the attempt, so no
        // retry is needed.
        if (config::get_nat_type() != 0) {
            return;
        }
        // Gives pauses of 1, 3, 7, 15, 31, 63, 127 and 255 s, then 300 s each time.
        pause = std::min(pause * 2 + std::chrono::seconds{1}, kLongestPause);
        qel_common::clock()->sleep_for(pause);
    }
}

// Best effort: a failed connection, a timeout or an answer of another kind leaves the current
// settings untouched, and the probe goes on with them.
asio::awaitable<void> ipc_request_option_async()
{
    auto connection = co_await ipc::ipc_client_connect("", kIpcTimeoutMs);
    if (!connection) {
        co_return;
    }
    if (!co_await ipc::ipc_client_send(**connection, ipc::Data{ipc::kind::SocksWs{}})) {
        co_return;
    }
    const auto received = co_await ipc::ipc_client_receive_timed(**connection, kIpcTimeoutMs);
    if (!received || !*received) {
        co_return;
    }
    const auto* answer = std::get_if<ipc::kind::SocksWs>(&**received);
    if (answer == nullptr || !answer->value) {
        co_return;
    }
    config::set_socks_settings(answer->value->first);
    config::set_option("allow-websocket", answer->value->second);
}

asio::awaitable<Result<bool>> nat_probe_once()
{
    qel_common::log::info(kTarget, "Testing nat ...");
    const auto start = qel_common::clock()->steady_now();
    const auto first = config::rendezvous_server_choice();
    // The second target is one port lower: "host:21116" is paired with "host:21115".
    const std::string targets[2] = {first, qel_common::socket_client::add_port_offset(first, kSecondLegPortOffset)};
    qel_common::rendezvous::RendezvousEnvelope request;
    request.arm.emplace<qel_common::rendezvous::NatProbeRequest>().serial = config::get_serial();

    // Empty for the first leg, so the system chooses. The second leg reuses that address and port;
    // otherwise different reported ports would say nothing about the NAT.
    std::optional<qel_common::tcp::SocketAddress> local;
    std::int32_t ports[2] = {0, 0};
    for (int leg = 0; leg < 2; ++leg) {
        auto connection =
            co_await qel_common::socket_client::proxy_aware_tcp_connect(targets[leg], local, kConnectTimeoutMs);
        if (!connection) {
            co_return connection.error();
        }
        if (leg == 0) {
            local = connection->local_address().value_or(qel_common::tcp::SocketAddress(asio::ip::address_v4(), 0));
            config::set_option("local-ip-addr", local->address().to_string());
        }
        if (auto sent = co_await qel_common::stream::message_stream_send(*connection, request); !sent) {
            co_return sent.error();
        }
        const auto reply = co_await qel_common::stream::next_rendezvous_message(*connection);
        if (!reply) {
            // No error here: the missing port stays 0, and the check after the loop returns false.
            break;
        }
        if (const auto* answer = reply->get_if<qel_common::rendezvous::kNatProbeReplyArm>()) {
            qel_common::log::debug(kTarget,
                                   "Got nat response from " + targets[leg] + ": port=" + std::to_string(answer->port));
            ports[leg] = answer->port;
            // A reply may also bring a newer server list. Its serial is stored with it and goes
            // out in the next probe's request.
            if (answer->server_list) {
                config::set_option("rendezvous-servers", join(answer->server_list->servers));
                config::set_serial(answer->server_list->serial);
            }
        }
    }
    if (ports[0] <= 0 || ports[1] <= 0) {
        co_return false;
    }
    // Both legs seen from port 40000 means the NAT reused its mapping: `Asymmetric`. 40000 and
    // 40001 means one mapping per destination: `Symmetric`.
    const auto nat =
        ports[0] == ports[1] ? qel_common::rendezvous::NatType::Asymmetric : qel_common::rendezvous::NatType::Symmetric;
    config::set_nat_type(static_cast<std::int32_t>(nat));
    qel_common::log::info(kTarget, "Tested nat type: " + qel_common::rendezvous::to_string(nat) + " in " +
                                       elapsed_text(qel_common::clock()->steady_now() - start));
    co_return true;
}

bool nat_probe_running()
{
    return running;
}

// Only the pointer is kept, so the factory must outlive its use here. Null brings back the system
// factory.
void set_probe_thread_factory(qel_common::runtime::ThreadFactory* factory)
{
    thread_factory = factory;
}

} // namespace libtarnwick::common
