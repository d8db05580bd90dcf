// Peer objects, group-API peers, "peers" texts and load and online events from outside: every
// input is read or refused without a crash, and a peer that reads writes back what re-reads
// equal; the one-pass list reader agrees with the JSON path wherever it takes a text.

#include "peer.h"
#include "peer_list_reader.h"
#include "peers.h"
#include "testing/peer_list_oracle.h"

#include <fuzz_instance.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

struct World : ui::testing::FuzzInstance
{
    ui::Peers list{*instance, "recent peer", "load_recent_peers"};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_discarded()) {
        if (auto peer = ui::Peer::fromJson(json)) {
            auto again = ui::Peer::fromJson(peer->toJson());
            if (!again || !(*again == *peer)) {
                std::abort();
            }
            (void)peer->toCustomJson(true);
            (void)peer->toGroupCacheJson();
        }
        if (auto payload = ui::PeerPayload::fromJson(json)) {
            (void)payload->toPeer();
        }
        if (json.is_object()) {
            world.list.updatePeers(json);
            world.list.updateOnlineState(json);
        }
    }
    // The one-pass reader takes a text only where it reads it as the JSON path does.
    if (auto plain = ui::readPlainPeerList(text)) {
        const auto expected = ui::testing::peersByJsonPath(text);
        if (!expected || ui::testing::peerValues(*plain) != *expected) {
            std::abort();
        }
    }
    (void)ui::Peers::decodePeers(text);
    world.list.updatePeers(Json{{"name", "load_recent_peers"}, {"peers", text}, {"ids", text}});
    world.list.updateOnlineState(Json{{"onlines", text}, {"offlines", text}});
    return 0;
}
