#pragma once

// Every peer the window knows, merged into one list without duplicate ids for the remote-ID
// field's suggestions: the address books, the group, the LAN, the recent peers and the recent ids
// without a record. It keeps the online state of the suggestions on show fresh: the first 20 ids,
// after 300 ms of quiet, and not the same set again within 5 s. GUI thread.

#include <peer.h>
#include <scheduler.h>
#include <task.h>
#include <ui_instance.h>

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

// The merge rule: in the order of the lists, the first copy of an id supplies everything but the
// online flag, which any online copy sets; then the recent ids without a record, id alone.
// Empty ids are skipped. The records are copies, the loader's own.
std::vector<Peer> mergeAutocompletePeers(const PeerList& bookPeers, const PeerList& groupPeers,
                                         const PeerList& lanPeers, const PeerList& recentPeers,
                                         const std::vector<std::string>& recentIds);
// The first 20 distinct non-empty ids, in the list's order.
inline constexpr std::size_t kMaxQueryIds = 20;
std::vector<std::string> autocompleteOnlineQueryIds(const std::vector<Peer>& peers);
// An id in both sets counts as online; true when a peer changed.
bool updateAutocompletePeerOnlineStates(std::vector<Peer>& peers, const std::set<std::string>& onlines,
                                        const std::set<std::string>& offlines);

class AllPeersLoader
{
public:
    static constexpr std::int64_t kQueryDelayMs = 300;
    static constexpr std::int64_t kNoRepeatMs = 5000;
    static constexpr const char* kHandlerTag = "AllPeersLoader";
    // The owner runs the function it is given, then rebuilds.
    using OnChanged = std::function<void(std::function<void()> apply)>;
    // Asks the core for the ids' online state; the error text, or none.
    using QueryOnlinesFn = std::function<Task<std::optional<std::string>>(std::vector<std::string> ids)>;

    explicit AllPeersLoader(UiInstance& instance);
    AllPeersLoader(const AllPeersLoader&) = delete;
    AllPeersLoader& operator=(const AllPeersLoader&) = delete;
    ~AllPeersLoader();

    // Subscribes to the recent and LAN lists, the address books and the group, and the online
    // answers. The favourites are not subscribed.
    void init(OnChanged onChanged);
    // The first call asks the core for the recent and LAN lists when they are empty and merges.
    Task<void> getAllPeers();
    // The suggestions now on show.
    void queryOnlines(const std::vector<Peer>& shown);
    // Unsubscribes and cancels a pending query; `peers`, `loaded` and `loading` stay.
    void clear();
    // An online answer ("onlines" and "offlines", ids joined by ",").
    void updateOnlineState(const nlohmann::ordered_json& event);

    std::vector<Peer> peers;
    bool loading = false;
    bool loaded = false;
    std::vector<Peer> shownPeers;
    std::set<std::string> lastQueriedIds;
    std::int64_t lastQueryTime = 0;
    bool cleared = false;
    QueryOnlinesFn queryOnlinesFn;

private:
    void mergeAllPeers();
    void scheduleSetState(std::function<void()> apply);

    UiInstance& m_instance;
    OnChanged m_onChanged;
    std::set<std::string> m_lastOnlines;
    std::set<std::string> m_lastOfflines;
    TimerHandle m_queryTimer;
    QMetaObject::Connection m_recentChanged;
    QMetaObject::Connection m_lanChanged;
    // Whatever outlives the loader (listeners, the timer's query) checks it.
    std::shared_ptr<AllPeersLoader*> m_self = std::make_shared<AllPeersLoader*>(this);
};

} // namespace ui
