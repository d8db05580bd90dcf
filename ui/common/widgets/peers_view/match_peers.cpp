/*
 * Narrows and orders a copy of a peer list for display. The steps run in a fixed order: the view's
 * filter, the check of the sort key, the sort, then the search. The search only removes peers, so
 * what remains keeps the sorted order. The caller's list is never reordered.
 */
#include "match_peers.h"

#include <peer_search.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

namespace {

// Each peer's key is made once, not in every comparison.
template <class Key>
void sortBy(PeerList& peers, Key key)
{
    using K = decltype(key(*peers.front()));
    // The decltype above only names the key's type and calls nothing, so an empty list would be no
    // problem there.
    std::vector<std::pair<K, std::shared_ptr<Peer>>> keyed;
    keyed.reserve(peers.size());
    // The pointers are moved out, which leaves null entries in peers until the last loop writes
    // them back in order.
    for (auto& peer : peers) {
        keyed.emplace_back(key(*peer), std::move(peer));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        peers[i] = std::move(keyed[i].second);
    }
}

} // namespace

MatchedPeers matchPeers(const QString& search, const std::string& sortKey, const PeerList& peers, PeerTabIndex tab,
                        bool sorted, const PeerFilter& filter)
{
    MatchedPeers out;
    if (filter) {
        std::copy_if(peers.begin(), peers.end(), std::back_inserter(out.peers),
                     [&filter](const auto& peer) { return filter(*peer); });
    } else {
        out.peers = peers;
    }
    const auto& keys = PeerSortType::values;
    std::string key = sortKey;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        // Reported even when sorted is false or no peer is left, since the key is checked before
        // either matters.
        out.invalidSort = true;
        key = std::string(keys[0]);
    }
    if (sorted && !out.peers.empty()) {
        if (key == keys[0]) {
            sortBy(out.peers, [](const Peer& p) { return QString::fromStdString(p.getId()); });
        } else if (key == keys[1]) {
            sortBy(out.peers, [](const Peer& p) { return QString::fromStdString(p.hostname).toLower(); });
        } else if (key == keys[2]) {
            sortBy(out.peers, [](const Peer& p) { return QString::fromStdString(p.username).toLower(); });
        } else {
            sortBy(out.peers, [](const Peer& p) { return p.online ? 0 : 1; });
        }
    }
    const QString needle = search.trimmed().toLower();
    if (!needle.isEmpty()) {
        std::erase_if(out.peers, [&](const auto& peer) { return !matchPeer(needle, *peer, tab); });
    }
    return out;
}

} // namespace ui
