// Address texts from server lists and settings: the text helpers never crash and keep their promises.

#include "../../testing/fuzz_home.h"
#include "config/option_scopes.h"
#include "proxy/proxy_url.h"
#include "proxy/target_address.h"
#include "socket_client/address_text.h"
#include "socket_client/websocket_endpoint.h"
#include "tls/tls_choice.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qel_common::testing::use_temporary_home();
    qel_common::config::set_option("allow-websocket", "Y");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qel_common;
    // The input is raw bytes without a terminator, so the size must travel with the pointer.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto offset = socket_client::add_port_offset(text, -1);
    // A changed text was rebuilt as host, colon and port, so it must contain a colon; an unchanged
    // one such as "host" need not.
    if (offset != text && offset.find(':') == std::string::npos) {
        std::abort();
    }
    const auto with_port = socket_client::host_with_default_port(text);
    // Each branch adds a port or has already found a colon; even an empty text becomes ":21116".
    if (with_port.find(':') == std::string::npos) {
        std::abort();
    }
    (void)proxy::parse_target_address(text);
    const auto key = tls::url_host_key(text);
    if (key.size() > text.size() || key.find_first_of("/?@") != std::string::npos) {
        std::abort();
    }
    (void)proxy::proxy_url_fields(text);
    // No upper limit of 65535 is checked, because split_host_port accepts ports up to INT32_MAX.
    if (const auto split = socket_client::split_host_port(text); split && (split->port < 1 || split->host.empty())) {
        std::abort();
    }
    const auto url = socket_client::websocket_endpoint(text);
    if (url != text && !url.starts_with("ws://") && !url.starts_with("wss://")) {
        std::abort();
    }
    return 0;
}
