#pragma once

// What the signed-in account may reach in its organisation: the accessible device groups, users
// and peers, pulled page by page from the account server, with the group panel's selection and
// search, and a cache kept by the core so that the panel has content before the first pull. One
// per session root; the window-wide root's is the one the views and the account model use.
//
// GUI thread. Its tasks hold the model weakly: once it is gone they do nothing more.

#include "peer.h"
#include "peers.h"
#include "user_records.h"

#include <result.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

class UserModel;

using GroupJson = nlohmann::ordered_json;

// A device group as the group API and the cache describe it.
struct DeviceGroupPayload
{
    std::string name;

    bool operator==(const DeviceGroupPayload&) const = default;
    // "name", empty when absent or null; any other kind fails.
    static qel_common::Result<DeviceGroupPayload, std::string> fromJson(const GroupJson& json);
    GroupJson toGroupCacheJson() const;
};

// The key a paged list merges by: a device group's and a user's name, a peer's id.
inline const std::string& recordKey(const DeviceGroupPayload& group)
{
    return group.name;
}
inline const std::string& recordKey(const UserPayload& user)
{
    return user.name;
}
inline const std::string& recordKey(const std::shared_ptr<Peer>& peer)
{
    return peer->id;
}

// The records of one paged list: a record whose key was read before replaces it in place,
// others are appended; found through an index, not a scan per record.
template <class T>
class KeyedRecords
{
public:
    void add(T record)
    {
        auto [it, fresh] = m_positions.try_emplace(recordKey(record), m_records.size());
        if (fresh) {
            m_records.push_back(std::move(record));
        } else {
            m_records[it->second] = std::move(record);
        }
    }
    const std::vector<T>& records() const { return m_records; }
    std::vector<T>& records() { return m_records; }
    std::vector<T> take()
    {
        m_positions.clear();
        return std::move(m_records);
    }

private:
    std::vector<T> m_records;
    std::unordered_map<std::string, std::size_t> m_positions;
};

// One page's "data" elements read into the list; the reason when an element is no readable
// record (the elements before it stay merged).
std::optional<std::string> mergeDeviceGroups(const GroupJson& entries, KeyedRecords<DeviceGroupPayload>& into);
std::optional<std::string> mergeUsers(const GroupJson& entries, KeyedRecords<UserPayload>& into);
// Each element a `PeerPayload`, then its `toPeer`.
std::optional<std::string> mergePeers(const GroupJson& entries, KeyedRecords<std::shared_ptr<Peer>>& into);

// A group error that means the API server predates the user list's filters.
bool isServerUpgradeError(const std::string& error);
// The translation key of the hint shown for it.
inline constexpr char kServerUpgradeTip[] = "varno-api-server-upgrade-tip";

class GroupModel
{
    UiInstance& m_instance;
    UserModel& m_user;
    // Tasks reach the model through this; it dies with the model.
    std::shared_ptr<GroupModel*> m_self;

public:
    // `user` is the account model of the same root; it is only used after construction.
    GroupModel(UiInstance& instance, UserModel& user);
    GroupModel(const GroupModel&) = delete;
    GroupModel& operator=(const GroupModel&) = delete;

    // Refreshes the three lists when the panel is enabled, a user is signed in without a network
    // error and no pull runs; without `force` only when never pulled since the last reset.
    Task<void> pull(bool force = true);
    // Forgets the account's lists and selection, and clears the core's cache.
    Task<void> reset();
    // Fills the lists from the core's cache once, before the first pull, when it was written
    // under the current token.
    Task<void> loadCache();
    void addPeerUpdateListener(std::function<void()> callback);
    void removePeerUpdateListener();

    // The cache text of the current lists, under the digest of the stored token.
    std::string _serializeCache() const;
    // Steps of a cache load after its checks: the lists emptied and filled from the cache; the
    // reason of the first element that does not read (what was added before it stays).
    std::optional<std::string> _deserializeCache(const GroupJson& cache);

    Rx<bool> groupLoading{false};
    // The last pull's error as the panel shows it; empty for none.
    Rx<std::string> groupLoadError;
    // Sorted by the UTF-16 code units of their names.
    RxList<DeviceGroupPayload> deviceGroups;
    // The signed-in user first.
    RxList<UserPayload> users;
    RxList<std::shared_ptr<Peer>> peers;
    Rx<bool> isSelectedDeviceGroup{false};
    Rx<std::string> selectedAccessibleItemName;
    Rx<std::string> searchAccessibleItemNameText;
    bool initialized = false;
    bool cacheLoaded = false;
    // The status of the last group request answered; kept across pulls.
    std::int64_t statusCode = 200;
    std::vector<std::pair<std::string, std::function<void()>>> peerUpdateListeners;
    // The group tab's list: "load_group_peers" reloads it from `peers`.
    Peers peersModel;

private:
    Task<void> _pull();
    // Every page of `path` into `merge`; the error text when a page failed.
    Task<std::optional<std::string>> fetchPages(std::string path, bool accessibleOnly,
                                                std::function<std::optional<std::string>(const GroupJson&)> merge);
    void _tryHandlePullError();
    void _callbackPeerUpdate();
    void _saveCache();
    std::string localOption(const std::string& key) const;
};

} // namespace ui
