#include "vpn_bypass.h"

#include "config/option_scopes.h"
#include "process_state.h"

#include <mutex>

namespace qel_common::vpn_bypass {

namespace asio = boost::asio;

namespace {

class NoBypass final : public BypassHook
{
public:
    asio::awaitable<std::optional<BypassChoice>> worker_run(asio::ip::tcp::endpoint) override
    {
        co_return std::nullopt;
    }
    void pin(const BypassChoice&, int, const asio::ip::tcp::endpoint&) override {}
    bool forget(const asio::ip::tcp::endpoint&) override { return false; }
};

std::mutex g_mutex;
std::shared_ptr<BypassHook> g_hook;

const bool g_reset_registered = process_state::register_reset([] { set_bypass_hook(nullptr); });

std::shared_ptr<BypassHook> hook()
{
    std::lock_guard lock(g_mutex);
    if (!g_hook) {
        g_hook = std::make_shared<NoBypass>();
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
