/*
 * Finds this host's public IPv6 address and keeps it in one mutex-guarded cell with the server
 * list and the time of the last attempt. `probe_public_ipv6` checks the rate limit, then looks at
 * the local address of the route towards a STUN server. When that address is not public or can't
 * be had, `stun_ipv6_task` starts one query per server and takes the first success. Each query
 * opens its own socket, resolves the server to IPv6 and repeats a Binding request until an answer
 * or the deadline. Both paths end in `store`, and `public_ipv6` reads the result.
 */
#include "ipv6_probe.h"

#include "clock.h"
#include "log.h"
#include "own_runtime.h"
#include "process_state.h"
#include "proxy/resolver.h"
#include "runtime/deadline.h"
#include "runtime/error_kinds.h"
#include "runtime/timeout.h"
#include "socket_client/address_text.h"
#include "stun_message.h"
#include "task_group.h"
#include "webrtc/ice_servers.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <chrono>
#include <mutex>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
namespace ip = asio::ip;
using qel_common::ErrorKind;
using qel_common::make_error;
using qel_common::Result;
constexpr std::string_view kTarget = "libtarnwick::common";
constexpr std::chrono::seconds kRateLimit{60};
constexpr std::uint64_t kStunTimeoutMs = 10000;
constexpr std::uint64_t kStunResendMs = 1000;
constexpr std::size_t kLargestDatagram = 1500;

// `mutex` guards the other three fields. It is held only for short copies and assignments, not
// across a `co_await`, so a coroutine waiting for the network blocks no other thread.
struct PublicIpv6Cell
{
    std::mutex mutex;
    std::optional<ip::udp::endpoint> public_ipv6;
    std::optional<std::chrono::steady_clock::time_point> last_attempt;
    std::vector<std::string> servers;
};

// Built on first use, so the initialisation order of other globals doesn't matter; C++ makes that
// first use thread-safe.
PublicIpv6Cell& cell()
{
    static PublicIpv6Cell instance;
    return instance;
}

// Clearing `last_attempt` matters as much as clearing the address: otherwise the rate limit would
// hold back the first probe after a reset.
const bool kResetRegistered = qel_common::process_state::register_reset([] {
    std::lock_guard lock(cell().mutex);
    cell().public_ipv6.reset();
    cell().last_attempt.reset();
    cell().servers.clear();
});

// Returns a copy, so callers can resolve and query without the lock while `set_stun_servers`
// replaces the list. An empty list means the defaults.
std::vector<std::string> stun_servers()
{
    {
        std::lock_guard lock(cell().mutex);
        if (!cell().servers.empty()) {
            return cell().servers;
        }
    }
    return qel_common::webrtc::default_stun_servers();
}

bool is_public_ipv6(const ip::address& address)
{
    if (!address.is_v6()) {
        return false;
    }
    // 2000::/3 fixes the top three bits to 001, so the first byte runs from 0x20 to 0x3f.
    // 2001:db8::2 starts with 0x20 and passes; ::1 (0x00), fd00::1 (0xfd) and fe80::1 (0xfe) fail.
    const auto first = address.to_v6().to_bytes()[0];
    return first >= 0x20 && first <= 0x3f;
}

// The address with port 0, stored, in its log form.
std::string store(ip::address address)
{
    const ip::udp::endpoint found(address, 0);
    {
        std::lock_guard lock(cell().mutex);
        cell().public_ipv6 = found;
    }
    return "[" + address.to_string() + "]:0";
}

std::string endpoint_text(const ip::udp::endpoint& endpoint)
{
    const auto address = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(endpoint.port());
}

// Port 0 lets the system pick a free port. A failed open skips the bind and leaves its error in
// `ec`, so one check covers both steps.
Result<ip::udp::socket> bound_ipv6_socket(const asio::any_io_executor& executor)
{
    ip::udp::socket socket(executor);
    boost::system::error_code ec;
    socket.open(ip::udp::v6(), ec);
    if (!ec) {
        socket.bind(ip::udp::endpoint(ip::address_v6::any(), 0), ec);
    }
    if (ec) {
        return qel_common::runtime::from_error_code(ec);
    }
    return socket;
}

// The local address of the route towards the first STUN server that resolves to IPv6.
asio::awaitable<Result<ip::udp::endpoint>> local_route_address()
{
    auto socket = bound_ipv6_socket(co_await asio::this_coro::executor);
    if (!socket) {
        co_return socket.error();
    }
    std::vector<asio::awaitable<Result<ip::udp::endpoint>>> resolutions;
    for (auto& server : stun_servers()) {
        // An Asio awaitable starts only when awaited, so this loop merely collects the work.
        // `resolve_first_ipv6` takes its text by value, which keeps it alive after the temporary
        // server list is gone.
        resolutions.push_back(resolve_first_ipv6(server));
    }
    const auto target = co_await first_success(std::move(resolutions));
    if (!target) {
        co_return target.error();
    }
    boost::system::error_code ec;
    // Connecting a UDP socket sends nothing. It makes the system choose a route and with it a
    // source address, which `local_endpoint` then reads.
    socket->connect(*target, ec);
    if (ec) {
        co_return qel_common::runtime::from_error_code(ec);
    }
    auto local = socket->local_endpoint(ec);
    if (ec) {
        co_return qel_common::runtime::from_error_code(ec);
    }
    co_return local;
}

// Sends the Binding request every second until an answer from `target` arrives; gives up
// after 10 s. Other datagrams are ignored.
asio::awaitable<Result<ip::udp::endpoint>> stun_binding(ip::udp::socket& socket, ip::udp::endpoint target)
{
    // One id serves all resends, so a late answer to an earlier request still counts.
    const auto id = new_stun_transaction_id();
    const auto request = stun_binding_request(id);
    const auto give_up = qel_common::runtime::deadline_after(kStunTimeoutMs);
    std::array<std::uint8_t, kLargestDatagram> buffer;
    while (qel_common::clock()->steady_now() < give_up) {
        auto [sent_error, sent] =
            co_await socket.async_send_to(asio::buffer(request), target, asio::as_tuple(asio::use_awaitable));
        if (sent_error) {
            co_return qel_common::runtime::from_error_code(sent_error);
        }
        // Capped at `give_up`, so the last wait can't run past the overall limit. Unanswered,
        // requests leave at about 0, 1, ... 9 s, and the loop ends at 10 s.
        const auto resend = std::min(give_up, qel_common::runtime::deadline_after(kStunResendMs));
        // `resend` stays fixed while this loop reads, so a stream of stray datagrams can't put off
        // the next request.
        for (;;) {
            ip::udp::endpoint sender;
            auto received = co_await qel_common::runtime::race_deadline(
                resend, socket.async_receive_from(asio::buffer(buffer), sender, asio::as_tuple(asio::use_awaitable)));
            if (!received) {
                break;
            }
            auto [ec, length] = *received;
            if (ec) {
                co_return qel_common::runtime::from_error_code(ec);
            }
            if (sender != target) {
                continue;
            }
            // An empty optional means the datagram is no answer to this request, and reading goes
            // on. A filled one ends the query even when it holds an error, such as an answer
            // without a mapped address.
            if (auto answer = read_stun_binding_answer(std::span(buffer.data(), length), id)) {
                co_return std::move(*answer);
            }
        }
    }
    co_return make_error(ErrorKind::TimedOut, "STUN request timed out");
}

} // namespace

void ipv6_probe_thread_body()
{
    run_on_own_runtime(probe_public_ipv6());
}

asio::awaitable<void> probe_public_ipv6()
{
    const auto now = qel_common::clock()->steady_now();
    {
        std::lock_guard lock(cell().mutex);
        // The first call has no earlier attempt and passes, as does one exactly 60 s later.
        if (cell().last_attempt && now - *cell().last_attempt < kRateLimit) {
            co_return;
        }
    }
    {
        std::lock_guard lock(cell().mutex);
        // Set before the work starts, so a failed attempt uses up the minute too.
        cell().last_attempt = now;
    }
    const auto local = co_await local_route_address();
    if (local && is_public_ipv6(local->address())) {
        qel_common::log::debug(kTarget, "Found public IPv6 address locally: " + store(local->address()));
        co_return;
    }
    // Any failure of the local check lands here, resolution included, and doesn't stop the STUN
    // queries. A local address that is merely not public goes on to them without a warning.
    if (!local) {
        qel_common::log::warn(kTarget, "Failed to bind IPv6 socket: " + local.error().text);
    }
    co_await stun_ipv6_task();
}

asio::awaitable<void> stun_ipv6_task()
{
    std::vector<asio::awaitable<Result<std::pair<ip::udp::endpoint, std::string>>>> queries;
    for (auto& server : stun_servers()) {
        queries.push_back(stun_ipv6_query(server));
    }
    const auto found = co_await first_success(std::move(queries));
    if (!found) {
        qel_common::log::error(kTarget, "Failed to get public IPv6 address: " + found.error().text);
        co_return;
    }
    qel_common::log::debug(kTarget, "Found public IPv6 address via STUN server " + found->second + ": " +
                                        store(found->first.address()));
}

asio::awaitable<Result<std::pair<ip::udp::endpoint, std::string>>> stun_ipv6_query(std::string server)
{
    auto socket = bound_ipv6_socket(co_await asio::this_coro::executor);
    if (!socket) {
        co_return socket.error();
    }
    const auto target = co_await resolve_first_ipv6(server);
    if (!target) {
        co_return target.error();
    }
    auto mapped = co_await stun_binding(*socket, *target);
    if (!mapped) {
        co_return mapped.error();
    }
    // A server reached over IPv6 can still report an IPv4 address. Returning an error keeps
    // `first_success` from taking it as the result.
    if (!mapped->address().is_v6()) {
        co_return make_error(ErrorKind::InvalidData,
                             "STUN server returned non-IPv6 address: " + endpoint_text(*mapped));
    }
    co_return std::pair{*mapped, std::move(server)};
}

asio::awaitable<Result<ip::udp::endpoint>> resolve_first_ipv6(std::string server)
{
    const auto not_found = make_error(ErrorKind::NotFound, "Failed to resolve STUN ipv6 server address: " + server);
    const auto parts = qel_common::socket_client::split_host_port(server);
    // The range is checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (!parts || parts->port > 65535) {
        co_return not_found;
    }
    const auto port = static_cast<std::uint16_t>(parts->port);
    // A literal needs no resolver: IPv6 is used as it is, IPv4 counts as not found.
    if (const auto literal = qel_common::proxy::ip_literal(parts->host)) {
        if (literal->is_v6()) {
            co_return ip::udp::endpoint(*literal, port);
        }
        co_return not_found;
    }
    const auto addresses = co_await qel_common::proxy::resolver()->resolve(parts->host, port);
    if (!addresses) {
        co_return addresses.error();
    }
    for (const auto& address : *addresses) {
        if (address.address().is_v6()) {
            co_return ip::udp::endpoint(address.address(), address.port());
        }
    }
    co_return not_found;
}

// Empty until a probe succeeds. A later failed attempt leaves the earlier address in place.
std::optional<ip::udp::endpoint> public_ipv6()
{
    std::lock_guard lock(cell().mutex);
    return cell().public_ipv6;
}

void set_stun_servers(std::vector<std::string> servers)
{
    std::lock_guard lock(cell().mutex);
    cell().servers = std::move(servers);
}

} // namespace libtarnwick::common
