// The core's recent-peer list from outside: the decode either fails (the page keeps its list) or
// yields peers in which the own ID never appears.

#include "home_helpers.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* ownId : {"123456789", ""}) {
        const auto decoded = ui::decodeRecentPeers(text, ownId);
        if (const auto* peers = std::get_if<std::vector<ui::Peer>>(&decoded)) {
            for (const auto& peer : *peers) {
                if (peer.id == ownId) {
                    __builtin_trap();
                }
                (void)ui::peerName(peer);
            }
        }
    }
    return 0;
}
