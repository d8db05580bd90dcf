/*
 * Turns a URL into the name of the interface its connection should be bound to, by way of an IPv4
 * endpoint and the bypass worker. A step that yields nothing ends the search with an empty answer,
 * so callers cannot tell a bypass that is off from a failed lookup. The blocking form runs the
 * same coroutine to its end.
 */
#include "bypass_interface.h"

#include "runtime/block_on.h"
#include "url/url.h"
#include "vpn_bypass/vpn_bypass.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace libtarnwick::qels_http {

namespace asio = boost::asio;
using asio::ip::tcp;

asio::awaitable<std::optional<std::string>> resolve_http_host(std::string url)
{
    // Nothing is looked up for a bypass that is off.
    if (!qel_common::vpn_bypass::vpn_bypass_enabled()) {
        co_return std::nullopt;
    }
    const auto parsed = qel_common::url::parse(url);
    if (!parsed || !parsed->host) {
        co_return std::nullopt;
    }
    const auto& host = *parsed->host;
    // A port written in the URL wins, so ":8443" gives 8443; otherwise the scheme's default, or 0
    // when there is none.
    const auto port = parsed->port ? parsed->port : qel_common::url::default_port(parsed->scheme);
    std::optional<tcp::endpoint> destination;
    if (host.kind == qel_common::url::Host::Kind::Ipv4) {
        destination = tcp::endpoint(asio::ip::address_v4(host.ipv4), port.value_or(0));
    } else if (host.kind == qel_common::url::Host::Kind::Domain) {
        tcp::resolver resolver(co_await asio::this_coro::executor);
        boost::system::error_code error;
        const auto answers = co_await resolver.async_resolve(host.text, std::to_string(port.value_or(0)),
                                                             asio::redirect_error(asio::use_awaitable, error));
        if (!error) {
            // IPv6 answers are passed over; a host with no IPv4 answer leaves the destination
            // empty, like a failed lookup.
            for (const auto& answer : answers) {
                if (answer.endpoint().address().is_v4()) {
                    destination = answer.endpoint();
                    break;
                }
            }
        }
    }
    if (!destination) {
        co_return std::nullopt;
    }
    const auto binding = co_await qel_common::vpn_bypass::vpn_bypass_worker_run(*destination);
    if (!binding) {
        co_return std::nullopt;
    }
    co_return binding->name;
}

std::optional<std::string> resolve_http_host_blocking(const std::string& url)
{
    return qel_common::runtime::block_on(resolve_http_host(url));
}

} // namespace libtarnwick::qels_http
