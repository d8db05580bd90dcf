// Online answers and load events of any content, delivered through the instance's handlers to a
// `Peers` list and the autocomplete loader, then through the views' rebuild pass (matchPeers).
// Unknown ids change nothing, empty pieces are dropped, nothing crashes; the loader never asks
// for more than 20 ids and never changes a field of its peers other than `online`.
//
// The input is a JSON object (the event, "callback_query_onlines" when it names none), or else
// the "onlines" text, a newline, and the "offlines" text.

#include "match_peers.h"

#include <all_peers_loader.h>
#include <fuzz_instance.h>
#include <peers.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

std::vector<ui::Peer> knownPeers()
{
    std::vector<ui::Peer> out;
    for (const char* id : {"1", "22", "333", "987654321", "a,b", ""}) {
        ui::Peer p;
        p.id = id;
        p.alias = std::string("alias ") + id;
        p.tags = {"t"};
        out.push_back(p);
    }
    return out;
}

struct World : ui::testing::FuzzInstance
{
    ui::Peers list{*instance, "fav peer", "load_fav_peers"};
    ui::AllPeersLoader loader{*instance};

    World()
    {
        loader.init([](std::function<void()> apply) { apply(); });
        loader.queryOnlinesFn = [](std::vector<std::string> ids) -> ui::Task<std::optional<std::string>> {
            if (ids.size() > ui::kMaxQueryIds) {
                std::abort();
            }
            co_return std::nullopt;
        };
    }
};

Json eventOf(const std::string& text)
{
    Json event = Json::parse(text, nullptr, false);
    if (event.is_object()) {
        if (!event.contains("name")) {
            event["name"] = "callback_query_onlines";
        }
        return event;
    }
    const auto cut = text.find('\n');
    return {{"name", "callback_query_onlines"},
            {"onlines", text.substr(0, cut)},
            {"offlines", cut == std::string::npos ? std::string() : text.substr(cut + 1)}};
}

ui::Task<void> deliver(ui::PlatformFFI& ffi, Json event)
{
    (void)co_await ffi.tryHandle(event);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json event = eventOf(text);

    ui::PeerList records;
    for (const auto& p : knownPeers()) {
        records.push_back(std::make_shared<ui::Peer>(p));
    }
    world.list.peers.set(records);
    world.loader.peers = knownPeers();
    world.loader.queryOnlines(world.loader.peers);

    world.instance->spawn(deliver(ui::platformFFI(*world.instance), event));
    world.scheduler->runUntilIdle();

    // Only `online` may differ from what the loader held.
    const auto before = knownPeers();
    if (world.loader.peers.size() != before.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        ui::Peer after = world.loader.peers[i];
        after.online = false;
        if (!(after == before[i])) {
            std::abort();
        }
    }

    // The ids of the event as suggestions: thousands of them still make one query of 20 at most.
    std::vector<ui::Peer> shown = world.loader.peers;
    for (const char* key : {"onlines", "offlines"}) {
        if (auto it = event.find(key); it != event.end() && it->is_string()) {
            const std::string& ids = it->get_ref<const std::string&>();
            for (std::size_t from = 0; from <= ids.size();) {
                const std::size_t to = std::min(ids.find(',', from), ids.size());
                ui::Peer p;
                p.id = ids.substr(from, to - from);
                shown.push_back(p);
                from = to + 1;
            }
        }
    }
    world.loader.queryOnlines(shown);
    world.scheduler->advance(ui::AllPeersLoader::kNoRepeatMs + ui::AllPeersLoader::kQueryDelayMs);

    // The views' pass over the list after the event, with the text as the search.
    const auto matched = ui::matchPeers(QString::fromUtf8(text.data(), int(std::min<std::size_t>(size, 64))), "Status",
                                        world.list.peers.get(), ui::PeerTabIndex::fav, true);
    if (matched.peers.size() > world.list.peers.size()) {
        std::abort();
    }
    return 0;
}
