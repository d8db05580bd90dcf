#pragma once

// The placeholder the model shows while no book is current: it sends nothing and changes
// nothing; its edits answer false and its peer addition its own name.

#include "base_ab.h"

namespace ui {

class DummyAb : public BaseAb
{
public:
    using BaseAb::BaseAb;

    std::string name() const override { return kDummyAddressBookName; }
    bool canWrite() const override { return false; }

    Task<bool> pullAbImpl(bool) override { co_return false; }
    Task<std::optional<std::string>> addPeers(std::vector<AbJson>) override { co_return name(); }
    Task<bool> changeTagForPeers(std::vector<std::string>, std::vector<std::string>) override { co_return false; }
    Task<bool> changeAlias(std::string, std::string) override { co_return false; }
    Task<bool> changeNote(std::string, std::string) override { co_return false; }
    Task<bool> changePersonalHashPassword(std::string, std::string) override { co_return false; }
    Task<bool> changeSharedPassword(std::string, std::string) override { co_return false; }
    Task<bool> deletePeers(std::vector<std::string>) override { co_return false; }
    Task<bool> addTags(std::vector<std::string>, TagColors) override { co_return false; }
    Task<bool> renameTag(std::string, std::string) override { co_return false; }
    Task<bool> setTagColor(std::string, std::uint32_t) override { co_return false; }
    Task<bool> deleteTag(std::string) override { co_return false; }
    Task<void> syncFromRecent(PeerList) override { co_return; }
};

} // namespace ui
