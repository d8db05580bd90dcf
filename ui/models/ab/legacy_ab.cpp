/*
 * Keeps a whole address book in step with the server's document. A pull goes from pullAbImpl
 * through readPullAnswer and _deserialize to apply, which swaps in tags, colours and peers. An
 * edit changes these in memory first and then calls pushAb, which groups callers into batches;
 * runPushes sends the batches in turn through pushOnce. The two directions meet in m_unreadable,
 * which a pull sets or clears and a push checks. A failed push does not undo its edit: the local
 * book keeps it until a pull replaces the content.
 */
#include "legacy_ab.h"

#include "ab_model.h"

#include <account_requests.h>
#include <ffi.h>
#include <http_service.h>
#include <redact.h>
#include <text_helpers.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>
#include <user_model.h>

#include <QColor>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ui {

namespace {

constexpr const char* kLogTarget = "ab_model";
constexpr char kPath[] = "/api/ab";

// Invalid UTF-8 becomes replacement characters, where the default handler would throw. _pushBody
// relies on this.
std::string dumpText(const AbJson& json)
{
    return json.dump(-1, ' ', false, AbJson::error_handler_t::replace);
}

// Takes "null" in any letter case with space around it, so " NULL\n" counts, while an empty or
// blank body does not.
bool isNullBody(const std::string& body)
{
    // A document starts with another byte than an n or a non-ASCII space: spared the whole
    // body's decoding, which costs as much as a parse of it.
    const auto first = body.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos ||
        (body[first] != 'n' && body[first] != 'N' && static_cast<unsigned char>(body[first]) < 0x80)) {
        return false;
    }
    return QString::fromStdString(body).trimmed().toLower() == QStringLiteral("null");
}

std::unordered_set<std::string> toSet(const std::vector<std::string>& ids)
{
    return {ids.begin(), ids.end()};
}

} // namespace

struct LegacyAb::PushBatch
{
    explicit PushBatch(Scheduler& scheduler)
        : result(scheduler)
    {}
    bool toastIfFail = false;
    bool toastIfSucc = false;
    SharedResult<bool> result;
};

void _merge(const Peer& source, Peer& target)
{
    // The source wins wherever it has a value: a hostname "pc-1" becomes "pc-2", but an empty
    // source field does not wipe a known one.
    for (auto [from, to] :
         {std::pair{&source.hash, &target.hash}, std::pair{&source.username, &target.username},
          std::pair{&source.hostname, &target.hostname}, std::pair{&source.platform, &target.platform}}) {
        if (!from->empty()) {
            *to = *from;
        }
    }
    if (target.alias.empty()) {
        target.alias = source.alias;
    }
}

// Entries added in the loop count at once, so a tag listed twice gets one colour. Existing entries
// stay as they are, which lets _serialize tell from the size alone whether anything was added.
void LegacyAb::completeColors(const std::vector<std::string>& tags, TagColors& colors)
{
    for (const auto& tag : tags) {
        if (!colorOf(colors, tag)) {
            colors.emplace_back(tag, str2color2(QString::fromStdString(tag), colorValues(colors)).rgba());
        }
    }
}

// Missing or non-array "tags" and "peers" read as empty lists, but one bad peer or colour fails
// the whole document, so no partly read content reaches apply.
qel_common::Result<LegacyAb::Content, std::string> LegacyAb::_deserialize(const AbJson& document)
{
    if (!document.is_object()) {
        return std::string("the address book is not a JSON object");
    }
    Content content;
    if (auto tags = document.find("tags"); tags != document.end() && tags->is_array()) {
        for (const auto& tag : *tags) {
            content.tags.push_back(tag.is_string() ? tag.get<std::string>() : dumpText(tag));
        }
    }
    if (auto peers = document.find("peers"); peers != document.end() && peers->is_array()) {
        content.peers.reserve(peers->size());
        for (const auto& item : *peers) {
            auto peer = Peer::fromJson(item);
            if (!peer) {
                return peer.error();
            }
            content.peers.push_back(std::make_shared<Peer>(std::move(peer).value()));
        }
    }
    // The colours are a JSON object inside a text and need a parse of their own. With exceptions
    // off, broken text yields a discarded value, which the is_object check turns into an error.
    if (auto text = document.find("tag_colors"); text != document.end() && text->is_string()) {
        const AbJson colors = AbJson::parse(text->get_ref<const std::string&>(), nullptr, false);
        if (!colors.is_object()) {
            return std::string("\"tag_colors\" is not a JSON object");
        }
        for (const auto& [tag, value] : colors.items()) {
            auto color = colorFromJson(value);
            if (!color) {
                return std::string("a tag colour is not an integer");
            }
            content.tagColors.emplace_back(tag, *color);
        }
    }
    completeColors(content.tags, content.tagColors);
    return content;
}

void LegacyAb::apply(Content content)
{
    // Online flags go by id from the old peers to the new objects, before peers.set replaces the
    // old list. Empty content, as after a "null" answer, clears the book.
    std::unordered_set<std::string> online;
    for (const auto& peer : peers.get()) {
        if (peer->online) {
            online.insert(peer->id);
        }
    }
    for (const auto& peer : content.peers) {
        if (online.contains(peer->id)) {
            peer->online = true;
        }
    }
    tags.set(std::move(content.tags));
    tagColors.set(std::move(content.tagColors));
    peers.set(std::move(content.peers));
}

AbJson LegacyAb::_serialize()
{
    AbJson peerObjects = AbJson::array();
    for (const auto& peer : peers.get()) {
        peerObjects.push_back(peer->toCustomJson(true));
    }
    TagColors colors = tagColors.get();
    const std::size_t known = colors.size();
    completeColors(tags.get(), colors);
    if (colors.size() != known) {
        tagColors.set(colors);
    }
    AbJson colorObject = AbJson::object();
    for (const auto& [tag, color] : colors) {
        colorObject[tag] = color;
    }
    // The colours go in as a text, the form _deserialize expects:
    // "tag_colors":"{\"office\":4294901760}".
    return AbJson{{"tags", tags.get()}, {"peers", std::move(peerObjects)}, {"tag_colors", dumpText(colorObject)}};
}

std::string LegacyAb::_pushBody()
{
    // The dump leaves no control byte and no invalid UTF-8 in the text, so written as a JSON
    // text it needs only its quotes and backslashes escaped: one pass instead of a second dump.
    const std::string document = dumpText(_serialize());
    constexpr std::string_view head = R"({"data":")";
    std::string body;
    body.reserve(head.size() + document.size() + document.size() / 4 + 2);
    body += head;
    // Each round copies the run up to the next quote or backslash, then escapes that byte;
    // std::min turns "none found" into the end of the text. So {"tags":[]} becomes
    // {"data":"{\"tags\":[]}"}.
    for (std::size_t from = 0; from < document.size();) {
        const std::size_t special = std::min(document.find_first_of("\"\\", from), document.size());
        body.append(document, from, special - from);
        if (special < document.size()) {
            body += '\\';
            body += document[special];
        }
        from = special + 1;
    }
    body += "\"}";
    return body;
}

// Only sorts the answer; pullAbImpl acts on it. An empty body or an object without "data" gives
// Kind::nothing with no error, so the pull counts as failed but shows no message.
LegacyAb::PullAnswer LegacyAb::readPullAnswer(const std::string& body, std::int64_t status)
{
    PullAnswer read;
    if (isNullBody(body)) {
        read.kind = PullAnswer::Kind::noBook;
        return read;
    }
    if (body.empty()) {
        return read;
    }
    auto object = _jsonDecodeRespMap(decode_http_response(body).toStdString(), status);
    if (!object) {
        read.error = object.error();
        return read;
    }
    if (object->contains("error")) {
        read.error = answerError(*object);
        return read;
    }
    auto data = object->find("data");
    if (data == object->end()) {
        return read;
    }
    // Only a whole document replaces the book, and one that does not read stops the pushes:
    // the next edit would write the half-read book over the stored one.
    read.unreadable = true;
    if (!data->is_string()) {
        read.error = "\"data\" is not a text";
        return read;
    }
    const AbJson document = AbJson::parse(data->get_ref<const std::string&>(), nullptr, false);
    if (document.is_discarded()) {
        read.error = "\"data\" is not JSON";
        return read;
    }
    read.unreadable = false;
    if (document.is_null()) {
        read.kind = PullAnswer::Kind::keep;
        return read;
    }
    auto content = _deserialize(document);
    if (!content) {
        read.unreadable = true;
        read.error = content.error();
        return read;
    }
    read.kind = PullAnswer::Kind::document;
    read.content = std::move(content).value();
    return read;
}

Task<bool> LegacyAb::pullAbImpl(bool quiet)
{
    auto self = shared_from_this();
    UiInstance& instance = m_instance;
    const std::string server = co_await apiServerAddress(instance);
    HttpHeaders headers = signedInHeaders(instance);
    headers["Accept-Encoding"] = "gzip";
    auto response = co_await http::get(instance, server + kPath, std::move(headers));
    std::optional<std::int64_t> status;
    PullAnswer read;
    if (!response) {
        read.error = response.error().text;
    } else {
        status = response->statusCode;
        read = readPullAnswer(response->body, *status);
    }
    // A plain failure, such as a network error, tells nothing about the stored document, so an
    // earlier block on pushes stays. A document that reads, a kept book or a "null" answer lifts
    // it.
    if (read.unreadable) {
        m_unreadable = read.error;
    } else if (read.kind != PullAnswer::Kind::nothing) {
        m_unreadable.reset();
    }
    if (read.kind == PullAnswer::Kind::noBook) {
        apply({});
    } else if (read.kind == PullAnswer::Kind::document) {
        apply(std::move(read.content));
    }
    if (!read.error.empty()) {
        log::info(kLogTarget, "pull legacy ab err: " + redactText(read.error));
        if (!quiet) {
            pullError.set(translate(instance, "pull_ab_failed_tip") + ": " + translate(instance, read.error));
        }
    }
    // After a failed request the status is empty and does not equal 401. The reset also needs a
    // message in pullError, which a quiet pull does not set.
    if (!pullError.get().empty() && status == 401) {
        if (auto model = m_model.lock()) {
            co_await (*model)->userModel().reset(true);
        }
    }
    // A "null" answer empties the book but still gives false, so pullAb leaves `initialized`
    // false.
    co_return read.kind == PullAnswer::Kind::keep || read.kind == PullAnswer::Kind::document;
}

bool LegacyAb::signedIn() const
{
    auto model = m_model.lock();
    return model && !(*model)->userModel().userName.get().empty();
}

void LegacyAb::pushFailed(const std::string& reason, bool toast)
{
    pushError.set(translate(m_instance, "push_ab_failed_tip") + ": " + translate(m_instance, reason));
    if (toast) {
        showToast(m_instance, pushError.get(), kToastAlignment, QColor(Qt::red));
    }
}

// The first caller fills m_running and spawns the sender; calls made meanwhile join m_waiting. If
// B and C edit while A is being sent, both wait for the same second POST and get its answer. If
// only C asks for toasts, that push shows them.
Task<bool> LegacyAb::pushAb(bool toastIfFail, bool toastIfSucc)
{
    log::info(kLogTarget, std::string("pushAb: toastIfFail:") + (toastIfFail ? "true" : "false") +
                              ", toastIfSucc:" + (toastIfSucc ? "true" : "false"));
    if (!signedIn()) {
        co_return false;
    }
    if (m_unreadable) {
        pushFailed(*m_unreadable, toastIfFail);
        co_return false;
    }
    auto self = shared_from_this();
    const bool start = !m_running;
    std::shared_ptr<PushBatch>& slot = start ? m_running : m_waiting;
    if (!slot) {
        slot = std::make_shared<PushBatch>(m_instance.scheduler());
    }
    auto batch = slot;
    batch->toastIfFail = batch->toastIfFail || toastIfFail;
    batch->toastIfSucc = batch->toastIfSucc || toastIfSucc;
    if (start) {
        m_instance.spawn(runPushes(), "push the legacy address book");
    }
    co_return co_await batch->result.wait();
}

Task<void> LegacyAb::runPushes()
{
    auto self = shared_from_this();
    // Calls arriving during pushOnce fill m_waiting, which takes the running slot next; the loop
    // ends when that slot is empty. The flags passed on are final, since a running batch takes no
    // new callers.
    while (m_running) {
        auto batch = m_running;
        const bool done = co_await pushOnce(batch->toastIfFail, batch->toastIfSucc);
        m_running = std::exchange(m_waiting, nullptr);
        batch->result.settle(done);
    }
}

Task<bool> LegacyAb::pushOnce(bool toastIfFail, bool toastIfSucc)
{
    UiInstance& instance = m_instance;
    // Checked again although pushAb did so: a waiting batch may start much later, after a sign-out
    // or a pull that set m_unreadable.
    if (!signedIn()) {
        co_return false;
    }
    if (m_unreadable) {
        pushFailed(*m_unreadable, toastIfFail);
        co_return false;
    }
    pushError.set({});
    // Edits such as changeAlias alter the shared Peer objects in place without peers.set, so the
    // list's signal is sent by hand.
    Q_EMIT peers.changed();
    const std::string server = co_await apiServerAddress(instance);
    // The book as it is now, after the address is known: a follow-up carries every edit so far.
    const std::string body = _pushBody();
    auto response = co_await http::post(instance, server + kPath, signedInHeaders(instance), body);
    // Stays empty when the server took the book: status 200 with an empty or null body, or with an
    // object lacking "error". Such an object with status 503 gives "HTTP 503".
    std::string error;
    if (!response) {
        error = response.error().text;
    } else if (response->statusCode == 200 && (response->body.empty() || isNullBody(response->body))) {
        // Taken.
    } else if (auto object =
                   _jsonDecodeRespMap(decode_http_response(response->body).toStdString(), response->statusCode);
               !object) {
        error = object.error();
    } else if (object->contains("error")) {
        error = answerError(*object);
    } else if (response->statusCode != 200) {
        error = "HTTP " + std::to_string(response->statusCode);
    }
    if (!error.empty()) {
        log::info(kLogTarget, "push legacy ab err: " + redactText(error));
        pushFailed(error, toastIfFail);
        co_return false;
    }
    if (toastIfSucc) {
        showToast(instance, translate(instance, "Successful"));
    }
    co_return true;
}

// Unlike in _merge, a value already present wins here, and the hash and alias are left alone.
void LegacyAb::_mergePeerFromGroup(Peer& peer) const
{
    FFI* root = globalFFI(m_instance);
    if (!root) {
        return;
    }
    const auto& group = root->groupModel.peers.get();
    auto it = std::find_if(group.begin(), group.end(), [&peer](const auto& p) { return p->id == peer.id; });
    if (it == group.end()) {
        return;
    }
    for (auto [from, to] : {std::pair{&(*it)->username, &peer.username}, std::pair{&(*it)->hostname, &peer.hostname},
                            std::pair{&(*it)->platform, &peer.platform}}) {
        if (to->empty()) {
            *to = *from;
        }
    }
}

// Matching runs over the growing list, so two new maps with one id end as one peer. Maps that do
// not read are logged and skipped, and the push runs even if nothing was added.
Task<std::optional<std::string>> LegacyAb::addPeers(std::vector<AbJson> maps)
{
    auto self = shared_from_this();
    auto list = peers.get();
    for (auto& map : maps) {
        if (map.is_object()) {
            // Removed before the map is read, so a password given here reaches neither the peer
            // nor the pushed document.
            map.erase("password");
        }
        auto read = Peer::fromJson(map);
        if (!read) {
            log::info(kLogTarget, "addPeers: " + read.error());
            continue;
        }
        auto existing =
            std::find_if(list.begin(), list.end(), [&read](const auto& peer) { return peer->id == read->id; });
        if (existing == list.end()) {
            list.push_back(std::make_shared<Peer>(std::move(read).value()));
            continue;
        }
        _merge(*read, **existing);
        _mergePeerFromGroup(**existing);
    }
    peers.set(std::move(list));
    const bool pushed = co_await pushAb();
    co_return pushed ? std::nullopt : std::optional<std::string>("Failed to push to server");
}

// A plain function, not a coroutine: the tags are already replaced when it returns the task. Each
// listed peer's tags are replaced whole, and unknown ids are ignored.
Task<bool> LegacyAb::changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> newTags)
{
    const auto wanted = toSet(ids);
    for (const auto& peer : peers.get()) {
        if (wanted.contains(peer->id)) {
            peer->tags = newTags;
        }
    }
    return pushAb();
}

Task<bool> LegacyAb::changeAlias(std::string id, std::string alias)
{
    auto peer = findPeer(id);
    if (!peer) {
        // Outside a coroutine a ready answer needs a small task of its own. The value goes in as a
        // parameter, which the coroutine frame copies; a capture would die with the temporary
        // lambda.
        return [](bool answer) -> Task<bool> { co_return answer; }(false);
    }
    peer->alias = std::move(alias);
    return pushAb();
}

Task<bool> LegacyAb::changeNote(std::string, std::string)
{
    co_return false;
}

Task<bool> LegacyAb::changeSharedPassword(std::string, std::string)
{
    co_return false;
}

Task<bool> LegacyAb::changePersonalHashPassword(std::string id, std::string hash)
{
    auto peer = findPeer(id);
    // Nothing to store counts as success and sends no POST; an unknown id is treated the same way.
    if (!peer || peer->hash == hash) {
        return [](bool answer) -> Task<bool> { co_return answer; }(true);
    }
    peer->hash = std::move(hash);
    return pushAb(false, false);
}

Task<bool> LegacyAb::deletePeers(std::vector<std::string> ids)
{
    const auto gone = toSet(ids);
    // Filtered as a copy and set back in one step, so listeners do not see a half-filtered list.
    auto list = peers.get();
    std::erase_if(list, [&gone](const auto& peer) { return gone.contains(peer->id); });
    peers.set(std::move(list));
    return pushAb();
}

Task<bool> LegacyAb::addTags(std::vector<std::string> names, TagColors)
{
    auto all = tags.get();
    // The list grows as names are taken, so a repeated name is added once. A name already present
    // still gets a colour if it has none.
    for (const auto& name : names) {
        if (std::find(all.begin(), all.end(), name) == all.end()) {
            all.push_back(name);
        }
    }
    TagColors colors = tagColors.get();
    completeColors(names, colors);
    tags.set(std::move(all));
    tagColors.set(std::move(colors));
    return pushAb();
}

Task<bool> LegacyAb::renameTag(std::string oldName, std::string newName)
{
    // Also refuses renaming an existing tag to itself. Without the check two tags would end up
    // under one name.
    if (tagContainBy(newName)) {
        showToast(m_instance, "Tag " + newName + " already exists", kToastAlignment, QColor(Qt::red));
        return [](bool answer) -> Task<bool> { co_return answer; }(false);
    }
    auto all = tags.get();
    std::replace(all.begin(), all.end(), oldName, newName);
    tags.set(std::move(all));
    for (const auto& peer : peers.get()) {
        std::replace(peer->tags.begin(), peer->tags.end(), oldName, newName);
    }
    TagColors colors = tagColors.get();
    if (auto it = std::find_if(colors.begin(), colors.end(), [&](const auto& entry) { return entry.first == oldName; });
        it != colors.end()) {
        // Read before the erase invalidates the iterator. A colour for newName can exist without
        // its tag, as _deserialize keeps such entries: with "office" red and a leftover "desk"
        // blue, renaming office to desk leaves just "desk" red.
        const std::uint32_t color = it->second;
        colors.erase(it);
        std::erase_if(colors, [&](const auto& entry) { return entry.first == newName; });
        colors.emplace_back(newName, color);
        tagColors.set(std::move(colors));
    }
    return pushAb();
}

Task<bool> LegacyAb::setTagColor(std::string tag, std::uint32_t color)
{
    // An unknown tag gets no colour entry, but the push still runs and decides the answer.
    if (tagContainBy(tag)) {
        TagColors colors = tagColors.get();
        auto it = std::find_if(colors.begin(), colors.end(), [&](const auto& entry) { return entry.first == tag; });
        if (it == colors.end()) {
            colors.emplace_back(tag, color);
        } else {
            it->second = color;
        }
        tagColors.set(std::move(colors));
    }
    return pushAb();
}

Task<bool> LegacyAb::deleteTag(std::string tag)
{
    // This selection lives in the model, so it is changed only while the model exists, and before
    // the tag leaves the book.
    if (auto model = m_model.lock()) {
        auto selected = (*model)->selectedTags().get();
        std::erase(selected, tag);
        (*model)->selectedTags().set(std::move(selected));
    }
    auto all = tags.get();
    std::erase(all, tag);
    tags.set(std::move(all));
    TagColors colors = tagColors.get();
    std::erase_if(colors, [&](const auto& entry) { return entry.first == tag; });
    tagColors.set(std::move(colors));
    for (const auto& peer : peers.get()) {
        if (auto it = std::find(peer->tags.begin(), peer->tags.end(), tag); it != peer->tags.end()) {
            peer->tags.erase(it);
        }
    }
    return pushAb();
}

Task<void> LegacyAb::syncFromRecent(PeerList recent)
{
    auto self = shared_from_this();
    bool changed = false;
    auto list = peers.get();
    // The book's first peer of each id, found through an index.
    std::unordered_map<std::string, Peer*> first;
    first.reserve(list.size() + recent.size());
    for (const auto& peer : list) {
        // try_emplace keeps the earlier entry, so of two book peers with one id only the first is
        // merged into, the one findPeer returns.
        first.try_emplace(peer->id, peer.get());
    }
    for (const auto& peer : recent) {
        // The null is a placeholder until the copy exists; a second recent peer with that id then
        // merges into the copy. Growing the list moves the shared_ptrs, not the peers, so the raw
        // pointers stay valid.
        auto [it, fresh] = first.try_emplace(peer->id, nullptr);
        if (fresh) {
            list.push_back(Peer::copy(*peer));
            it->second = list.back().get();
            changed = true;
            continue;
        }
        Peer& target = *it->second;
        // The comparison covers the five fields _merge can write. A field added there must be
        // compared here too, or its change alone would not be pushed.
        const Peer before = target;
        _merge(*peer, target);
        changed = changed || target.hash != before.hash || target.username != before.username ||
                  target.platform != before.platform || target.hostname != before.hostname ||
                  target.alias != before.alias;
    }
    if (!changed) {
        co_return;
    }
    peers.set(std::move(list));
    (void)co_await pushAb(false, false);
    // Locked only after the push, since the model may go away during the wait. The tab is
    // refreshed whether or not the push succeeded.
    if (auto model = m_model.lock()) {
        (*model)->_refreshTab();
    }
}

} // namespace ui
