#pragma once

// A book of the current account API: the personal book or one shared with the user, known by
// its profile's guid. Every edit is one request or a sequence of them, sent strictly in order;
// the book's state changes only by the next pull.

#include "base_ab.h"

#include <core_http.h>
#include <result.h>

namespace ui {

class PeerMerge;

class Ab : public BaseAb
{
public:
    Ab(UiInstance& instance, std::weak_ptr<AbModel*> model, AbProfile profile, bool personal);

    std::string name() const override { return personal ? kPersonalAddressBookName : profile.name; }
    bool canWrite() const override;
    const AbProfile* sharedProfile() const override { return &profile; }
    void setSharedProfile(AbProfile next) { profile = std::move(next); }

    // Peers, then tags, also after a failed peer fetch; true when both came through.
    Task<bool> pullAbImpl(bool quiet) override;
    // Takes the maps by value: the stripping of "password" or "hash" works on the copy.
    Task<std::optional<std::string>> addPeers(std::vector<AbJson> peers) override;
    Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags) override;
    Task<bool> changeAlias(std::string id, std::string alias) override;
    Task<bool> changeNote(std::string id, std::string note) override;
    Task<bool> changePersonalHashPassword(std::string id, std::string hash) override;
    Task<bool> changeSharedPassword(std::string id, std::string password) override;
    Task<bool> deletePeers(std::vector<std::string> ids) override;
    Task<bool> addTags(std::vector<std::string> tags, TagColors colors) override;
    Task<bool> renameTag(std::string oldName, std::string newName) override;
    Task<bool> setTagColor(std::string tag, std::uint32_t color) override;
    Task<bool> deleteTag(std::string tag) override;
    // Copies the recent user, host and platform (and in the personal book the hash) into the
    // book's peers the core knows, one update per changed peer; never adds a peer.
    Task<void> syncFromRecent(PeerList recent) override;
    // The recent values copied into the book peer, as the update's members in the order
    // "username", "hostname", "platform", "hash"; "same_server" peers keep the first three.
    static AbJson syncRecentValues(Peer& bookPeer, const Peer& recent, bool withHash);

    AbProfile profile;
    const bool personal;

private:
    // A request to the API server with the signed-in headers; without a body "Content-Length" 0.
    Task<qel_common::Result<helpers::HttpResponse>> send(helpers::HttpMethod method, std::string path,
                                                         std::optional<std::string> body);
    // Sends each body in order and stops at the first failure: an error answer is toasted in
    // red, a failed request logged as `operation` + " err: ".
    Task<bool> sendEdits(const char* operation, helpers::HttpMethod method, std::string path,
                         std::vector<std::string> bodies);
    Task<bool> _fetchPeers(PeerMerge& into, bool quiet);
    Task<bool> _fetchTags(std::vector<AbTag>& into, bool quiet);
    // The failed fetch's error to `pullError` (not when quiet); a 401 then signs out.
    Task<void> fetchFailed(std::string error, std::optional<std::int64_t> status, bool quiet);
};

} // namespace ui
