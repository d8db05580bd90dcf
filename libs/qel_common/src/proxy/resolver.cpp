#include "resolver.h"

#include "process_state.h"
#include "runtime/error_kinds.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>

namespace qel_common::proxy {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

class SystemResolver final : public Resolver
{
public:
    asio::awaitable<Result<std::vector<tcp::endpoint>>> resolve(std::string host, std::uint16_t port) override
    {
        tcp::resolver resolver(co_await asio::this_coro::executor);
        auto [ec, results] =
            co_await resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable));
        if (ec) {
            co_return runtime::from_error_code(ec);
        }
        std::vector<tcp::endpoint> endpoints;
        for (const auto& entry : results) {
            endpoints.push_back(entry.endpoint());
        }
        co_return endpoints;
    }
};

std::mutex g_mutex;
std::shared_ptr<Resolver> g_resolver;

const bool g_reset_registered = process_state::register_reset([] { set_resolver(nullptr); });

} // namespace

std::shared_ptr<Resolver> resolver()
{
    std::lock_guard lock(g_mutex);
    if (!g_resolver) {
        g_resolver = std::make_shared<SystemResolver>();
    }
    return g_resolver;
}

void set_resolver(std::shared_ptr<Resolver> replacement)
{
    std::lock_guard lock(g_mutex);
    g_resolver = std::move(replacement);
}

std::optional<asio::ip::address> ip_literal(const std::string& host)
{
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) {
        return std::nullopt;
    }
    return address;
}

} // namespace qel_common::proxy
