#pragma once

// One address book: its peers and tags with the state the views show, and one operation per
// kind of edit. The current API's books (ab.h), the legacy server's one book (legacy_ab.h) and
// the placeholder shown while no book is selected (dummy_ab.h) are the kinds. Books are held by
// shared_ptr; a running operation keeps its book, and reaches the model only while it exists.

#include "ab_answers.h"

#include <peer.h>

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class AbModel;

class BaseAb : public std::enable_shared_from_this<BaseAb>
{
public:
    BaseAb(UiInstance& instance, std::weak_ptr<AbModel*> model);
    virtual ~BaseAb() = default;
    BaseAb(const BaseAb&) = delete;
    BaseAb& operator=(const BaseAb&) = delete;

    virtual std::string name() const = 0;
    // The placeholder is never writable, the legacy book always; a current-API book when it is
    // personal or the rule allows writing.
    virtual bool canWrite() const = 0;
    // The profile of a current-API book; none for the other kinds.
    virtual const AbProfile* sharedProfile() const { return nullptr; }

    // One pull at a time; `initialized` tells whether the last one succeeded.
    Task<void> pullAb(bool quiet = false);
    virtual Task<bool> pullAbImpl(bool quiet) = 0;
    // None when every map was added or skipped, else the error text to show.
    virtual Task<std::optional<std::string>> addPeers(std::vector<AbJson> peers) = 0;
    virtual Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) = 0;
    virtual Task<bool> changeAlias(std::string id, std::string alias) = 0;
    virtual Task<bool> changeNote(std::string id, std::string note) = 0;
    virtual Task<bool> changePersonalHashPassword(std::string id, std::string hash) = 0;
    virtual Task<bool> changeSharedPassword(std::string id, std::string password) = 0;
    virtual Task<bool> deletePeers(std::vector<std::string> ids) = 0;
    virtual Task<bool> addTags(std::vector<std::string> tags, TagColors colors) = 0;
    virtual Task<bool> renameTag(std::string oldName, std::string newName) = 0;
    virtual Task<bool> setTagColor(std::string tag, std::uint32_t color) = 0;
    virtual Task<bool> deleteTag(std::string tag) = 0;
    // Brings the book in step with what the core learned about peers in recent sessions.
    virtual Task<void> syncFromRecent(PeerList recent) = 0;

    // "My address book" or "Legacy address book".
    bool isPersonal() const;
    bool tagContainBy(const std::string& tag) const;
    // Keeps under "tags" only the texts this book has as tags.
    void removeNonExistentTags(AbJson& peer) const;
    // The first peer with this id, or null.
    std::shared_ptr<Peer> findPeer(const std::string& id) const;

    RxList<std::shared_ptr<Peer>> peers;
    RxList<std::string> tags;
    Rx<TagColors> tagColors;
    RxList<std::string> selectedTags;
    Rx<std::string> pullError;
    // Only the legacy book writes the whole book and sets it.
    Rx<std::string> pushError;
    Rx<bool> abLoading{false};
    bool pulling = false;
    bool initialized = false;

protected:
    UiInstance& m_instance;
    std::weak_ptr<AbModel*> m_model;
};

} // namespace ui
