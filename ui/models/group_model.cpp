/*
 * Fetches the device groups, users and peers an account can access, publishes them as observable
 * lists and keeps a copy in the core's group cache. pull() runs _pull(), which pages through three
 * server paths in turn with fetchPages() and replaces the lists once users and peers have arrived.
 * loadCache() fills the same lists from the core's text, unless a pull has started or ended. The
 * model can be destroyed while a coroutine is suspended, so those that go on using it hold a weak
 * reference to m_self and stop when it has expired.
 */
#include "group_model.h"

#include "ab_answers.h"
#include "ab_model.h"

#include <account_requests.h>
#include <http_service.h>
#include <platform_ffi.h>
#include <redact.h>
#include <scope_exit.h>
#include <text_helpers.h>
#include <translate_options.h>
#include <ui_log.h>
#include <user_model.h>

#include <QString>
#include <QUrl>

#include <algorithm>
#include <unordered_set>

namespace ui {

namespace {

constexpr const char* kLogTarget = "group_model";
// One fixed key for the peer listener, so adding one replaces the one before.
constexpr char kListenerKey[] = "AllPeersLoader";

// Stops at the first entry that cannot be read and returns its error; the records added before it
// stay in `into`. An empty result means success.
template <class T, class Read>
std::optional<std::string> mergeEach(const GroupJson& entries, KeyedRecords<T>& into, Read read)
{
    if (!entries.is_array()) {
        return std::string("\"data\" is not a list");
    }
    for (const auto& entry : entries) {
        auto record = read(entry);
        if (!record) {
            return record.error();
        }
        into.add(std::move(record).value());
    }
    return std::nullopt;
}

// A cached peer carries its login name under "login_name".
qel_common::Result<Peer, std::string> peerFromCache(const GroupJson& json)
{
    if (!json.is_object()) {
        return std::string("a peer is not an object");
    }
    // Works on a copy, as the cache is passed as const. The value moves to "loginName" and
    // replaces one already there.
    GroupJson shaped = json;
    if (auto login = shaped.find("login_name"); login != shaped.end()) {
        shaped["loginName"] = *login;
        shaped.erase("login_name");
    }
    return Peer::fromJson(shaped);
}

// The text is taken by value and so lives in the coroutine's frame; the lambda can refer to it for
// as long as the call is awaited. A failed save is just logged.
Task<void> saveInCore(UiInstance& instance, std::string text)
{
    auto saved = co_await callCore(instance, [&text](bridge::TarnwickImpl& core) { return core.mainSaveGroup(text); });
    if (!saved) {
        log::info(kLogTarget, "group save:" + redactText(saved.error().message));
    }
}

Task<void> raiseGroupRefresh(UiInstance& instance)
{
    const GroupJson event{{"name", "load_group_peers"}};
    (void)co_await platformFFI(instance).tryHandle(event);
}

} // namespace

qel_common::Result<DeviceGroupPayload, std::string> DeviceGroupPayload::fromJson(const GroupJson& json)
{
    if (!json.is_object()) {
        return std::string("a device group is not an object");
    }
    DeviceGroupPayload group;
    // A missing or null name is accepted and leaves the field at its default; a number or a list
    // there is an error.
    if (auto name = json.find("name"); name != json.end() && !name->is_null()) {
        if (!name->is_string()) {
            return std::string("\"name\" is not a text");
        }
        group.name = name->get<std::string>();
    }
    return group;
}

GroupJson DeviceGroupPayload::toGroupCacheJson() const
{
    return GroupJson{{"name", name}};
}

std::optional<std::string> mergeDeviceGroups(const GroupJson& entries, KeyedRecords<DeviceGroupPayload>& into)
{
    return mergeEach(entries, into, [](const GroupJson& entry) { return DeviceGroupPayload::fromJson(entry); });
}

std::optional<std::string> mergeUsers(const GroupJson& entries, KeyedRecords<UserPayload>& into)
{
    return mergeEach(entries, into, [](const GroupJson& entry) { return UserPayload::fromJson(entry); });
}

std::optional<std::string> mergePeers(const GroupJson& entries, KeyedRecords<std::shared_ptr<Peer>>& into)
{
    // An entry passes two conversions, payload and then peer, and a failure in either ends the
    // merge with that error.
    return mergeEach(entries, into,
                     [](const GroupJson& entry) -> qel_common::Result<std::shared_ptr<Peer>, std::string> {
                         auto payload = PeerPayload::fromJson(entry);
                         if (!payload) {
                             return payload.error();
                         }
                         auto peer = payload->toPeer();
                         if (!peer) {
                             return peer.error();
                         }
                         return std::make_shared<Peer>(std::move(peer).value());
                     });
}

// Recognises two server errors that _pull() replaces with the upgrade tip. The first must match
// exactly; the second may stand anywhere in a longer database message.
bool isServerUpgradeError(const std::string& error)
{
    return error == "Admin required!" || error.find("ambiguous column name: status") != std::string::npos;
}

// m_self holds a pointer to this model and lives as long as it does; a weak reference to it tells
// a resumed coroutine whether the model still exists. The peers model is given a function, so it
// reads the current list when it asks.
GroupModel::GroupModel(UiInstance& instance, UserModel& user)
    : m_instance(instance)
    , m_user(user)
    , m_self(std::make_shared<GroupModel*>(this))
    , peersModel(instance, "group peer", "load_group_peers", [this] { return std::optional<PeerList>(peers.get()); })
{}

// A failed call reads the same as an unset option: an empty text.
std::string GroupModel::localOption(const std::string& key) const
{
    auto value = callCore(m_instance, [&key](bridge::TarnwickImpl& core) { return core.mainGetLocalOption(key); });
    return value ? value.value() : std::string();
}

// Does nothing when the panel is disabled, nobody is signed in, another pull is running or the
// account has a network error. Without `force` it also does nothing once a pull has ended, even
// one that failed, until reset() clears `initialized`. A failed query of the disabled setting
// counts as not disabled.
Task<void> GroupModel::pull(bool force)
{
    auto disabled = callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.isDisableGroupPanel(); });
    if ((disabled && disabled.value()) || m_user.userName.get().empty() || groupLoading.get() ||
        !m_user.networkError.get().empty() || (!force && initialized)) {
        co_return;
    }
    const std::weak_ptr<GroupModel*> life = m_self;
    groupLoadError.set({});
    {
        groupLoading.set(true);
        // Clears the loading flag on each way out of this block, also when the coroutine is
        // dropped while suspended. The model may be gone by then, hence the test before touching a
        // member.
        const ScopeExit loaded([this, life] {
            if (!life.expired()) {
                groupLoading.set(false);
            }
        });
        co_await _pull();
        if (life.expired()) {
            co_return;
        }
        _tryHandlePullError();
    }
    // Set after failures too. No suspension lies between clearing the loading flag and this line,
    // so loadCache() finds one of the two set and cannot overwrite the pulled lists.
    initialized = true;
    m_instance.spawn(raiseGroupRefresh(m_instance), "refresh the group tab");
    // statusCode is that of the last answer received. A 401 resets the user instead of saving;
    // otherwise the lists are cached as they now stand, so after an error that left them alone the
    // earlier content is saved again.
    if (statusCode == 401) {
        co_await m_user.reset(true);
    } else {
        _saveCache();
    }
}

// Reads the pages of one server path and hands the entries of each to `merge`. Returns the error
// text, or nothing on success. It also returns nothing when the model was destroyed meanwhile, so
// a caller must test its own weak reference before taking that for success. `merge` may refer to
// the caller's locals, as the caller awaits the end.
Task<std::optional<std::string>>
GroupModel::fetchPages(std::string path, bool accessibleOnly,
                       std::function<std::optional<std::string>(const GroupJson&)> merge)
{
    UiInstance& instance = m_instance;
    const std::weak_ptr<GroupModel*> life = m_self;
    const std::string server = co_await apiServerAddress(instance);
    // After a suspension the model is tested before a member is used again; the same holds for the
    // request below.
    if (life.expired()) {
        co_return std::nullopt;
    }
    const QUrl parsed(QString::fromStdString(server + path));
    const HttpHeaders headers = getHttpHeaders(instance);
    AbPaging paging;
    do {
        QUrl url;
        url.setScheme(parsed.scheme());
        url.setHost(parsed.host());
        url.setPort(parsed.port());
        url.setPath(parsed.path());
        std::string query = "current=" + std::to_string(paging.page()) + "&pageSize=" + std::to_string(kAbPageSize);
        if (accessibleOnly) {
            query += "&accessible=&status=1";
        }
        // The query is built anew for each page. For users and peers it has the form
        // current=<page>&pageSize=<size>&accessible=&status=1; device groups send just the first
        // two fields.
        url.setQuery(QString::fromStdString(query));
        auto response = co_await http::get(instance, url.toString().toStdString(), headers);
        if (life.expired()) {
            co_return std::nullopt;
        }
        if (!response) {
            co_return response.error().text;
        }
        // Stored before the body is judged, so pull() sees a 401 even when the answer is refused
        // below.
        statusCode = response->statusCode;
        auto answer = _jsonDecodeRespMap(decode_http_response(response->body).toStdString(), statusCode);
        if (!answer) {
            co_return answer.error();
        }
        // The server's own message goes before the bare status: a 500 that decodes with an "error"
        // field reports that field, and one without it reports "HTTP 500".
        if (answer->contains("error")) {
            co_return answerError(*answer);
        }
        if (statusCode != 200) {
            co_return "HTTP " + std::to_string(statusCode);
        }
        auto entries = paging.read(*answer);
        if (!entries) {
            co_return entries.error();
        }
        // A readable answer may carry no entries; merging is then skipped and the pager still
        // decides whether to go on.
        if (*entries) {
            if (auto fault = merge(**entries)) {
                co_return fault;
            }
        }
    } while (paging.next());
    co_return std::nullopt;
}

// Collects into local records and publishes near the end, so a failed user or peer fetch leaves
// the previous lists in place. The fetches run one after another, and the model is tested after
// each.
Task<void> GroupModel::_pull()
{
    const std::weak_ptr<GroupModel*> life = m_self;
    UiInstance& instance = m_instance;
    // The log gets the redacted text, the interface the translated one. Setting groupLoadError is
    // also how pull() learns of the failure, through _tryHandlePullError().
    auto failed = [this, &instance](const char* prefix, const std::string& error) {
        log::info(kLogTarget, prefix + redactText(error));
        groupLoadError.set(translate(instance, "pull_group_failed_tip") + ": " + translate(instance, error));
    };

    KeyedRecords<DeviceGroupPayload> groups;
    auto groupFetch = fetchPages("/api/device-group/accessible", false,
                                 [&groups](const GroupJson& entries) { return mergeDeviceGroups(entries, groups); });
    const auto groupError = co_await std::move(groupFetch);
    if (life.expired()) {
        co_return;
    }
    // Not fatal, unlike the two fetches below: the pull goes on with the groups merged before the
    // error, possibly none.
    if (groupError) {
        log::info(kLogTarget, "get accessible device groups: " + redactText(*groupError));
    }

    KeyedRecords<UserPayload> userRecords;
    auto userFetch = fetchPages("/api/users", true,
                                [&userRecords](const GroupJson& entries) { return mergeUsers(entries, userRecords); });
    const auto userError = co_await std::move(userFetch);
    if (life.expired()) {
        co_return;
    }
    if (userError) {
        // An error that points to an outdated server is shown as the upgrade tip; the log line
        // then carries the tip as well.
        failed("get accessible users: ", isServerUpgradeError(*userError) ? kServerUpgradeTip : *userError);
        co_return;
    }

    KeyedRecords<std::shared_ptr<Peer>> peerRecords;
    auto peerFetch = fetchPages("/api/peers", true,
                                [&peerRecords](const GroupJson& entries) { return mergePeers(entries, peerRecords); });
    const auto peerError = co_await std::move(peerFetch);
    if (life.expired()) {
        co_return;
    }
    if (peerError) {
        failed("get accessible peers: ", *peerError);
        co_return;
    }

    // A stable sort by UTF-16 code units: "Zed" comes before "alpha".
    auto sorted = groups.take();
    // Sorts pairs of name and old index, so a name is converted to UTF-16 once and not at each
    // comparison. The groups are then moved out in the sorted order, each index being used once.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        keys.emplace_back(QString::fromStdString(sorted[i].name), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<DeviceGroupPayload> groupList;
    groupList.reserve(sorted.size());
    for (const auto& key : keys) {
        groupList.push_back(std::move(sorted[key.second]));
    }
    deviceGroups.set(std::move(groupList));

    auto userList = userRecords.take();
    const std::string own = m_user.userName.get();
    if (auto it =
            std::find_if(userList.begin(), userList.end(), [&own](const UserPayload& u) { return u.name == own; });
        it != userList.end()) {
        // Brings the signed-in user to the front and keeps the order of the others: [a, b, own, c]
        // becomes [own, a, b, c].
        std::rotate(userList.begin(), it, it + 1);
    }
    users.set(std::move(userList));

    // Must follow both set() calls above, as it looks the name up in the new lists. A selection
    // that names neither a user nor a group any more is cleared.
    const std::string selected = selectedAccessibleItemName.get();
    const bool selectedKept =
        std::any_of(users.get().begin(), users.get().end(), [&](const UserPayload& u) { return u.name == selected; }) ||
        std::any_of(deviceGroups.get().begin(), deviceGroups.get().end(),
                    [&](const DeviceGroupPayload& g) { return g.name == selected; });
    if (!selectedKept) {
        selectedAccessibleItemName.set({});
    }

    // Online marks are carried over from the old list by id, so a refresh does not show known
    // peers as offline. This has to happen before peers.set() replaces that list; a new peer keeps
    // the state it was read with.
    std::unordered_set<std::string> online;
    for (const auto& peer : peers.get()) {
        if (peer->online) {
            online.insert(peer->id);
        }
    }
    auto peerList = peerRecords.take();
    for (const auto& peer : peerList) {
        if (online.contains(peer->id)) {
            peer->online = true;
        }
    }
    peers.set(std::move(peerList));
    groupLoadError.set({});
    // Runs last, so listeners find the new lists and no error.
    _callbackPeerUpdate();
}

void GroupModel::_tryHandlePullError()
{
    const QString error = QString::fromStdString(groupLoadError.get());
    // A message holding "disabled" in any letter case empties the lists, so pull() then saves an
    // empty cache. Other errors, and the empty text after a success, change nothing here.
    if (error.contains(QStringLiteral("disabled"), Qt::CaseInsensitive)) {
        users.clear();
        peers.clear();
        deviceGroups.clear();
    }
}

void GroupModel::_callbackPeerUpdate()
{
    // A copy: a callback may change the listeners.
    const auto listeners = peerUpdateListeners;
    for (const auto& [key, callback] : listeners) {
        callback();
    }
}

void GroupModel::addPeerUpdateListener(std::function<void()> callback)
{
    removePeerUpdateListener();
    peerUpdateListeners.emplace_back(kListenerKey, std::move(callback));
}

void GroupModel::removePeerUpdateListener()
{
    // Removing when no listener is registered does nothing.
    std::erase_if(peerUpdateListeners, [](const auto& entry) { return entry.first == kListenerKey; });
}

Task<void> GroupModel::reset()
{
    // Lets the next pull() run without `force`. cacheLoaded is left as it is, so this does not
    // make loadCache() read again. The lists are emptied before the core is asked to clear its
    // copy, so they are empty whatever that call returns.
    initialized = false;
    groupLoadError.set({});
    deviceGroups.clear();
    users.clear();
    peers.clear();
    selectedAccessibleItemName.set({});
    (void)co_await callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.mainClearGroup(); });
}

std::string GroupModel::_serializeCache() const
{
    GroupJson groups = GroupJson::array();
    for (const auto& group : deviceGroups.get()) {
        groups.push_back(group.toGroupCacheJson());
    }
    GroupJson userList = GroupJson::array();
    for (const auto& user : users.get()) {
        userList.push_back(user.toGroupCacheJson());
    }
    GroupJson peerList = GroupJson::array();
    for (const auto& peer : peers.get()) {
        peerList.push_back(peer->toGroupCacheJson());
    }
    // The digest ties the cache to the token in use now; loadCache() refuses the text under
    // another token. The token itself is not written.
    const GroupJson cache{{"access_token_sha256", AbModel::tokenDigest(localOption("access_token"))},
                          {"device_groups", std::move(groups)},
                          {"users", std::move(userList)},
                          {"peers", std::move(peerList)}};
    // Compact output. Bytes that are not valid UTF-8 become the replacement character; the default
    // handler would throw on them.
    return cache.dump(-1, ' ', false, GroupJson::error_handler_t::replace);
}

void GroupModel::_saveCache()
{
    // The text is made here, before the task runs, so later changes to the lists do not reach this
    // save.
    m_instance.spawn(saveInCore(m_instance, _serializeCache()), "save the group cache");
}

// Replaces the three lists with those of the cache and returns the first fault. The lists are
// emptied first, so after a fault in "users" the groups remain, the users before the bad entry
// remain and the peers stay empty. The caller checks the token digest; this method does not.
std::optional<std::string> GroupModel::_deserializeCache(const GroupJson& cache)
{
    deviceGroups.clear();
    users.clear();
    peers.clear();
    // Each list is set once, also with the records read before a fault.
    auto readList = [&cache](const char* key, auto& into, auto read) -> std::optional<std::string> {
        auto list = cache.find(key);
        // A missing list, or one that is no array, is not a fault: the list just stays empty.
        if (list == cache.end() || !list->is_array()) {
            return std::nullopt;
        }
        // Takes the record type from the target list, so one lambda serves the three of them.
        // Gathering in a local lets set() run once instead of per record.
        std::decay_t<decltype(into.get())> records;
        std::optional<std::string> fault;
        for (const auto& entry : *list) {
            auto record = read(entry);
            if (!record) {
                fault = record.error();
                break;
            }
            records.push_back(std::move(record).value());
        }
        into.set(std::move(records));
        return fault;
    };
    if (auto fault = readList("device_groups", deviceGroups,
                              [](const GroupJson& entry) { return DeviceGroupPayload::fromJson(entry); })) {
        return fault;
    }
    if (auto fault = readList("users", users, [](const GroupJson& entry) { return UserPayload::fromJson(entry); })) {
        return fault;
    }
    const bool hasPeers = cache.contains("peers") && cache["peers"].is_array();
    if (auto fault = readList("peers", peers,
                              [](const GroupJson& entry) -> qel_common::Result<std::shared_ptr<Peer>, std::string> {
                                  auto peer = peerFromCache(entry);
                                  if (!peer) {
                                      return peer.error();
                                  }
                                  return std::make_shared<Peer>(std::move(peer).value());
                              })) {
        return fault;
    }
    // Listeners hear of it when a peers array was present and read to its end, even an empty one.
    if (hasPeers) {
        _callbackPeerUpdate();
    }
    return std::nullopt;
}

Task<void> GroupModel::loadCache()
{
    if (cacheLoaded || groupLoading.get() || initialized) {
        co_return;
    }
    // Set before the token is looked at, so a call made without a token also uses up the single
    // attempt.
    cacheLoaded = true;
    const std::string token = localOption("access_token");
    if (token.empty()) {
        co_return;
    }
    const std::weak_ptr<GroupModel*> life = m_self;
    auto text = co_await callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.mainLoadGroup(); });
    // A pull started or ended meanwhile wins.
    if (life.expired() || groupLoading.get() || initialized) {
        co_return;
    }
    if (!text) {
        log::info(kLogTarget, "load group cache: " + redactText(text.error().message));
        co_return;
    }
    if (text.value().empty()) {
        co_return;
    }
    // Parsing does not throw. The text "null" is passed over silently, while text that is not JSON
    // and values such as a list are logged.
    const GroupJson cache = GroupJson::parse(text.value(), nullptr, false);
    if (cache.is_null()) {
        co_return;
    }
    if (!cache.is_object()) {
        log::info(kLogTarget,
                  std::string("load group cache: ") + (cache.is_discarded() ? "not JSON" : "not an object"));
        co_return;
    }
    auto digest = cache.find("access_token_sha256");
    // A cache without a digest, or written under another token, is ignored, so one login does not
    // see the lists of another.
    if (digest == cache.end() || *digest != AbModel::tokenDigest(token)) {
        co_return;
    }
    // A fault is logged and the records read before it stay shown; `initialized` is untouched, so
    // the next pull() can still replace them.
    if (auto fault = _deserializeCache(cache)) {
        log::info(kLogTarget, "load group cache: " + redactText(*fault));
    }
}

} // namespace ui
