/*
 * Decides whether an address names the public service and, from that, whether an unset
 * peer-to-peer switch reads as "N". The address is reduced to a host by the URL parser, and that
 * host is compared with the public domain. The gated read applies the test to the chosen
 * rendezvous server, and the installer hands this read to the IPC handler.
 */
#include "public_service.h"

#include "handler_hooks.h"

#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "constants.h"
#include "url/url.h"

#include <algorithm>
#include <array>
#include <optional>

namespace libtarnwick::common {
namespace {

std::optional<std::string> host_of(std::string_view text)
{
    namespace url = qel_common::url;
    if (auto parsed = url::parse(text); parsed && parsed->host) {
        return parsed->host->serialize();
    }
    // "rs1.varno.example:21116" parses as a URL whose scheme is the host name and which has no
    // host, so it gets its answer here.
    if (auto parsed = url::parse("http://" + std::string(text)); parsed && parsed->host) {
        return parsed->host->serialize();
    }
    return std::nullopt;
}

} // namespace

bool is_public_service_host(std::string_view address)
{
    const auto host_text = host_of(address);
    if (!host_text) {
        return false;
    }
    std::string_view host = *host_text;
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    constexpr std::string_view domain = qel_common::PUBLIC_SERVICE_DOMAIN;
    // The length is compared first, which keeps the index in range. The dot makes it a real
    // subdomain: "myvarno.example" has a "y" there and is refused.
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

std::string get_local_option_gated(std::string_view key)
{
    constexpr std::array<std::string_view, 3> gated = {"enable-webrtc", "enable-ipv6-punch", "enable-udp-punch"};
    auto value = qel_common::config::get_local_option(key);
    // A stored value wins, and the server is looked up only for an empty gated key.
    if (value.empty() && std::find(gated.begin(), gated.end(), key) != gated.end() &&
        !is_public_service_host(qel_common::config::rendezvous_server_choice())) {
        return "N";
    }
    return value;
}

void install_session_option_reader()
{
    ipc::set_local_option_for_session(get_local_option_gated);
}

} // namespace libtarnwick::common
