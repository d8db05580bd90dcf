/*
 * Merges the peers of the window's lists into one vector of copies and keeps their online flags up
 * to date. init subscribes to list changes and to the core's online answers; a list change leads
 * to mergeAllPeers, an answer to updateOnlineState, and both report through scheduleSetState to
 * the owner's callback. queryOnlines is the outgoing half: it waits on a timer, sends the ids, and
 * the states come back later as an event, not as the query's result. Once clear has run, the
 * cleared flag turns these paths into no-ops until init is called again.
 */
#include "all_peers_loader.h"

#include <ffi.h>
#include <fire_core.h>
#include <platform_ffi.h>
#include <ui_log.h>

#include <map>
#include <unordered_map>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kOnlineEvent = "callback_query_onlines";

// A text split at ",", empty pieces dropped and the others kept as they are; anything else, none.
std::set<std::string> splitPeerIds(const Json& event, const char* key)
{
    std::set<std::string> out;
    auto it = event.find(key);
    if (it == event.end() || !it->is_string()) {
        return out;
    }
    const std::string& text = it->get_ref<const std::string&>();
    std::size_t from = 0;
    // For "a,,b" the pieces are "a" at 0, an empty one at 2 that is dropped, and "b" at 3; from
    // then becomes 5, past the size of 4, and the loop ends. An empty text gives no ids.
    while (from <= text.size()) {
        std::size_t to = text.find(',', from);
        if (to == std::string::npos) {
            to = text.size();
        }
        if (to > from) {
            out.insert(text.substr(from, to - from));
        }
        from = to + 1;
    }
    return out;
}

} // namespace

std::vector<Peer> mergeAutocompletePeers(const PeerList& bookPeers, const PeerList& groupPeers,
                                         const PeerList& lanPeers, const PeerList& recentPeers,
                                         const std::vector<std::string>& recentIds)
{
    std::vector<Peer> out;
    // Maps an id to its index in out, so a later copy can find the first one and switch its online
    // flag on.
    std::unordered_map<std::string, std::size_t> at;
    const std::size_t total = bookPeers.size() + groupPeers.size() + lanPeers.size() + recentPeers.size();
    out.reserve(total + recentIds.size());
    at.reserve(total + recentIds.size());
    const auto add = [&](const Peer& peer) {
        if (peer.id.empty()) {
            return;
        }
        // out.size() is read before the push below, so it is the index the new peer is about to
        // get.
        auto [it, added] = at.try_emplace(peer.id, out.size());
        if (added) {
            // A plain copy: its own tag list, the online flag kept, as Peer::copy makes.
            out.push_back(peer);
        } else if (peer.online) {
            out[it->second].online = true;
        }
    };
    for (const PeerList* list : {&bookPeers, &groupPeers, &lanPeers, &recentPeers}) {
        for (const auto& peer : *list) {
            if (peer) {
                add(*peer);
            }
        }
    }
    for (const auto& id : recentIds) {
        // The id is entered in the map as well, so an id that appears twice among the recent ids
        // is added once.
        if (!id.empty() && !at.contains(id)) {
            at.emplace(id, out.size());
            Peer bare;
            bare.id = id;
            out.push_back(std::move(bare));
        }
    }
    return out;
}

std::vector<std::string> autocompleteOnlineQueryIds(const std::vector<Peer>& peers)
{
    std::vector<std::string> ids;
    for (const auto& peer : peers) {
        if (ids.size() >= kMaxQueryIds) {
            break;
        }
        if (!peer.id.empty() && std::find(ids.begin(), ids.end(), peer.id) == ids.end()) {
            ids.push_back(peer.id);
        }
    }
    return ids;
}

bool updateAutocompletePeerOnlineStates(std::vector<Peer>& peers, const std::set<std::string>& onlines,
                                        const std::set<std::string>& offlines)
{
    bool changed = false;
    for (auto& peer : peers) {
        if (onlines.contains(peer.id)) {
            // The old flag has to be read before the next line overwrites it. A peer in neither
            // set keeps its state.
            changed = changed || !peer.online;
            peer.online = true;
        } else if (offlines.contains(peer.id) && peer.online) {
            peer.online = false;
            changed = true;
        }
    }
    return changed;
}

AllPeersLoader::AllPeersLoader(UiInstance& instance)
    : m_instance(instance)
{
    // The default query goes to the core; being a public member, it can be replaced. It reports
    // only whether sending failed, as the online states arrive through the kOnlineEvent handler.
    queryOnlinesFn = [&instance](std::vector<std::string> ids) -> Task<std::optional<std::string>> {
        auto sent = co_await callCore(instance, [&ids](auto& core) { return core.queryOnlines(ids); });
        if (!sent) {
            co_return sent.error().message;
        }
        co_return std::nullopt;
    };
}

AllPeersLoader::~AllPeersLoader()
{
    if (!cleared) {
        clear();
    }
    *m_self = nullptr;
}

void AllPeersLoader::init(OnChanged onChanged)
{
    m_onChanged = std::move(onChanged);
    cleared = false;
    // The callbacks hold this weak pointer instead of the loader, and check both that it locks and
    // that the pointer inside is not null.
    std::weak_ptr<AllPeersLoader*> self = m_self;
    platformFFI(m_instance)
        .registerEventHandler(
            kOnlineEvent, kHandlerTag,
            [self](const Json& event) -> Task<void> {
                if (auto alive = self.lock(); alive && *alive) {
                    (*alive)->updateOnlineState(event);
                }
                co_return;
            },
            true);
    FFI* root = globalFFI(m_instance);
    if (!root) {
        return;
    }
    const auto merge = [self] {
        if (auto alive = self.lock(); alive && *alive) {
            (*alive)->mergeAllPeers();
        }
    };
    // These connections have no receiver object to end them, so clear disconnects them through the
    // stored handles.
    m_recentChanged = QObject::connect(&root->recentPeersModel, &RxBase::changed, merge);
    m_lanChanged = QObject::connect(&root->lanPeersModel, &RxBase::changed, merge);
    root->abModel.addPeerUpdateListener(merge);
    root->groupModel.addPeerUpdateListener(merge);
}

void AllPeersLoader::clear()
{
    QObject::disconnect(m_recentChanged);
    QObject::disconnect(m_lanChanged);
    if (FFI* root = globalFFI(m_instance)) {
        root->abModel.removePeerUpdateListener();
        root->groupModel.removePeerUpdateListener();
    }
    // At the instance's teardown the binding may be gone already; the handler holds the loader
    // weakly, so what is left of it does nothing.
    if (auto platform = m_instance.registry().find<PlatformFFI>()) {
        platform->unregisterEventHandler(kOnlineEvent, kHandlerTag);
    }
    m_queryTimer.cancel();
    shownPeers.clear();
    m_onChanged = nullptr;
    cleared = true;
}

Task<void> AllPeersLoader::getAllPeers()
{
    // loading covers a second call made before the owner has run the function that sets loaded.
    if (loaded || loading) {
        co_return;
    }
    loading = true;
    if (FFI* root = globalFFI(m_instance)) {
        if (root->recentPeersModel.peers.empty()) {
            m_instance.spawn(
                fireCore(m_instance, "mainLoadRecentPeers", [](auto& core) { return core.mainLoadRecentPeers(); }),
                "mainLoadRecentPeers");
        }
        if (root->lanPeersModel.peers.empty()) {
            m_instance.spawn(
                fireCore(m_instance, "mainLoadLanPeers", [](auto& core) { return core.mainLoadLanPeers(); }),
                "mainLoadLanPeers");
        }
    }
    // The loads above are not awaited: this merges what the lists hold now, and a later change of
    // the recent or LAN list merges again through init's connections.
    mergeAllPeers();
}

void AllPeersLoader::mergeAllPeers()
{
    if (cleared) {
        return;
    }
    if (FFI* root = globalFFI(m_instance)) {
        peers = mergeAutocompletePeers(root->abModel.allPeers(), root->groupModel.peersModel.peers.get(),
                                       root->lanPeersModel.peers.get(), root->recentPeersModel.peers.get(),
                                       root->recentPeersModel.ids);
    }
    // The merge has just replaced the peers with copies from the lists, so the last online answer
    // is applied again; otherwise its states would be lost.
    updateAutocompletePeerOnlineStates(peers, m_lastOnlines, m_lastOfflines);
    // The flags change only when the owner runs this function, which holds a plain pointer to the
    // loader and so must run while the loader exists.
    scheduleSetState([this] {
        loading = false;
        loaded = true;
    });
}

void AllPeersLoader::scheduleSetState(std::function<void()> apply)
{
    if (cleared) {
        return;
    }
    if (!m_onChanged) {
        apply();
        return;
    }
    m_onChanged(std::move(apply));
}

void AllPeersLoader::queryOnlines(const std::vector<Peer>& shown)
{
    if (cleared) {
        return;
    }
    // Kept even when no query follows, so that an answer still reaches the suggestions on show.
    shownPeers = shown;
    const auto ids = autocompleteOnlineQueryIds(shownPeers);
    const std::set<std::string> idSet(ids.begin(), ids.end());
    // Cancelling comes before the early returns, so an empty list or a repeated set also drops a
    // query still waiting for the former suggestions.
    m_queryTimer.cancel();
    if (ids.empty()) {
        return;
    }
    // Sets are compared, so order does not matter. With an answer recorded at 1000 ms, the same
    // ids are ignored at 5999 and accepted at 6000.
    if (idSet == lastQueriedIds && m_instance.scheduler().nowMs() - lastQueryTime < kNoRepeatMs) {
        return;
    }
    std::weak_ptr<AllPeersLoader*> self = m_self;
    // The plain this is valid here because clear cancels the timer, and the destructor runs clear
    // if nobody has.
    m_queryTimer = m_instance.scheduler().singleShot(kQueryDelayMs, [this, self, ids, idSet] {
        m_instance.spawn(
            [](QueryOnlinesFn query, std::weak_ptr<AllPeersLoader*> self, std::vector<std::string> ids,
               std::set<std::string> idSet) -> Task<void> {
                // query is this coroutine's own copy of the function, so it outlives the loader if
                // need be. The loader may be gone or cleared after the wait, so it is checked
                // again before use.
                auto failed = co_await query(std::move(ids));
                auto alive = self.lock();
                if (!alive || !*alive || (*alive)->cleared) {
                    co_return;
                }
                if (failed) {
                    log::debug("ui::autocomplete", "query autocomplete online state failed: " + *failed);
                    co_return;
                }
                AllPeersLoader& loader = **alive;
                // Recorded only after success, so a failed set can be asked again without waiting
                // out kNoRepeatMs.
                loader.lastQueriedIds = std::move(idSet);
                loader.lastQueryTime = loader.m_instance.scheduler().nowMs();
            }(queryOnlinesFn, self, ids, idSet),
            "queryOnlines");
    });
}

void AllPeersLoader::updateOnlineState(const Json& event)
{
    if (cleared) {
        return;
    }
    m_lastOnlines = splitPeerIds(event, "onlines");
    m_lastOfflines = splitPeerIds(event, "offlines");
    // Two separate calls, because joining them with || would skip the shown list whenever the
    // first one changed.
    const bool inPeers = updateAutocompletePeerOnlineStates(peers, m_lastOnlines, m_lastOfflines);
    const bool inShown = updateAutocompletePeerOnlineStates(shownPeers, m_lastOnlines, m_lastOfflines);
    if (inPeers || inShown) {
        // The flags are already set in place; the empty function just makes the owner rebuild.
        scheduleSetState([] {});
    }
}

} // namespace ui
