/*
 * Turns typed text into a search needle, finds the peers it occurs in and sizes the list that
 * shows them; match compares case-sensitively, so needle and fields must both be lower-cased
 * beforehand.
 */
#include "suggestions.h"

#include <input_formatters.h>

#include <algorithm>

namespace ui {

QString suggestionNeedle(const QString& typed)
{
    const QString spaceless = trimID(typed);
    bool isInteger = false;
    (void)spaceless.toLongLong(&isInteger, 10);
    // "12 34" searches for "1234", while "12 ab" keeps its space, and so does a number too long
    // for 64 bits, because its parse fails.
    return (isInteger ? spaceless : typed).toLower();
}

int suggestionListHeight(std::size_t count)
{
    int height = 0;
    switch (count) {
    case 1:
        height = 52;
        break;
    case 3:
        height = 146;
        break;
    case 4:
        height = 193;
        break;
    default:
        // Capping the count before the cast keeps the product within int; 2 gives 100, and 5 gives
        // 250, which the return cuts to 200.
        height = int(std::min<std::size_t>(count, SuggestionList::kMaxHeight)) * 50;
        break;
    }
    return std::min(height, SuggestionList::kMaxHeight);
}

void SuggestionIndex::setPeers(const std::vector<Peer>& peers)
{
    m_fields.clear();
    m_fields.reserve(peers.size());
    for (const auto& peer : peers) {
        m_fields.push_back({QString::fromStdString(peer.id).toLower(), QString::fromStdString(peer.username).toLower(),
                            QString::fromStdString(peer.hostname).toLower(),
                            QString::fromStdString(peer.alias).toLower()});
    }
}

// The positions refer to the list last given to setPeers, and an empty needle matches every peer.
std::vector<std::size_t> SuggestionIndex::match(const QString& needle) const
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const auto& f = m_fields[i];
        if (f.id.contains(needle) || f.username.contains(needle) || f.hostname.contains(needle) ||
            f.alias.contains(needle)) {
            out.push_back(i);
        }
    }
    return out;
}

} // namespace ui
