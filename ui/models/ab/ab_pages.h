#pragma once

// The entries of one answer page merged into what was read before: peers and profiles replace
// the earlier entry of the same id (name) in place, else they are appended; the tag list of a
// book is one answer.

#include "ab_answers.h"

#include <peer.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

// Peers by id through an index, not a scan per peer.
class PeerMerge
{
public:
    // The reason when an entry is no readable peer; the entries before it stay merged.
    std::optional<std::string> add(const AbJson& entries);
    PeerList take() { return std::move(m_peers); }
    const PeerList& peers() const { return m_peers; }

private:
    PeerList m_peers;
    std::unordered_map<std::string, std::size_t> m_positions;
};

std::optional<std::string> mergeProfiles(const AbJson& entries, std::vector<AbProfile>& into);
// Every element an `AbTag`; a later tag of the same name replaces the earlier.
qel_common::Result<std::vector<AbTag>, std::string> readTags(const AbJson& list);

} // namespace ui
