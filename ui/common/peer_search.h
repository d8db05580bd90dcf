#pragma once

// The peer lists' search filter, one synchronous pass over a list.

#include <peer.h>
#include <peer_tab_model.h>

#include <QString>

namespace ui {

// True for an empty search, or when the lower-cased id, host name, user name or alias contains it
// (callers lower-case the search), and on the address-book and group tabs also the note.
bool matchPeer(const QString& search, const Peer& peer, PeerTabIndex tab);

} // namespace ui
