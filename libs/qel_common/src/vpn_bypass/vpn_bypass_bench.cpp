// The VPN-bypass work before every direct connect (vpn_bypass_applies and vpn_bypass_interface
// on the machine's real route and interface list) against what it precedes: one loopback TCP
// connect and accept.

#include "bench_home.h"
#include "bench_ratio.h"
#include "platform_services.h"
#include "vpn_bypass/bypass_decision.h"
#include "vpn_bypass/vpn_bypass.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace asio = boost::asio;

void BM_BypassBeforeConnect(benchmark::State& state)
{
    qel_common::testing::bench_home();
    // The real interface list, not the bench's fake platform.
    qel_common::set_platform_services(nullptr);
    const asio::ip::tcp::endpoint destination(asio::ip::make_address("203.0.113.10"), 21116);
    for (auto _ : state) {
        const auto address = qel_common::vpn_bypass::vpn_bypass_applies(destination);
        if (address) {
            // The lookup result is otherwise unused, and this keeps the compiler from dropping the
            // work. No probe runs, whatever kind of pick comes back.
            benchmark::DoNotOptimize(qel_common::vpn_bypass::vpn_bypass_interface(*address));
        }
    }
}
// Besides measuring wall-clock time, `UseRealTime` adds "/real_time" to the benchmark's name. The
// ratio at the end of the file refers to both benchmarks by that full name.
BENCHMARK(BM_BypassBeforeConnect)->UseRealTime();

void BM_LoopbackConnectAccept(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 64);
    // The bind used port 0, so the kernel chose the port; reading it back gives the loop an
    // address to connect to.
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    for (auto _ : state) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // One thread can do both ends: the kernel completes the handshake against the listen
        // backlog, so `connect` returns before `accept4` is called.
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("connect failed");
            close(client);
            break;
        }
        const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // Closing the accepted end first puts TIME_WAIT on the listener's side, so iterations do
        // not use up the client's local ports.
        close(accepted);
        close(client);
    }
    close(listener);
}
BENCHMARK(BM_LoopbackConnectAccept)->UseRealTime();

} // namespace

VARNO_BENCH_RATIO(vpn_bypass, "VPN-bypass check before a connect vs one loopback connect and accept",
                  "BM_BypassBeforeConnect/real_time", "BM_LoopbackConnectAccept/real_time", 1.0);
