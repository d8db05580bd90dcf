#pragma once

// The peers a view shows, in order: its filter, the pane-wide sort key and the search text over a
// list model's peers. One synchronous pass: over a thousand peers it takes a fraction of a frame.

#include <peer.h>
#include <peer_tab_model.h>

#include <QString>

#include <functional>
#include <string>

namespace ui {

using PeerFilter = std::function<bool(const Peer&)>;

// At most this many cards are shown and handed to the tab model.
inline constexpr std::size_t kMaxShownPeers = 1000;

struct MatchedPeers
{
    PeerList peers;
    // The sort key was none of the four; the caller stores "Remote ID" under "peer-sorting".
    bool invalidSort = false;
};

// `sorted` false keeps the list's order (the recent sessions come in the core's order). "Remote ID"
// orders by getId in UTF-16 code units, "Remote Host" and "Username" by the lower-cased texts,
// "Status" online first; the sort is stable. The search is trimmed and lower-cased here.
MatchedPeers matchPeers(const QString& search, const std::string& sortKey, const PeerList& peers, PeerTabIndex tab,
                        bool sorted, const PeerFilter& filter = {});

} // namespace ui
