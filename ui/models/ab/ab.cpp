/*
 * Reads and edits one address book over the account server's HTTP API. A pull pages through the
 * peers, then reads the tags, and publishes both to the book's observable fields; failed fetches
 * share one error path that can sign the user out. Simple edits build JSON bodies and hand them to
 * `sendEdits`, while adding peers and syncing recent values run their own loops with their own
 * error handling. A coroutine that goes on using the book after a wait relies on a shared pointer
 * held by itself or by its caller.
 */
#include "ab.h"

#include "ab_model.h"
#include "ab_pages.h"

#include <account_requests.h>
#include <http_service.h>
#include <redact.h>
#include <text_helpers.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>
#include <user_model.h>

#include <QColor>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ui {

namespace {

constexpr const char* kLogTarget = "ab_model";

void redToast(UiInstance& instance, const std::string& text)
{
    showToast(instance, text, kToastAlignment, QColor(Qt::red));
}

// Anything without a text "id" (a non-object, a missing member, a number) yields the empty string
// instead of throwing.
std::string idOf(const AbJson& map)
{
    auto it = map.is_object() ? map.find("id") : map.end();
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

Ab::Ab(UiInstance& instance, std::weak_ptr<AbModel*> model, AbProfile profile, bool personal)
    : BaseAb(instance, std::move(model))
    , profile(std::move(profile))
    , personal(personal)
{}

// In a shared book a rule outside the two writing ones, such as the 0 of a profile that came
// without a rule, means read-only.
bool Ab::canWrite() const
{
    return personal || profile.rule == ShareRule::readWrite || profile.rule == ShareRule::fullControl;
}

// The path and body are taken by value so that they live in the coroutine's frame across the
// waits. The headers are built only after the server address has arrived, so they reflect the
// sign-in state at that moment.
Task<HttpResult> Ab::send(HttpMethod method, std::string path, std::optional<std::string> body)
{
    UiInstance& instance = m_instance;
    const std::string server = co_await apiServerAddress(instance);
    HttpHeaders headers = signedInHeaders(instance);
    if (!body) {
        _setEmptyBody(headers);
    }
    co_return co_await HttpService::sendRequest(instance, server + path, method, std::move(headers), std::move(body));
}

// `status` has no value when no request got an answer, so a pure connection failure never equals
// 401 and cannot sign the user out.
Task<void> Ab::fetchFailed(std::string error, std::optional<std::int64_t> status, bool quiet)
{
    auto self = shared_from_this();
    if (!quiet) {
        pullError.set(translate(m_instance, "pull_ab_failed_tip") + ": " + translate(m_instance, error));
    }
    if (!pullError.get().empty() && status == 401) {
        // The model is held weakly; once it is gone there is no user model to reset and the error
        // text is all that remains.
        if (auto model = m_model.lock()) {
            co_await (*model)->userModel().reset(true);
        }
    }
}

// Each list is published once, after its fetch has ended, so observers do not see it grow page by
// page.
Task<bool> Ab::pullAbImpl(bool quiet)
{
    auto self = shared_from_this();
    PeerMerge fetched;
    const bool peersRead = co_await _fetchPeers(fetched, quiet);
    // Set even when the fetch failed, with the pages merged before the failure; the result of the
    // pull, not the list, tells whether it is complete.
    peers.set(fetched.take());
    std::vector<AbTag> read;
    const bool tagsRead = co_await _fetchTags(read, quiet);
    std::vector<std::string> names;
    TagColors colors;
    for (const auto& tag : read) {
        names.push_back(tag.name);
        colors.emplace_back(tag.name, tag.color);
    }
    tags.set(std::move(names));
    tagColors.set(std::move(colors));
    co_return peersRead&& tagsRead;
}

// Asks for pages until the paging says stop or an error text appears; that text is the loop's only
// failure signal. With 250 peers and pages of 100 it sends current=1, 2 and 3, and stops there
// because 3 * 100 covers the total.
Task<bool> Ab::_fetchPeers(PeerMerge& into, bool quiet)
{
    std::optional<std::int64_t> status;
    std::string error;
    AbPaging paging;
    do {
        const std::string query = "/api/ab/peers?current=" + std::to_string(paging.page()) +
                                  "&pageSize=" + std::to_string(kAbPageSize) + "&ab=" + abPathSegment(profile.guid);
        auto response = co_await send(HttpMethod::post, query, std::nullopt);
        if (!response) {
            error = response.error().text;
            break;
        }
        status = response->statusCode;
        auto answer = _jsonDecodeRespMap(decode_http_response(response->body).toStdString(), response->statusCode);
        if (!answer) {
            error = answer.error();
            break;
        }
        // Checked before the status, so that the server's own words are shown in preference to a
        // bare "HTTP 500".
        if (answer->contains("error")) {
            error = answerError(*answer);
            break;
        }
        if (response->statusCode != 200) {
            error = "HTTP " + std::to_string(response->statusCode);
            break;
        }
        // `entries` points into `answer`, so the merge has to happen inside this turn of the loop,
        // before the next page replaces it.
        auto entries = paging.read(*answer);
        if (!entries) {
            error = entries.error();
            break;
        }
        if (*entries) {
            error = into.add(**entries).value_or(std::string());
        }
    } while (error.empty() && paging.next());
    if (error.empty()) {
        co_return true;
    }
    // Logged first because the next line moves the text away.
    log::info(kLogTarget, "fetch ab peers err: " + redactText(error));
    co_await fetchFailed(std::move(error), status, quiet);
    co_return false;
}

// Success is a bare JSON list here, so an error object already fails in the list reader:
// {"error":"x"} with status 403 is reported as HTTP 403, {"error":"x"}. `into` is assigned only on
// success and otherwise stays as the caller passed it.
Task<bool> Ab::_fetchTags(std::vector<AbTag>& into, bool quiet)
{
    std::optional<std::int64_t> status;
    std::string error;
    auto response = co_await send(HttpMethod::post, "/api/ab/tags/" + abPathSegment(profile.guid), std::nullopt);
    if (!response) {
        error = response.error().text;
    } else {
        status = response->statusCode;
        auto list = _jsonDecodeRespList(decode_http_response(response->body).toStdString(), response->statusCode);
        if (!list) {
            error = list.error();
        } else if (response->statusCode != 200) {
            error = "HTTP " + std::to_string(response->statusCode);
        } else if (auto tags = readTags(*list); !tags) {
            error = tags.error();
        } else {
            into = std::move(tags).value();
        }
    }
    if (error.empty()) {
        co_return true;
    }
    log::info(kLogTarget, "fetch ab tags err: " + redactText(error));
    co_await fetchFailed(std::move(error), status, quiet);
    co_return false;
}

// Sends one request per new peer and returns nothing on success, or the text of the first error.
// Peers added before that error stay on the server, and the local list is not touched, so the
// caller needs a pull to see them.
Task<std::optional<std::string>> Ab::addPeers(std::vector<AbJson> maps)
{
    auto self = shared_from_this();
    std::unordered_set<std::string> present;
    for (const auto& peer : peers.get()) {
        present.insert(peer->id);
    }
    // 0 means no limit is checked here, which is also the case when the model is gone.
    std::int64_t maxPeers = 0;
    if (auto model = m_model.lock()) {
        maxPeers = (*model)->maxPeerOneAb;
    }
    const std::string path = "/api/ab/peer/add/" + abPathSegment(profile.guid);
    for (auto& map : maps) {
        // Known peers are skipped before the limit is tested, so a full book does not refuse a
        // peer it already holds.
        if (present.contains(idOf(map))) {
            continue;
        }
        if (maxPeers > 0 && std::int64_t(present.size()) >= maxPeers) {
            co_return translate(m_instance, "exceed_max_devices");
        }
        if (map.is_object()) {
            // The personal book sends only the hash and a shared book only the password; the other
            // credential must not leave with the request.
            map.erase(personal ? "password" : "hash");
        }
        auto response = co_await send(HttpMethod::post, path, map.dump());
        if (!response) {
            co_return response.error().text;
        }
        if (auto error = _jsonDecodeActionResp(*response); !error.empty()) {
            co_return error;
        }
    }
    co_return std::nullopt;
}

// The common end of the simple edits. An empty list of bodies succeeds without a request, and
// bodies accepted before a failure are not undone. `operation` is kept as a bare pointer across
// the waits, so it has to be a string literal or something that lives as long.
Task<bool> Ab::sendEdits(const char* operation, HttpMethod method, std::string path, std::vector<std::string> bodies)
{
    auto self = shared_from_this();
    for (auto& body : bodies) {
        auto response = co_await send(method, path, std::move(body));
        if (!response) {
            log::info(kLogTarget, std::string(operation) + " err: " + redactText(response.error().text));
            co_return false;
        }
        if (auto error = _jsonDecodeActionResp(*response); !error.empty()) {
            redToast(m_instance, translate(m_instance, error));
            co_return false;
        }
    }
    co_return true;
}

// One body per peer, each carrying the full new tag list, so the edit can end half done: if the
// second of three fails, the first is changed and the third is never sent.
Task<bool> Ab::changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags)
{
    std::vector<std::string> bodies;
    for (const auto& id : ids) {
        bodies.push_back(AbJson{{"id", id}, {"tags", tags}}.dump());
    }
    return sendEdits("changeTagForPeers", HttpMethod::put, "/api/ab/peer/update/" + abPathSegment(profile.guid),
                     std::move(bodies));
}

Task<bool> Ab::changeAlias(std::string id, std::string alias)
{
    return sendEdits("changeAlias", HttpMethod::put, "/api/ab/peer/update/" + abPathSegment(profile.guid),
                     {AbJson{{"id", id}, {"alias", alias}}.dump()});
}

Task<bool> Ab::changeNote(std::string id, std::string note)
{
    return sendEdits("changeNote", HttpMethod::put, "/api/ab/peer/update/" + abPathSegment(profile.guid),
                     {AbJson{{"id", id}, {"note", note}}.dump()});
}

Task<bool> Ab::changePersonalHashPassword(std::string id, std::string hash)
{
    if (!personal) {
        co_return false;
    }
    // An id that is not in this book has nothing to update, which counts as success and sends no
    // request.
    if (!findPeer(id)) {
        co_return true;
    }
    const std::string body = AbJson{{"id", id}, {"hash", hash}}.dump();
    std::vector<std::string> bodies{body};
    co_return co_await sendEdits("changeSharedPassword", HttpMethod::put,
                                 "/api/ab/peer/update/" + abPathSegment(profile.guid), std::move(bodies));
}

Task<bool> Ab::changeSharedPassword(std::string id, std::string password)
{
    if (personal) {
        co_return false;
    }
    const std::string body = AbJson{{"id", id}, {"password", password}}.dump();
    std::vector<std::string> bodies{body};
    co_return co_await sendEdits("changeSharedPassword", HttpMethod::put,
                                 "/api/ab/peer/update/" + abPathSegment(profile.guid), std::move(bodies));
}

// The ids travel together as one JSON list in a single request, unlike the tag change, which sends
// one request per peer.
Task<bool> Ab::deletePeers(std::vector<std::string> ids)
{
    return sendEdits("deletePeers", HttpMethod::delete_, "/api/ab/peer/" + abPathSegment(profile.guid),
                     {AbJson(ids).dump()});
}

Task<bool> Ab::addTags(std::vector<std::string> names, TagColors colors)
{
    // The colours of the tags as this book currently holds them, handed to the picker for names
    // that come without a colour.
    const auto inUse = colorValues(tagColors.get());
    std::vector<std::string> bodies;
    for (const auto& tag : names) {
        // The pointer refers into `colors`, which this function owns until it returns; a given
        // colour of 0 still counts as given because the pointer is tested, not the value.
        const std::uint32_t* given = colorOf(colors, tag);
        const std::uint32_t color = given ? *given : str2color2(QString::fromStdString(tag), inUse).rgba();
        bodies.push_back(AbJson{{"name", tag}, {"color", color}}.dump());
    }
    return sendEdits("addTags", HttpMethod::post, "/api/ab/tag/add/" + abPathSegment(profile.guid), std::move(bodies));
}

Task<bool> Ab::renameTag(std::string oldName, std::string newName)
{
    if (tagContainBy(newName)) {
        redToast(m_instance, "Tag " + newName + " already exists");
        // This function is no coroutine, so the ready answer comes from a small one. The value is
        // passed as a parameter, which the coroutine's frame copies; a capture would die with the
        // temporary lambda.
        return [](bool answer) -> Task<bool> { co_return answer; }(false);
    }
    return sendEdits("renameTag", HttpMethod::put, "/api/ab/tag/rename/" + abPathSegment(profile.guid),
                     {AbJson{{"old", oldName}, {"new", newName}}.dump()});
}

Task<bool> Ab::setTagColor(std::string tag, std::uint32_t color)
{
    return sendEdits("setTagColor", HttpMethod::put, "/api/ab/tag/update/" + abPathSegment(profile.guid),
                     {AbJson{{"name", tag}, {"color", color}}.dump()});
}

Task<bool> Ab::deleteTag(std::string tag)
{
    return sendEdits("deleteTag", HttpMethod::delete_, "/api/ab/tag/" + abPathSegment(profile.guid),
                     {AbJson::array({tag}).dump()});
}

// Changes the book peer and records the same changes for the server in one go. The result stays
// JSON null until the first change turns it into an object, and the caller relies on null to mean
// there is nothing to send.
AbJson Ab::syncRecentValues(Peer& bookPeer, const Peer& recent, bool withHash)
{
    AbJson changes;
    // An empty recent value never erases a filled one, and an equal one produces no update.
    auto take = [&changes](const char* key, const std::string& from, std::string& to) {
        if (!from.empty() && from != to) {
            to = from;
            changes[key] = from;
        }
    };
    // Compared with true so that an unset flag is treated like false.
    if (bookPeer.sameServer != true) {
        take("username", recent.username, bookPeer.username);
        take("hostname", recent.hostname, bookPeer.hostname);
        take("platform", recent.platform, bookPeer.platform);
    }
    if (withHash) {
        take("hash", recent.hash, bookPeer.hash);
    }
    return changes;
}

Task<void> Ab::syncFromRecent(PeerList recent)
{
    auto self = shared_from_this();
    // First the copies, without a wait: the first recent peer of each id found through an index,
    // and the updates that follow from them kept with their peers.
    std::vector<std::pair<std::shared_ptr<Peer>, AbJson>> updates;
    bool hashChanged = false;
    {
        // The keys are views of the ids inside `recent`; the map lives only in this block, which
        // has no wait, so they cannot outlast their strings.
        std::unordered_map<std::string_view, const Peer*> first;
        first.reserve(recent.size());
        for (const auto& peer : recent) {
            first.try_emplace(peer->id, peer.get());
        }
        for (const auto& peer : peers.get()) {
            auto it = first.find(peer->id);
            if (it == first.end()) {
                continue;
            }
            const Peer& from = *it->second;
            // Has to be worked out before the copy below, which makes both hashes equal.
            const bool takesHash = personal && !from.hash.empty() && from.hash != peer->hash;
            AbJson changes = syncRecentValues(*peer, from, personal);
            if (changes.is_null()) {
                continue;
            }
            hashChanged = hashChanged || takesHash;
            // Added last, so a changed host name gives {"hostname":"pc2","id":"7"}; added before
            // the null test it would make every peer look changed.
            changes["id"] = peer->id;
            updates.emplace_back(peer, std::move(changes));
        }
    }
    // Then the requests, strictly one after the other.
    const std::string path = "/api/ab/peer/update/" + abPathSegment(profile.guid);
    bool updated = false;
    for (const auto& update : updates) {
        // Invalid UTF-8 is replaced here, where a plain dump() would throw and end the whole sync
        // on one odd host name.
        const std::string body = update.second.dump(-1, ' ', false, AbJson::error_handler_t::replace);
        auto response = co_await send(HttpMethod::put, path, body);
        // A request that fails outright ends the sync, while an error answer below costs only its
        // own peer and the loop goes on.
        if (!response) {
            log::info(kLogTarget, "syncFromRecent err: " + redactText(response.error().text));
            break;
        }
        if (auto error = _jsonDecodeActionResp(*response); !error.empty()) {
            log::info(kLogTarget, "syncOnePeer errMsg: " + redactText(error));
        } else {
            updated = true;
        }
    }
    auto model = m_model.lock();
    if (!model) {
        co_return;
    }
    // The values were written into the existing peers without a `set`, so the views must be told
    // explicitly, and only if this book is the one on show.
    if (updated && (*model)->currentName.get() == profile.name) {
        Q_EMIT peers.changed();
    }
    // Depends on the local copy alone: a new hash is cached even if the server did not take the
    // update.
    if (hashChanged) {
        (*model)->_saveCache();
    }
}

} // namespace ui
