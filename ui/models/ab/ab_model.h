#pragma once

// The signed-in user's address books: every book the user may see under its name, the current
// one, the list pull with its choice of dialect (no personal book means a legacy server with its
// one book), every edit forwarded to its book and the book re-read, and a cache kept by the core
// so that the address-book tab has content before the first pull. One per session root; the
// window-wide root's is the one the views, dialogs and the account model use.
//
// GUI thread. Its tasks hold the model weakly: once it is gone they do nothing more.

#include "ab.h"
#include "base_ab.h"
#include "dummy_ab.h"
#include "legacy_ab.h"

#include <peers.h>

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class UserModel;

// What a pull fetches again: the list and the current book, or the current book; none pulls
// only what was never pulled.
enum class ForcePullAb
{
    listAndCurrent,
    current,
};
// "ForcePullAb.listAndCurrent", "ForcePullAb.current".
std::string toString(ForcePullAb force);

// The local options that start the model's display flags and switch the sync on; "Y" is on.
bool filterAbTagByIntersection(UiInstance& instance);
bool shouldSortTags(UiInstance& instance);
bool shouldSyncAb(UiInstance& instance);

class AbModel
{
    // First: the peer list reads the current book while it is made.
    UiInstance& m_instance;
    UserModel& m_user;
    // The books and tasks reach the model through this; it dies with the model.
    std::shared_ptr<AbModel*> m_self;
    std::shared_ptr<DummyAb> m_dummyAb;

public:
    // `user` is the account model of the same root; it is only used after construction.
    AbModel(UiInstance& instance, UserModel& user);
    ~AbModel();
    AbModel(const AbModel&) = delete;
    AbModel& operator=(const AbModel&) = delete;

    UserModel& userModel() { return m_user; }

    // The current book: the one named `currentName`, else the placeholder.
    BaseAb& current() const { return *currentBook(); }
    std::shared_ptr<BaseAb> currentBook() const;
    std::shared_ptr<BaseAb> bookNamed(const std::string& name) const;
    RxList<std::shared_ptr<Peer>>& currentAbPeers() const { return current().peers; }
    RxList<std::string>& currentAbTags() const { return current().tags; }
    RxList<std::string>& selectedTags() const { return current().selectedTags; }
    Rx<bool>& currentAbLoading() const { return current().abLoading; }
    Rx<std::string>& currentAbPushError() const { return current().pushError; }
    // The list's error when there is one, else the current book's.
    Rx<std::string>& abPullError();
    bool currentAbEmpty() const { return current().peers.empty() && current().tags.empty(); }

    std::vector<std::string> addressBookNames() const;
    // The personal and legacy books by their translated names; any other name as it is.
    static std::string translatedName(UiInstance& instance, const std::string& name);
    bool idContainByCurrent(const std::string& id) const { return current().findPeer(id) != nullptr; }
    std::shared_ptr<Peer> find(const std::string& id) const { return current().findPeer(id); }
    std::string getPeerNote(const std::string& id) const;
    std::vector<std::string> getPeerTags(const std::string& id) const;
    // The books holding the id, in book order.
    std::vector<std::string> idExistIn(const std::string& id) const;
    // Copies of every book's peers, book after book.
    PeerList allPeers() const;
    std::vector<std::string> addressBooksCanWrite() const;
    std::optional<std::string> getdefaultSharedPassword() const;
    // "Untagged" always 0xFF2F628C; a stored colour; else the palette's, avoiding used colours.
    std::uint32_t getCurrentAbTagColor(const std::string& tag) const;
    // Toasts "exceed_max_devices" in red when the current book reached the server's maximum.
    bool isCurrentAbFull() const;

    Task<void> pullAb(std::optional<ForcePullAb> force = std::nullopt);
    // Signs the books out: all of them gone, and the core's cache cleared.
    Task<void> reset();
    Task<void> loadCache();
    Task<void> setCurrentName(std::string name);
    void trySetCurrentToLast();
    Task<std::optional<std::string>> addIdToCurrent(std::string id, std::string alias, std::string password,
                                                    std::vector<std::string> tags, std::string note);
    // None on success, else the error text. Tags the book does not have are dropped.
    Task<std::optional<std::string>> addPeersTo(std::vector<AbJson> peers, std::string name);
    Task<bool> changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags);
    // "Untagged" is removed from the list before it is sent.
    Task<bool> addTags(std::vector<std::string> tags);
    Task<bool> renameTag(std::string oldName, std::string newName);
    Task<bool> setTagColor(std::string tag, std::uint32_t color);
    Task<bool> deleteTag(std::string tag);
    Task<bool> changeAlias(std::string id, std::string alias);
    Task<bool> changeNote(std::string id, std::string note);
    // False when there is no such book.
    Task<bool> changeSharedPassword(std::string abName, std::string id, std::string password);
    Task<bool> changePersonalHashPassword(std::string id, std::string hash);
    // In legacy mode with the sync on, a deleted id the core still knows is toasted 2 s later.
    Task<bool> deletePeers(std::vector<std::string> ids);
    // Re-reads the named (else the current) book quietly; never the legacy book, which writes
    // itself as a whole.
    Task<void> pullNonLegacyAfterChange(std::optional<std::string> name = std::nullopt);
    void unsetSelectedTags() { current().selectedTags.clear(); }
    void clearPullErrors();
    void addPeerUpdateListener(std::function<void()> callback);
    void removePeerUpdateListener();

    // The cache text: the personal, legacy and current books under the token's digest.
    std::string _serializeCache() const;
    // Rebuilds the books from a decoded cache; on a fault (the reason) the model keeps its books.
    std::optional<std::string> _deserializeCache(const AbJson& cache);
    // The lower-case hex SHA-256 of a token: the cache never holds the token itself.
    static std::string tokenDigest(const std::string& token);
    // Raises the address-book tab's load event; the books call it after their own changes.
    void _refreshTab();
    void _saveCache();

    Rx<std::vector<std::shared_ptr<BaseAb>>> addressbooks;
    Rx<std::string> currentName;
    Rx<std::string> listPullError;
    std::optional<std::string> personalAbGuid;
    Rx<bool> legacyMode{false};
    std::vector<std::pair<std::string, std::function<void()>>> peerUpdateListeners;
    Rx<bool> sortTags;
    Rx<bool> filterByIntersection;
    // The sync from recent sessions: a 500 ms timer that syncs on every sixth tick while the
    // option is on, a signed-in user's list and current book are read, and the book is writable.
    // Only the window-wide root of the main window runs it; it stops with the model.
    void startSyncTimer();
    bool hasSyncTimer() const { return m_syncTimer.active(); }
    // Switches the sync on or off ("Y"; else "N" in a custom client, "" otherwise); the next
    // tick then syncs every recent peer.
    Task<void> setShouldAsync(bool flag);
    Task<void> _syncFromRecent();
    Task<void> _syncFromRecentWithoutLock();
    // All recent peers once `syncAllFromRecent` asks for them, else those stored since.
    Task<PeerList> getRecentPeers();
    bool syncAllFromRecent = true;
    bool syncFromRecentLock = false;
    int timerCounter = 0;
    bool cacheLoaded = false;
    bool initialized = false;
    bool listInitialized = false;
    std::int64_t maxPeerOneAb = 0;
    bool pulling = false;
    Peers peersModel;

private:
    struct ListAnswer;

    Task<void> _pullAb(std::optional<ForcePullAb> force, bool quiet);
    // An edit of the current book, then its re-pull, the peers' notification, `then` and the
    // cache save, as the edit asks; the edit's answer.
    Task<bool> editCurrent(std::function<Task<bool>(BaseAb&)> edit, bool notifyPeers, bool save,
                           std::function<void()> then = {});
    Task<ListAnswer> listRequest(std::string path);
    Task<bool> _getPersonalAbGuid(bool quiet);
    Task<bool> _getAbSettings(bool quiet);
    Task<bool> _getSharedAbProfiles(std::vector<AbProfile>& profiles, bool quiet);
    Task<void> _setListPullError(std::string error, bool quiet, std::optional<std::int64_t> status);
    void applyProfiles(const std::vector<AbProfile>& profiles);
    void _callbackPeerUpdate();
    // The part of reset that needs no core.
    void clearBooks();
    std::string localOption(const std::string& key) const;
    void onSyncTick();
    Task<void> checkReAdded(std::vector<std::string> ids);

    TimerHandle m_syncTimer;
    void setBooks(std::vector<std::shared_ptr<BaseAb>> books) { addressbooks.set(std::move(books)); }
};

} // namespace ui
