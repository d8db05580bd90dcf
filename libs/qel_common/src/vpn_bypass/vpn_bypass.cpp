/*
 * Decides whether a connection should leave through another interface and passes pinning and
 * forgetting on to the same replaceable hook. A destination is first filtered by address and
 * options, then looked up with local calls, and only a pair without a usable outcome goes to the
 * blocking pool for probes. An empty result at each stage means the system's route. `SystemBypass`
 * has no fields, so nothing is remembered in the hook object between calls; the mutex here
 * protects only the hook pointer.
 */
#include "vpn_bypass.h"

#include "config/option_scopes.h"
#include "process_state.h"
#include "runtime/blocking_pool.h"
#include "vpn_bypass/bypass_decision.h"

#include <mutex>

namespace qel_common::vpn_bypass {

namespace asio = boost::asio;

namespace {

// The bypass itself: a decision for public IPv4 destinations, probing on the blocking pool when
// a pair of interfaces is unknown or due.
class SystemBypass final : public BypassHook
{
public:
    asio::awaitable<std::optional<BypassChoice>> worker_run(asio::ip::tcp::endpoint destination) override
    {
        const auto address = vpn_bypass_applies(destination);
        if (!address) {
            co_return std::nullopt;
        }
        auto pick = vpn_bypass_interface(*address);
        if (pick.kind == BypassPick::Kind::None) {
            co_return std::nullopt;
        }
        // A known outcome is returned without a thread switch, so repeated connections skip the
        // blocking pool.
        if (pick.kind == BypassPick::Kind::Known) {
            co_return std::move(pick.choice);
        }
        // A decision that fails or is cancelled leaves the connection on the system's route.
        auto decided = co_await runtime::run_blocking([address = *address] { return vpn_bypass_decide(address); });
        // Two layers can be empty: the outer one when the job gave no result, the inner one when
        // the decision found no interface. The second case passes through the last return
        // unchanged.
        if (!decided) {
            co_return std::nullopt;
        }
        co_return std::move(*decided);
    }
    void pin(const BypassChoice& choice, int socket, const asio::ip::tcp::endpoint& local) override
    {
        pin_to_choice(choice, socket, local);
    }
    bool forget(const asio::ip::tcp::endpoint& destination) override { return forget_reached(destination); }
};

std::mutex g_mutex;
std::shared_ptr<BypassHook> g_hook;

const bool g_reset_registered = process_state::register_reset([] { set_bypass_hook(nullptr); });

std::shared_ptr<BypassHook> hook()
{
    std::lock_guard lock(g_mutex);
    if (!g_hook) {
        g_hook = std::make_shared<SystemBypass>();
    }
    return g_hook;
}

bool is_public_ipv4(const asio::ip::address_v4& address)
{
    const auto bytes = address.to_bytes();
    const unsigned a = bytes[0];
    const unsigned b = bytes[1];
    return !(a == 0 || a == 10 || a == 127 || a >= 224 || (a == 169 && b == 254) || (a == 192 && b == 168) ||
             (a == 172 && b >= 16 && b <= 31) || (a == 100 && b >= 64 && b <= 127) ||
             (a == 198 && (b == 18 || b == 19)));
}

} // namespace

bool vpn_bypass_enabled()
{
    return config::get_option("enable-vpn-bypass") != "N" && !config::is_proxy_configured() &&
           config::get_option("allow-websocket") != "Y";
}

std::optional<asio::ip::address_v4> vpn_bypass_applies(const asio::ip::tcp::endpoint& destination)
{
    if (!destination.address().is_v4()) {
        return std::nullopt;
    }
    const auto address = destination.address().to_v4();
    if (!is_public_ipv4(address) || !vpn_bypass_enabled()) {
        return std::nullopt;
    }
    return address;
}

void set_bypass_hook(std::shared_ptr<BypassHook> replacement)
{
    std::lock_guard lock(g_mutex);
    g_hook = std::move(replacement);
}

asio::awaitable<std::optional<BypassChoice>> vpn_bypass_worker_run(asio::ip::tcp::endpoint destination)
{
    // The local pointer keeps the hook alive while the coroutine is suspended, even if
    // `set_bypass_hook` replaces it meanwhile.
    auto current = hook();
    co_return co_await current->worker_run(destination);
}

void pin_socket_to_interface(const BypassChoice& choice, int socket, const asio::ip::tcp::endpoint& local)
{
    hook()->pin(choice, socket, local);
}

bool vpn_bypass_forget(const asio::ip::tcp::endpoint& destination)
{
    return hook()->forget(destination);
}

} // namespace qel_common::vpn_bypass
