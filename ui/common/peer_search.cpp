/*
 * Tests one peer against the search text, stopping at the first field that contains it.
 */
#include "peer_search.h"

namespace ui {

namespace {

bool fieldContains(const std::string& field, const QString& search)
{
    // Only the field is lower-cased here, so a search for "PC" finds neither "my-pc" nor "MY-PC".
    return QString::fromStdString(field).toLower().contains(search);
}

} // namespace

bool matchPeer(const QString& search, const Peer& peer, PeerTabIndex tab)
{
    if (search.isEmpty()) {
        return true;
    }
    if (fieldContains(peer.id, search) || fieldContains(peer.hostname, search) ||
        fieldContains(peer.username, search) || fieldContains(peer.alias, search)) {
        return true;
    }
    return (tab == PeerTabIndex::ab || tab == PeerTabIndex::group) && fieldContains(peer.note, search);
}

} // namespace ui
