// The "ice-servers" option is free text: parsing never fails, never crashes, and always leaves a
// STUN entry or the defaults in front.

#include "webrtc/ice_servers.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qel_common::webrtc;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto servers = parse_ice_servers(text);
    if (servers.empty()) {
        std::abort();
    }
    bool stun = false;
    for (const auto& server : servers) {
        for (const auto& url : server.urls) {
            stun = stun || url.starts_with("stun:") || url.starts_with("stuns:");
            if (url.starts_with("turn") && (server.username.empty() || server.credential.empty())) {
                std::abort();
            }
        }
    }
    if (!stun) {
        std::abort();
    }
    return 0;
}
