#pragma once

// The ID field's suggestions: what a typed text searches for, the known peers whose ID, user
// name, host name or alias contain it (each lower-cased once per peer list), and the height of
// the list that shows them. No widgets; GUI thread.

#include <peer.h>

#include <QString>

#include <cstddef>
#include <vector>

namespace ui {

struct SuggestionList
{
    static constexpr int kMaxHeight = 200;
    static constexpr int kMaxWidth = 319;
    static constexpr int kLoadingHeight = 80;
};

// Spaces removed; a text that then reads as an integer is searched without them (leading zeros
// kept), any other as typed; lower-cased.
QString suggestionNeedle(const QString& typed);

// 52 for one, 146 for three, 193 for four, else 50 a row; at most 200.
int suggestionListHeight(std::size_t count);

// The four searched fields of one peer, lower-cased.
struct PeerSearchFields
{
    QString id, username, hostname, alias;
};

class SuggestionIndex
{
public:
    // Lower-cases every peer's fields once.
    void setPeers(const std::vector<Peer>& peers);
    // The positions of the peers one of whose fields contains `needle`, in list order.
    std::vector<std::size_t> match(const QString& needle) const;
    const std::vector<PeerSearchFields>& fields() const { return m_fields; }

private:
    std::vector<PeerSearchFields> m_fields;
};

} // namespace ui
