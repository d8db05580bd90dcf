/*
 * Decides whether a connection should leave through a physical interface beside a VPN, and
 * remembers which ones worked. vpn_bypass_interface picks from the current interfaces and the
 * recorded outcomes; vpn_bypass_decide runs the probe a pick asks for, records the result and
 * picks again. Outcomes are kept per pair of route and candidate index, so another VPN adapter is
 * judged afresh. pin_to_choice applies a decision to a socket, and forget_reached withdraws a
 * success that stopped working. A decision takes the probe lock before the table's mutex, and the
 * latter is never held during a probe.
 */
#include "vpn_bypass/bypass_decision.h"

#include "clock.h"
#include "config/rendezvous_server.h"
#include "log.h"
#include "platform_services.h"
#include "process_state.h"
#include "proxy/resolver.h"
#include "runtime/block_on.h"
#include "socket_client/address_text.h"
#include "utf8.h"
#include "vpn_bypass/bypass_seams.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace qel_common::vpn_bypass {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogTarget = "qel_common::vpn_bypass";

// A success has no expiry: it stands until forget_reached or a reset removes it. The endpoint is
// kept so that forget_reached can match it.
struct Reached
{
    asio::ip::tcp::endpoint server;
};
// Bars the pair from further probes until retry_at, measured on the steady clock so that changes
// of the wall clock do not matter.
struct Failed
{
    std::chrono::steady_clock::time_point retry_at;
};
using ProbeOutcome = std::variant<Reached, Failed>;

struct BypassTable
{
    std::mutex mutex;
    std::map<PairKey, ProbeOutcome> outcomes;
};

BypassTable& bypass_table()
{
    static BypassTable table;
    return table;
}

// Lets one decision probe at a time. It is separate from the table's mutex so that
// vpn_bypass_interface can still be called while a probe is waiting for an answer.
std::mutex& probe_lock()
{
    static std::mutex lock;
    return lock;
}

// The route for which the "no physical one" message was last logged, so that repeated calls do not
// repeat the line.
struct LastVirtualRoute
{
    std::mutex mutex;
    std::optional<std::uint32_t> index;
};

LastVirtualRoute& last_virtual_route()
{
    static LastVirtualRoute route;
    return route;
}

const bool g_reset_registered = process_state::register_reset([] {
    {
        // The inner block releases this mutex before the next one is taken, so the two are never
        // held together.
        std::lock_guard lock(bypass_table().mutex);
        bypass_table().outcomes.clear();
    }
    std::lock_guard lock(last_virtual_route().mutex);
    last_virtual_route().index.reset();
});

bool is_en_name(const std::string& name)
{
    return name.size() >= 2 && name.starts_with("en");
}

// Both tests must hold: "utun0" fails by its name, and an "en5" with the point-to-point flag fails
// by the flag.
bool is_physical(const NetInterface& interface)
{
    return is_en_name(interface.name) && (interface.flags & kFlagPointToPoint) == 0;
}

bool is_usable_address(std::uint32_t address)
{
    const auto first = address >> 24;
    const auto second = (address >> 16) & 0xFF;
    return first != 127 && !(first == 169 && second == 254);
}

std::string endpoint_text(const asio::ip::tcp::endpoint& endpoint)
{
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// Candidates in the order to try: physical, up and running "en*" interfaces other than the
// route's, with their usable addresses, by index (list order among equal indices).
std::vector<NetInterface> candidates_beside(const std::vector<NetInterface>& interfaces, const NetInterface& route)
{
    std::vector<NetInterface> candidates;
    for (const auto& interface : interfaces) {
        // Both bits have to be set; testing the masked value for non-zero would accept an
        // interface that has only one.
        const bool up_and_running = (interface.flags & (kFlagUp | kFlagRunning)) == (kFlagUp | kFlagRunning);
        if (interface.name == route.name || !is_physical(interface) || !up_and_running) {
            continue;
        }
        NetInterface candidate = interface;
        std::erase_if(candidate.addresses, [](std::uint32_t address) { return !is_usable_address(address); });
        // An interface left with only loopback or link-local addresses is no candidate.
        if (!candidate.addresses.empty()) {
            candidates.push_back(std::move(candidate));
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const NetInterface& a, const NetInterface& b) { return a.index < b.index; });
    return candidates;
}

BypassChoice choice_of(const NetInterface& candidate)
{
    return BypassChoice{candidate.name, candidate.addresses, candidate.index};
}

// The rendezvous server's first IPv4 address, or the error text.
Result<asio::ip::tcp::endpoint> rendezvous_address()
{
    const std::string server = config::rendezvous_server_choice();
    const auto host_port = socket_client::split_host_port(server);
    // Checked before the cast below, which would turn 65536 into port 0.
    if (!host_port || host_port->port > 65535) {
        return make_error(ErrorKind::InvalidInput, server + ": invalid socket address");
    }
    const auto port = static_cast<std::uint16_t>(host_port->port);
    std::vector<asio::ip::tcp::endpoint> addresses;
    if (const auto ip = proxy::ip_literal(host_port->host)) {
        addresses.emplace_back(*ip, port);
    } else {
        // Blocks the calling thread until the name is resolved; a literal address skips this step.
        auto resolved = runtime::block_on(proxy::resolver()->resolve(host_port->host, port));
        if (!resolved) {
            return make_error(resolved.error().kind, server + ": " + resolved.error().text);
        }
        addresses = std::move(*resolved);
    }
    for (const auto& address : addresses) {
        if (address.address().is_v4()) {
            return address;
        }
    }
    return make_error(ErrorKind::Other, server + " has no IPv4 address");
}

} // namespace

// Folds one entry per address into one interface per name: two "en0" entries give one interface
// with two addresses, with index and flags from the first. If the listing fails the result is
// empty, and vpn_bypass_interface then finds no route and picks nothing.
std::vector<NetInterface> net_interfaces()
{
    auto entries = platform_services()->ipv4_entries();
    std::vector<NetInterface> interfaces;
    if (!entries) {
        return interfaces;
    }
    for (const auto& entry : *entries) {
        const std::string name = utf8::to_lossy(entry.name);
        const auto known = std::find_if(interfaces.begin(), interfaces.end(),
                                        [&](const NetInterface& interface) { return interface.name == name; });
        if (known != interfaces.end()) {
            known->addresses.push_back(entry.address);
        } else {
            interfaces.push_back(NetInterface{name, {entry.address}, entry.index, entry.flags});
        }
    }
    return interfaces;
}

// Finds the interface that owns the local address used towards the destination. Nothing is picked
// if that address is unknown, belongs to no listed interface or lies on a physical one, as there
// is then no VPN to go around. It never probes; NeedsProbe leaves that to the caller.
BypassPick vpn_bypass_interface(asio::ip::address_v4 destination)
{
    const auto local = route_probe()->local_address_towards(destination);
    if (!local) {
        return {};
    }
    const auto interfaces = net_interfaces();
    const auto route = std::find_if(interfaces.begin(), interfaces.end(), [&](const NetInterface& interface) {
        return std::find(interface.addresses.begin(), interface.addresses.end(), local->to_uint()) !=
               interface.addresses.end();
    });
    if (route == interfaces.end() || is_physical(*route)) {
        return {};
    }
    const auto candidates = candidates_beside(interfaces, *route);
    if (candidates.empty()) {
        std::lock_guard lock(last_virtual_route().mutex);
        // An empty index differs from any value, so the first route is logged. After that only a
        // change of route logs again, including a return to an earlier one.
        if (last_virtual_route().index != route->index) {
            last_virtual_route().index = route->index;
            log::info(kLogTarget, "VPN bypass: " + destination.to_string() + " goes through '" + route->name +
                                      "', a virtual adapter, and no physical one reaches the internet beside it");
        }
        return {};
    }
    std::lock_guard lock(bypass_table().mutex);
    const auto& outcomes = bypass_table().outcomes;
    // A success anywhere goes before a probe. With en0 untried at index 4 and en5 reached at index
    // 7, en5 is returned at once although en0 comes first.
    for (const auto& candidate : candidates) {
        const auto found = outcomes.find({route->index, candidate.index});
        if (found != outcomes.end() && std::holds_alternative<Reached>(found->second)) {
            return BypassPick{BypassPick::Kind::Known, choice_of(candidate), {}, {}};
        }
    }
    const auto now = clock()->steady_now();
    for (const auto& candidate : candidates) {
        const PairKey key{route->index, candidate.index};
        const auto found = outcomes.find(key);
        // Due means never tried, or failed with the wait over. A Reached entry cannot turn up
        // here: the loop above would have returned it, and the lock has been held since.
        const bool due = found == outcomes.end() || (std::holds_alternative<Failed>(found->second) &&
                                                     std::get<Failed>(found->second).retry_at <= now);
        if (due) {
            return BypassPick{BypassPick::Kind::NeedsProbe, choice_of(candidate),
                              "'" + candidate.name + "' instead of '" + route->name + "'", key};
        }
    }
    // Each candidate has failed and is still waiting for its next try.
    return {};
}

// Each round either returns or probes one candidate and records the outcome, which the next round
// reads. If en0 fails and en5 answers, the first round probes en0, the second en5, and the third
// returns en5 as Known. kDecideAttempts bounds the rounds; a success recorded in the last one
// serves the next call.
std::optional<BypassChoice> vpn_bypass_decide(asio::ip::address_v4 destination)
{
    // Held across the probes: a second caller waits and then finds the outcome in the table
    // instead of probing the same pair again. The call can therefore block for longer than its own
    // probes take.
    std::lock_guard probing(probe_lock());
    for (int attempt = 0; attempt < kDecideAttempts; ++attempt) {
        auto pick = vpn_bypass_interface(destination);
        if (pick.kind == BypassPick::Kind::None) {
            return std::nullopt;
        }
        if (pick.kind == BypassPick::Kind::Known) {
            return std::move(pick.choice);
        }
        // Taken before the address lookup, so the logged time includes resolving the name.
        const auto started = clock()->steady_now();
        auto server = rendezvous_address();
        // A server address that cannot be found counts as a failed probe and brings the same wait.
        Result<void> reached =
            server ? probe_connector()->connect(pick.choice, *server, kProbeTimeout) : Result<void>(server.error());
        // Taken only after the probe and released at the end of the round. The next pick locks the
        // same non-recursive mutex, so it must be free by then.
        std::lock_guard lock(bypass_table().mutex);
        if (reached) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock()->steady_now() - started).count();
            log::info(kLogTarget, "VPN bypass: on, " + pick.description + ": " + endpoint_text(*server) +
                                      " answered in " + std::to_string(elapsed) + " ms");
            bypass_table().outcomes[pick.key] = Reached{*server};
        } else {
            log::info(kLogTarget,
                      "VPN bypass: off, " + pick.description + " does not reach the server (" + reached.error().text +
                          "); next try in " +
                          std::to_string(std::chrono::duration_cast<std::chrono::minutes>(kRetryAfter).count()) +
                          " min");
            // The wait runs from the end of the probe, so a slow timeout does not shorten it.
            bypass_table().outcomes[pick.key] = Failed{clock()->steady_now() + kRetryAfter};
        }
    }
    return std::nullopt;
}

void pin_to_choice(const BypassChoice& choice, int socket, const asio::ip::tcp::endpoint& local)
{
    if (!local.address().is_v4()) {
        return;
    }
    const auto address = local.address().to_v4().to_uint();
    if (address != 0 &&
        std::find(choice.addresses.begin(), choice.addresses.end(), address) == choice.addresses.end()) {
        return;
    }
    if (auto pinned = socket_pinner()->pin(socket, choice); !pinned) {
        log::warn(kLogTarget, "VPN bypass: failed to pin a TCP socket to " + choice.name + ": " + pinned.error().text);
    }
}

bool forget_reached(const asio::ip::tcp::endpoint& destination)
{
    std::lock_guard lock(bypass_table().mutex);
    const auto removed = std::erase_if(bypass_table().outcomes, [&](const auto& entry) {
        const auto* reached = std::get_if<Reached>(&entry.second);
        return reached != nullptr && reached->server.address() == destination.address();
    });
    if (removed > 0) {
        log::info(kLogTarget,
                  "VPN bypass: " + endpoint_text(destination) + " did not answer around the VPN, checking again");
    }
    return removed > 0;
}

} // namespace qel_common::vpn_bypass
