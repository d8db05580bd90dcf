/*
 * Measures how long a connection to each configured rendezvous server takes. The blocking entry
 * runs the test on a runtime of its own; the test makes one probe for each server and waits for
 * them together.
 */
#include "server_latency.h"

#include "clock.h"
#include "config/rendezvous_server.h"
#include "own_runtime.h"
#include "socket_client/address_text.h"
#include "socket_client/connect_with_proxy.h"
#include "task_group.h"

#include <chrono>

namespace libtarnwick::common {
namespace {

constexpr std::uint64_t kConnectTimeoutMs = 18000;
// Recorded in place of a time when the connect fails; a steady clock gives no negative duration,
// so it cannot be mistaken for one.
constexpr std::int64_t kUnreachable = -1;

} // namespace

void run_latency_test_blocking()
{
    run_on_own_runtime(test_server_latency());
}

boost::asio::awaitable<void> test_server_latency()
{
    const auto servers = qel_common::config::rendezvous_server_list();
    // With one server or none there is nothing to compare.
    if (servers.size() < 2) {
        co_return;
    }
    std::vector<boost::asio::awaitable<void>> probes;
    for (const auto& server : servers) {
        // An awaitable does not start until it is awaited, so no connect begins in this loop.
        probes.push_back(latency_probe_task(server));
    }
    co_await wait_all(std::move(probes));
    qel_common::config::clear_server_latencies();
}

boost::asio::awaitable<void> latency_probe_task(std::string server)
{
    const auto start = qel_common::clock()->steady_now();
    const auto stream = co_await qel_common::socket_client::connect_with_proxy_task(
        qel_common::socket_client::host_with_default_port(server), kConnectTimeoutMs);
    const auto latency =
        stream
            ? std::chrono::duration_cast<std::chrono::microseconds>(qel_common::clock()->steady_now() - start).count()
            : kUnreachable;
    qel_common::config::record_server_latency(server, latency);
}

} // namespace libtarnwick::common
