/*
 * Folds JSON entries into lists and stops at the first unreadable one, handing back its error
 * text; an empty result from the merging functions means every entry went in. Peers and profiles
 * go into lists that outlive the call, so entries read before a failure stay there, while tags are
 * built in a local list that an error discards. A replaced entry keeps its old place, so order
 * follows first appearance.
 */
#include "ab_pages.h"

#include <algorithm>

namespace ui {

std::optional<std::string> PeerMerge::add(const AbJson& entries)
{
    for (const auto& entry : entries) {
        if (!entry.is_object()) {
            return std::string("a peer is not a JSON object");
        }
        auto peer = Peer::fromJson(entry);
        if (!peer) {
            return peer.error();
        }
        auto record = std::make_shared<Peer>(std::move(*peer));
        // The size is read before the push, so a new id maps to the slot filled next; a known id
        // keeps its stored position.
        auto [at, added] = m_positions.try_emplace(record->id, m_peers.size());
        if (added) {
            m_peers.push_back(std::move(record));
        } else {
            m_peers[at->second] = std::move(record);
        }
    }
    return std::nullopt;
}

std::optional<std::string> mergeProfiles(const AbJson& entries, std::vector<AbProfile>& into)
{
    for (const auto& entry : entries) {
        auto profile = AbProfile::fromJson(entry);
        if (!profile) {
            return profile.error();
        }
        auto same = std::find_if(into.begin(), into.end(), [&](const AbProfile& p) { return p.name == profile->name; });
        if (same != into.end()) {
            *same = std::move(*profile);
        } else {
            into.push_back(std::move(*profile));
        }
    }
    return std::nullopt;
}

qel_common::Result<std::vector<AbTag>, std::string> readTags(const AbJson& list)
{
    std::vector<AbTag> tags;
    for (const auto& entry : list) {
        auto tag = AbTag::fromJson(entry);
        if (!tag) {
            return tag.error();
        }
        auto same = std::find_if(tags.begin(), tags.end(), [&](const AbTag& t) { return t.name == tag->name; });
        if (same != tags.end()) {
            *same = std::move(*tag);
        } else {
            tags.push_back(std::move(*tag));
        }
    }
    return tags;
}

} // namespace ui
