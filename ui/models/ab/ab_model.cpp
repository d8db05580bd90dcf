/*
 * Keeps the list of address books, decides which one is current, and passes pulls, edits and
 * recent-session syncs to the book concerned. A pull asks for the personal guid first, which
 * settles legacy mode or not, then merges the shared profiles into the list and pulls the current
 * book. An edit runs on the current book, re-reads it unless it is the legacy one, and then
 * informs listeners or writes the cache as asked. The cache text fills the list before the first
 * pull. Coroutines hold a weak pointer to m_self and check it after waiting, because the model may
 * be gone by then.
 */
#include "ab_model.h"

#include "ab_pages.h"

#include <account_requests.h>
#include <ffi.h>
#include <http_service.h>
#include <platform_ffi.h>
#include <redact.h>
#include <scope_exit.h>
#include <text_helpers.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>
#include <user_model.h>

#include <QColor>
#include <QCryptographicHash>

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kLogTarget = "ab_model";
constexpr char kCurrentAbOption[] = "current-ab-name";
constexpr char kListenerKey[] = "AllPeersLoader";
constexpr std::int64_t kSyncTickMs = 500;
// A sync on the first tick and then on every sixth: every 3 s.
constexpr int kTicksPerSync = 6;
// The toast colour of a peer that came back by the sync.
constexpr QRgb kLightBlue = 0xFF03A9F4;

// Only the exact text "Y" turns an option on. A failed core call reads as off, as do an empty
// value and "N".
bool optionOn(UiInstance& instance, const std::string& key)
{
    auto value = callCore(instance, [&key](bridge::TarnwickImpl& core) { return core.mainGetLocalOption(key); });
    return value && value.value() == "Y";
}

// A free function that takes the text by value, because it is spawned and may finish after the
// model is gone. A failed save is only logged; the books in memory stay as they are.
Task<void> saveInCore(UiInstance& instance, std::string text)
{
    auto saved = co_await callCore(instance, [&text](bridge::TarnwickImpl& core) { return core.mainSaveAb(text); });
    if (!saved) {
        log::info(kLogTarget, "ab save:" + redactText(saved.error().message));
    }
}

// The event name is the one peersModel was constructed with. The answer is dropped, so a refresh
// that nobody handles has no further effect here.
Task<void> raiseTabRefresh(UiInstance& instance)
{
    const AbJson event{{"name", "load_address_book_peers"}};
    (void)co_await platformFFI(instance).tryHandle(event);
}

} // namespace

std::string toString(ForcePullAb force)
{
    return force == ForcePullAb::listAndCurrent ? "ForcePullAb.listAndCurrent" : "ForcePullAb.current";
}

bool filterAbTagByIntersection(UiInstance& instance)
{
    return optionOn(instance, "filter-ab-by-intersection");
}

bool shouldSortTags(UiInstance& instance)
{
    return optionOn(instance, "sync-ab-tags");
}

bool shouldSyncAb(UiInstance& instance)
{
    return optionOn(instance, "sync-ab-with-recent-sessions");
}

// One list request's outcome: the decoded answer or the failure, the status of the answer when
// one came, and whether it was a 404.
struct AbModel::ListAnswer
{
    qel_common::Result<AbJson, std::string> answer;
    std::optional<std::int64_t> status;
    bool notFound = false;
};

// m_self is a shared pointer to this that the model owns. Books and coroutines receive it as a
// weak pointer, which expires with the model. Since m_dummyAb is built from m_self, the class must
// declare m_self before it: members are initialised in the order of declaration, not in the order
// of this list.
AbModel::AbModel(UiInstance& instance, UserModel& user)
    : m_instance(instance)
    , m_user(user)
    , m_self(std::make_shared<AbModel*>(this))
    , m_dummyAb(std::make_shared<DummyAb>(instance, m_self))
    , peersModel(instance, "address book peer", "load_address_book_peers",
                 [this] { return std::optional<PeerList>(currentAbPeers().get()); })
{
    sortTags.set(shouldSortTags(instance));
    filterByIntersection.set(filterAbTagByIntersection(instance));
}

// The tick callback captures a bare this, so the timer must not outlive the model.
AbModel::~AbModel()
{
    m_syncTimer.cancel();
}

std::string AbModel::localOption(const std::string& key) const
{
    auto value = callCore(m_instance, [&key](bridge::TarnwickImpl& core) { return core.mainGetLocalOption(key); });
    return value ? value.value() : std::string();
}

// Names serve as the key of a book throughout the model, and the first match wins. A null answer
// means there is no such book, so callers have to test it.
std::shared_ptr<BaseAb> AbModel::bookNamed(const std::string& name) const
{
    for (const auto& book : addressbooks.get()) {
        if (book->name() == name) {
            return book;
        }
    }
    return nullptr;
}

// Gives the placeholder instead of null when the current name matches no book, so callers may use
// the result at once. Those that must not act on the placeholder compare with m_dummyAb.
std::shared_ptr<BaseAb> AbModel::currentBook() const
{
    auto book = bookNamed(currentName.get());
    return book ? book : m_dummyAb;
}

// An error of the list hides an error of the current book. The reference is to one of two live
// values, so ask again after a change instead of keeping it: once the list error is emptied, this
// answers with the book's.
Rx<std::string>& AbModel::abPullError()
{
    return listPullError.get().empty() ? current().pullError : listPullError;
}

std::vector<std::string> AbModel::addressBookNames() const
{
    std::vector<std::string> names;
    for (const auto& book : addressbooks.get()) {
        names.push_back(book->name());
    }
    return names;
}

// Only the two built-in names are translated. A shared book keeps the name it was given, even
// where that happens to be a translatable word.
std::string AbModel::translatedName(UiInstance& instance, const std::string& name)
{
    if (name == kPersonalAddressBookName || name == kLegacyAddressBookName) {
        return translate(instance, name);
    }
    return name;
}

std::string AbModel::getPeerNote(const std::string& id) const
{
    auto peer = find(id);
    return peer ? peer->note : std::string();
}

std::vector<std::string> AbModel::getPeerTags(const std::string& id) const
{
    auto peer = find(id);
    return peer ? peer->tags : std::vector<std::string>();
}

std::vector<std::string> AbModel::idExistIn(const std::string& id) const
{
    std::vector<std::string> names;
    for (const auto& book : addressbooks.get()) {
        if (book->findPeer(id)) {
            names.push_back(book->name());
        }
    }
    return names;
}

// An id that is in two books appears twice, as nothing is merged here. The peers go through
// Peer::copy, so the list does not hand out the books' own pointers.
PeerList AbModel::allPeers() const
{
    PeerList all;
    for (const auto& book : addressbooks.get()) {
        for (const auto& peer : book->peers.get()) {
            all.push_back(Peer::copy(*peer));
        }
    }
    return all;
}

std::vector<std::string> AbModel::addressBooksCanWrite() const
{
    std::vector<std::string> names;
    for (const auto& book : addressbooks.get()) {
        if (book->canWrite()) {
            names.push_back(book->name());
        }
    }
    return names;
}

// Answers only for a shared book whose info object holds a non-empty text under "password". A
// personal book, a missing profile, a value of another type and an empty text all give nullopt, so
// a caller never sees an empty password.
std::optional<std::string> AbModel::getdefaultSharedPassword() const
{
    const BaseAb& book = current();
    const AbProfile* profile = book.sharedProfile();
    if (book.isPersonal() || !profile || !profile->info.is_object()) {
        return std::nullopt;
    }
    auto password = profile->info.find("password");
    if (password == profile->info.end() || !password->is_string() || password->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return password->get<std::string>();
}

// A stored colour wins. Otherwise the colour is computed from the tag's text together with the
// colours in use, and it is not stored, so a change to the stored colours can change the result
// for a tag that has none.
std::uint32_t AbModel::getCurrentAbTagColor(const std::string& tag) const
{
    if (tag == kUntaggedTag) {
        return kUntaggedTagColor;
    }
    const TagColors& colors = current().tagColors.get();
    if (const std::uint32_t* stored = colorOf(colors, tag)) {
        return *stored;
    }
    return str2color2(QString::fromStdString(tag), colorValues(colors)).rgba();
}

// The limit applies only to a book with a profile and only from 1 upwards. With a limit of 100, a
// book of 99 peers is not full and one of 100 is; a limit of 0 means none. A full book also raises
// a toast, so this is not a silent query.
bool AbModel::isCurrentAbFull() const
{
    const BaseAb& book = current();
    const bool full = book.sharedProfile() && maxPeerOneAb >= 1 && std::int64_t(book.peers.size()) >= maxPeerOneAb;
    if (full) {
        showToast(m_instance, translate(m_instance, "exceed_max_devices"), kToastAlignment, QColor(Qt::red));
    }
    return full;
}

Task<void> AbModel::pullAb(std::optional<ForcePullAb> force)
{
    auto disabled = callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.isDisableAb(); });
    // Without force, this does nothing once a pull has run to its end. With force it still gives
    // way to a pull in progress, to a user who is not signed in and to a network error.
    if ((disabled && disabled.value()) || m_user.userName.get().empty() || !m_user.networkError.get().empty() ||
        pulling || (!force && initialized)) {
        co_return;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    // Set before the first wait, so a second call made meanwhile returns at the check above. After
    // the wait the flags may be written only if the model still exists.
    pulling = true;
    listPullError.set({});
    current().pullError.set({});
    co_await _pullAb(force, false);
    if (life.expired()) {
        co_return;
    }
    _refreshTab();
    pulling = false;
    // Set even when the pull failed, since the failure is recorded in the error values. After
    // that, a call needs a force value to try again.
    initialized = true;
}

Task<AbModel::ListAnswer> AbModel::listRequest(std::string path)
{
    // Taken before the first wait, so later lines use the instance without going through this. The
    // path is taken by value for the same reason: it must last as long as the coroutine.
    UiInstance& instance = m_instance;
    const std::string server = co_await apiServerAddress(instance);
    HttpHeaders headers = signedInHeaders(instance);
    _setEmptyBody(headers);
    auto response = co_await http::post(instance, server + path, std::move(headers));
    if (!response) {
        co_return ListAnswer{response.error().text, std::nullopt};
    }
    const std::int64_t status = response->statusCode;
    // The 404 is checked before decoding, because the body of such an answer need not be JSON and
    // callers treat the case apart. After that a reported error comes before the status: a 500
    // with {"error":"x"} gives "x", and only without that field does it give "HTTP 500".
    if (status == 404) {
        co_return ListAnswer{std::string("HTTP 404"), status, true};
    }
    auto answer = _jsonDecodeRespMap(decode_http_response(response->body).toStdString(), status);
    if (!answer) {
        co_return ListAnswer{answer.error(), status};
    }
    if (answer->contains("error")) {
        co_return ListAnswer{answerError(*answer), status};
    }
    if (status != 200) {
        co_return ListAnswer{"HTTP " + std::to_string(status), status};
    }
    co_return ListAnswer{std::move(answer), status};
}

// The quiet flag hides only the text. A 401 on a list request resets the user either way, unlike a
// book's own pull, where the quiet flag also prevents the sign-out. A request that got no answer
// has no status and so never leads to a reset.
Task<void> AbModel::_setListPullError(std::string error, bool quiet, std::optional<std::int64_t> status)
{
    if (!quiet) {
        listPullError.set(translate(m_instance, "pull_ab_failed_tip") + ": " + translate(m_instance, error));
    }
    if (status == 401) {
        co_await m_user.reset(true);
    }
}

// True means the pull may go on, not that a guid was found. A 404 and an answer without a guid
// both return true and leave personalAbGuid empty, which _pullAb then reads as legacy mode. False
// stops the pull after the error has been recorded.
Task<bool> AbModel::_getPersonalAbGuid(bool quiet)
{
    const std::weak_ptr<AbModel*> life = m_self;
    auto result = co_await listRequest("/api/ab/personal");
    if (life.expired()) {
        co_return false;
    }
    if (result.notFound) {
        log::info(kLogTarget, "HTTP 404, current api server is legacy mode");
        co_return true;
    }
    std::string error;
    if (!result.answer) {
        error = result.answer.error();
    } else if (auto guid = result.answer->find("guid"); guid != result.answer->end() && !guid->is_null()) {
        if (guid->is_string()) {
            personalAbGuid = guid->get<std::string>();
        } else {
            error = "\"guid\" is not a text";
        }
    }
    if (error.empty()) {
        co_return true;
    }
    log::info(kLogTarget, "get personal ab err: " + redactText(error));
    co_await _setListPullError(std::move(error), quiet, result.status);
    co_return false;
}

Task<bool> AbModel::_getAbSettings(bool quiet)
{
    const std::weak_ptr<AbModel*> life = m_self;
    auto result = co_await listRequest("/api/ab/settings");
    if (life.expired()) {
        co_return false;
    }
    if (result.notFound) {
        log::info(kLogTarget, "HTTP 404, api server doesn't support shared address book");
        co_return false;
    }
    std::string error;
    if (!result.answer) {
        error = result.answer.error();
    } else if (auto max = result.answer->find("max_peer_one_ab"); max == result.answer->end() || max->is_null()) {
        // A missing or null limit is stored as 0, which isCurrentAbFull takes as no limit. A value
        // of another type leaves the old limit in place and is reported as an error.
        maxPeerOneAb = 0;
    } else if (max->is_number_integer()) {
        maxPeerOneAb = max->get<std::int64_t>();
    } else {
        error = "\"max_peer_one_ab\" is not an integer";
    }
    if (error.empty()) {
        co_return true;
    }
    log::info(kLogTarget, "get ab settings err: " + redactText(error));
    co_await _setListPullError(std::move(error), quiet, result.status);
    co_return false;
}

// Pages are merged into the caller's vector as they arrive. On a failure the pages read so far
// stay there and _pullAb still applies them, so a break on page three keeps the books of pages one
// and two. The vector lives in the frame of the caller, which waits for this to finish.
Task<bool> AbModel::_getSharedAbProfiles(std::vector<AbProfile>& profiles, bool quiet)
{
    const std::weak_ptr<AbModel*> life = m_self;
    AbPaging paging;
    std::string error;
    std::optional<std::int64_t> status;
    do {
        const std::string path = "/api/ab/shared/profiles?current=" + std::to_string(paging.page()) +
                                 "&pageSize=" + std::to_string(kAbPageSize);
        auto result = co_await listRequest(path);
        if (life.expired()) {
            co_return false;
        }
        status = result.status;
        if (result.notFound) {
            log::info(kLogTarget, "HTTP 404, api server doesn't support shared address book");
            co_return false;
        }
        if (!result.answer) {
            error = result.answer.error();
            break;
        }
        auto entries = paging.read(*result.answer);
        if (!entries) {
            error = entries.error();
            break;
        }
        // An answer may be valid yet carry no entries to merge. That is no error; paging.next()
        // alone then decides whether another page is asked for. A failed merge ends the loop
        // through the error text.
        if (*entries) {
            error = mergeProfiles(**entries, profiles).value_or(std::string());
        }
    } while (error.empty() && paging.next());
    if (error.empty()) {
        co_return true;
    }
    log::info(kLogTarget, "_getSharedAbProfiles err: " + redactText(error));
    co_await _setListPullError(std::move(error), quiet, status);
    co_return false;
}

// Books are matched by name. One that is still listed keeps its object, and with it the peers and
// tags already read or taken from the cache, and only its profile is replaced. Books no longer
// listed are dropped first, and new ones are added at the end.
void AbModel::applyProfiles(const std::vector<AbProfile>& profiles)
{
    auto books = addressbooks.get();
    std::erase_if(books, [&](const std::shared_ptr<BaseAb>& book) {
        return std::none_of(profiles.begin(), profiles.end(),
                            [&](const AbProfile& p) { return p.name == book->name(); });
    });
    setBooks(books);
    for (const auto& profile : profiles) {
        auto existing =
            std::find_if(books.begin(), books.end(), [&](const auto& b) { return b->name() == profile.name; });
        if (existing != books.end()) {
            if (auto* ab = dynamic_cast<Ab*>(existing->get())) {
                ab->setSharedProfile(profile);
            }
            continue;
        }
        // The guid decides whether a new book is personal, not its name. The match is with the
        // guid read earlier in the same pull.
        books.push_back(std::make_shared<Ab>(m_instance, m_self, profile, profile.guid == personalAbGuid));
        setBooks(books);
    }
}

Task<void> AbModel::_pullAb(std::optional<ForcePullAb> force, bool quiet)
{
    // Nothing to do when the list and the current book are both read and no force is given.
    // Otherwise the full path below runs for a missing list or for listAndCurrent, and the short
    // path at the end pulls just the current book.
    if (!force && listInitialized && current().initialized) {
        co_return;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    log::info(kLogTarget, "pullAb, force: " + (force ? toString(*force) : std::string("null")) +
                              ", quiet: " + (quiet ? "true" : "false"));
    if (!listInitialized || force == ForcePullAb::listAndCurrent) {
        // Emptied first, so that a server that names no guid leads to legacy mode instead of
        // reusing the guid of an earlier pull.
        personalAbGuid.reset();
        if (!co_await _getPersonalAbGuid(quiet) || life.expired()) {
            co_return;
        }
        legacyMode.set(!personalAbGuid);
        // The settings are asked for only while the limit is 0. A known limit is kept, while a
        // server without one is asked again at each list pull. A failure here does not stop the
        // pull.
        if (!legacyMode.get() && maxPeerOneAb == 0) {
            (void)co_await _getAbSettings(quiet);
            if (life.expired()) {
                co_return;
            }
        }
        if (legacyMode.get()) {
            auto books = addressbooks.get();
            std::erase_if(books, [](const auto& book) { return book->name() != kLegacyAddressBookName; });
            setBooks(books);
            if (!bookNamed(kLegacyAddressBookName)) {
                books.push_back(std::make_shared<LegacyAb>(m_instance, m_self));
                setBooks(books);
            }
        } else {
            log::info(kLogTarget, "pull ab list");
            // The personal book comes first and is built from the guid alone, so it is in the list
            // even when the request for shared profiles fails.
            std::vector<AbProfile> profiles{
                AbProfile{*personalAbGuid, kPersonalAddressBookName, m_user.userName.get(), {}, ShareRule::read}};
            (void)co_await _getSharedAbProfiles(profiles, quiet);
            if (life.expired()) {
                co_return;
            }
            applyProfiles(profiles);
        }
        // Only the first list restores the book that was current last time; a later pull leaves
        // the user's choice alone.
        if (!listInitialized) {
            listInitialized = true;
            trySetCurrentToLast();
        }
        // Reached when the current name matches no book, for instance after a shared book has
        // vanished from the profiles, or on a first start with no stored name.
        if (!bookNamed(currentName.get())) {
            m_instance.spawn(setCurrentName(legacyMode.get() ? kLegacyAddressBookName : kPersonalAddressBookName),
                             "set the current address book");
        }
        // The local shared pointer keeps the book alive during the wait, since the list may be
        // replaced meanwhile.
        auto book = currentBook();
        co_await book->pullAb(quiet);
        if (life.expired()) {
            co_return;
        }
        // The personal book is read as well when another one is current, because the cache holds
        // both and a save would otherwise write the personal one without its peers.
        if (!current().isPersonal()) {
            auto personal = bookNamed(kPersonalAddressBookName);
            if (personal && !personal->initialized) {
                co_await personal->pullAb(quiet);
                if (life.expired()) {
                    co_return;
                }
            }
        }
    } else {
        auto book = currentBook();
        if (!book->initialized || force == ForcePullAb::current) {
            co_await book->pullAb(quiet);
            if (life.expired()) {
                co_return;
            }
        }
    }
    // Listeners are told even when a book failed to load, because the list may have changed. The
    // cache is written only when the current book was read completely, so a failed pull does not
    // replace a good cache with a partial one.
    _callbackPeerUpdate();
    if (listInitialized && current().initialized) {
        _saveCache();
    }
}

// Leaves listInitialized alone. Both callers set it to false themselves, which makes the next pull
// fetch the list again.
void AbModel::clearBooks()
{
    setBooks({});
    currentName.set({});
    listPullError.set({});
    initialized = false;
}

Task<void> AbModel::reset()
{
    const std::weak_ptr<AbModel*> life = m_self;
    log::info(kLogTarget, "reset ab model");
    // The books in memory go at once, and the stored cache follows through the core.
    // listInitialized is cleared only after that wait, and only if the model is still there.
    clearBooks();
    (void)co_await callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.mainClearAb(); });
    if (life.expired()) {
        co_return;
    }
    listInitialized = false;
}

// The requested book is tried first, then the personal one, then the legacy one; with none of them
// the name becomes empty and the placeholder takes over. A book not read yet is pulled before the
// tab is refreshed, so the tab does not show it empty first.
Task<void> AbModel::setCurrentName(std::string name)
{
    const std::weak_ptr<AbModel*> life = m_self;
    const std::string old = currentName.get();
    if (bookNamed(name)) {
        currentName.set(name);
    } else if (bookNamed(kPersonalAddressBookName)) {
        currentName.set(kPersonalAddressBookName);
    } else if (bookNamed(kLegacyAddressBookName)) {
        currentName.set(kLegacyAddressBookName);
    } else {
        currentName.set({});
    }
    auto book = currentBook();
    if (!book->initialized) {
        co_await book->pullAb(false);
        if (life.expired()) {
            co_return;
        }
    }
    _refreshTab();
    if (name != old) {
        // The book now current may lack peers from older sessions, so the next sync loads all
        // recent peers and not just the newly stored ones.
        syncAllFromRecent = true;
        _saveCache();
    }
}

// A stored name whose book no longer exists changes nothing, so the list must be filled before
// this is called.
void AbModel::trySetCurrentToLast()
{
    auto last =
        callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.getLocalUiOption(kCurrentAbOption); });
    if (last && bookNamed(last.value())) {
        currentName.set(last.value());
    }
}

void AbModel::_refreshTab()
{
    m_instance.spawn(raiseTabRefresh(m_instance), "refresh the address-book tab");
}

void AbModel::_callbackPeerUpdate()
{
    // A copy: a callback may change the listeners.
    const auto listeners = peerUpdateListeners;
    for (const auto& [key, callback] : listeners) {
        callback();
    }
}

// There is one listener at most under this key: adding a second replaces the first, so repeated
// calls do not lead to repeated callbacks.
void AbModel::addPeerUpdateListener(std::function<void()> callback)
{
    removePeerUpdateListener();
    peerUpdateListeners.emplace_back(kListenerKey, std::move(callback));
}

void AbModel::removePeerUpdateListener()
{
    std::erase_if(peerUpdateListeners, [](const auto& entry) { return entry.first == kListenerKey; });
}

void AbModel::clearPullErrors()
{
    listPullError.set({});
    current().pullError.set({});
}

// No name stands for the current book. The legacy book is left out, and an unknown name finds no
// book, so both end without a request. The pull is quiet, so a failed re-read after an edit raises
// no error of its own.
Task<void> AbModel::pullNonLegacyAfterChange(std::optional<std::string> name)
{
    std::shared_ptr<BaseAb> book;
    if (!name) {
        if (currentName.get() != kLegacyAddressBookName) {
            book = currentBook();
        }
    } else if (*name != kLegacyAddressBookName) {
        book = bookNamed(*name);
    }
    if (book) {
        co_await book->pullAb(true);
    }
}

// Common path of the edits: change, re-read, notify, follow-up, save. The order matters, as the
// notification and the cache should show what the server answered. The steps after the edit also
// run when it failed, because part of it may have reached the server. The follow-up runs only
// while the model exists, so it may capture this. The edit is a parameter of the coroutine and so
// lives until the end.
Task<bool> AbModel::editCurrent(std::function<Task<bool>(BaseAb&)> edit, bool notifyPeers, bool save,
                                std::function<void()> then)
{
    const std::weak_ptr<AbModel*> life = m_self;
    auto book = currentBook();
    const bool done = co_await edit(*book);
    if (life.expired()) {
        co_return done;
    }
    co_await pullNonLegacyAfterChange();
    if (life.expired()) {
        co_return done;
    }
    if (notifyPeers) {
        Q_EMIT currentAbPeers().changed();
    }
    if (then) {
        then();
    }
    if (save) {
        _saveCache();
    }
    co_return done;
}

Task<bool> AbModel::changeTagForPeers(std::vector<std::string> ids, std::vector<std::string> tags)
{
    return editCurrent([ids, tags](BaseAb& book) { return book.changeTagForPeers(ids, tags); }, true, true);
}

Task<bool> AbModel::addTags(std::vector<std::string> tags)
{
    // The untagged entry is a built-in one with a fixed colour, so it is never created as a real
    // tag.
    std::erase(tags, std::string(kUntaggedTag));
    return editCurrent([tags](BaseAb& book) { return book.addTags(tags, {}); }, false, true);
}

Task<bool> AbModel::renameTag(std::string oldName, std::string newName)
{
    return editCurrent([oldName, newName](BaseAb& book) { return book.renameTag(oldName, newName); }, false, true,
                       [this, oldName, newName] {
                           auto selected = selectedTags().get();
                           std::replace(selected.begin(), selected.end(), oldName, newName);
                           selectedTags().set(std::move(selected));
                       });
}

Task<bool> AbModel::setTagColor(std::string tag, std::uint32_t color)
{
    return editCurrent([tag, color](BaseAb& book) { return book.setTagColor(tag, color); }, false, true);
}

Task<bool> AbModel::deleteTag(std::string tag)
{
    return editCurrent([tag](BaseAb& book) { return book.deleteTag(tag); }, false, true);
}

Task<bool> AbModel::changeAlias(std::string id, std::string alias)
{
    return editCurrent([id, alias](BaseAb& book) { return book.changeAlias(id, alias); }, true, true);
}

Task<bool> AbModel::changeNote(std::string id, std::string note)
{
    return editCurrent([id, note](BaseAb& book) { return book.changeNote(id, note); }, true, false);
}

Task<bool> AbModel::deletePeers(std::vector<std::string> ids)
{
    const std::weak_ptr<AbModel*> life = m_self;
    auto edit = editCurrent([ids](BaseAb& book) { return book.deletePeers(ids); }, true, true,
                            [this] {
                                _refreshTab();
                                _callbackPeerUpdate();
                            });
    const bool done = co_await std::move(edit);
    // The life check must come first, since the two after it read the model. Only a legacy
    // personal book gets the check for returning peers.
    if (!life.expired() && legacyMode.get() && current().isPersonal()) {
        m_instance.spawn(checkReAdded(std::move(ids)), "check for re-added peers");
    }
    co_return done;
}

// Waits two seconds and then asks the core for each deleted id. The first one that still exists
// raises the toast, requests a full sync and ends the loop, so deleting ten peers shows one
// message at most. With syncing switched off nothing is checked, as no peer would return that way.
Task<void> AbModel::checkReAdded(std::vector<std::string> ids)
{
    const std::weak_ptr<AbModel*> life = m_self;
    UiInstance& instance = m_instance;
    co_await instance.delay(2000);
    if (life.expired() || !shouldSyncAb(instance)) {
        co_return;
    }
    for (const auto& id : ids) {
        auto exists =
            co_await callCore(instance, [&id](bridge::TarnwickImpl& core) { return core.mainPeerExists(id); });
        if (life.expired()) {
            co_return;
        }
        if (exists && exists.value()) {
            showToast(instance, translate(instance, "synced_peer_readded_tip"), kToastAlignment,
                      QColor::fromRgba(kLightBlue));
            syncAllFromRecent = true;
            co_return;
        }
    }
}

void AbModel::startSyncTimer()
{
    FFI* root = globalFFI(m_instance);
    // Runs only in the main window and only for the model that belongs to the instance's root
    // object. The check for an active timer makes a second call harmless.
    if (m_instance.desktopType != DesktopType::main || !root || &root->abModel != this || m_syncTimer.active()) {
        return;
    }
    m_syncTimer = m_instance.scheduler().periodic(kSyncTickMs, [this] { onSyncTick(); });
}

void AbModel::onSyncTick()
{
    // The counter advances on ticks that sync nothing too. The test uses the value before the
    // increment, so 0, 6 and 12 pass. setShouldAsync puts it back to 0, which makes the very next
    // tick eligible.
    const int old = timerCounter++;
    if (old % kTicksPerSync != 0 || m_user.userName.get().empty() || !listInitialized) {
        return;
    }
    auto book = currentBook();
    if (book == m_dummyAb || !book->initialized || !book->canWrite()) {
        return;
    }
    m_instance.spawn(_syncFromRecent(), "sync the address book from recent sessions");
}

// The flag is set before the first wait, so a sync that takes longer than three seconds is not
// overlapped by the next one. The guard clears it on every way out, but only while the model
// exists, as the flag is one of its members.
Task<void> AbModel::_syncFromRecent()
{
    if (syncFromRecentLock) {
        co_return;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    syncFromRecentLock = true;
    const ScopeExit unlock([this, life] {
        if (!life.expired()) {
            syncFromRecentLock = false;
        }
    });
    co_await _syncFromRecentWithoutLock();
}

Task<void> AbModel::_syncFromRecentWithoutLock()
{
    if (!shouldSyncAb(m_instance)) {
        co_return;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    PeerList recent = co_await getRecentPeers();
    if (life.expired() || recent.empty()) {
        co_return;
    }
    log::info(kLogTarget, "sync from recent, len: " + std::to_string(recent.size()));
    // The tick made the same checks, but the current book may have changed while the recent peers
    // were loading, so they are repeated on the book that is about to be written.
    auto book = currentBook();
    if (book == m_dummyAb || !book->canWrite() || !book->initialized) {
        co_return;
    }
    co_await book->syncFromRecent(std::move(recent));
}

// Asks either for all recent peers or only for the newly stored ids. Each failure is logged and
// gives an empty list, which the caller takes as nothing to sync.
Task<PeerList> AbModel::getRecentPeers()
{
    const std::weak_ptr<AbModel*> life = m_self;
    UiInstance& instance = m_instance;
    auto failed = [](const std::string& error) {
        log::info(kLogTarget, "getRecentPeers: " + redactText(error));
        return PeerList();
    };
    std::string filter = "[]";
    if (syncAllFromRecent) {
        // Cleared before the load starts, so a full sync requested during the wait is kept for the
        // next round instead of being wiped at the end.
        syncAllFromRecent = false;
    } else {
        auto stored =
            co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetNewStoredPeers(); });
        if (life.expired()) {
            co_return PeerList();
        }
        if (!stored) {
            co_return failed(stored.error().message);
        }
        if (stored.value().empty()) {
            co_return PeerList();
        }
        const AbJson ids = AbJson::parse(stored.value(), nullptr, false);
        if (!ids.is_array()) {
            co_return failed("the new stored peers are not a JSON list");
        }
        if (std::any_of(ids.begin(), ids.end(), [](const AbJson& id) { return !id.is_string(); })) {
            co_return failed("a new stored peer id is not a text");
        }
        // An empty list must stop here: passed on, it would become the filter "[]", which is the
        // one a full load sends.
        if (ids.empty()) {
            co_return PeerList();
        }
        filter = ids.dump(-1, ' ', false, AbJson::error_handler_t::replace);
    }
    auto text = co_await callCore(
        instance, [&filter](bridge::TarnwickImpl& core) { return core.mainLoadRecentPeersForAb(filter); });
    if (life.expired()) {
        co_return PeerList();
    }
    if (!text) {
        co_return failed(text.error().message);
    }
    if (text.value().empty()) {
        co_return PeerList();
    }
    const AbJson list = AbJson::parse(text.value(), nullptr, false);
    if (!list.is_array()) {
        co_return failed("the recent peers are not a JSON list");
    }
    PeerList peers;
    for (const auto& item : list) {
        // Entries that are not objects are skipped, but an object that cannot be read as a peer
        // discards the whole answer, so no partial list is synced.
        if (!item.is_object()) {
            continue;
        }
        auto peer = Peer::fromJson(item);
        if (!peer) {
            co_return failed(peer.error());
        }
        peers.push_back(std::make_shared<Peer>(std::move(peer).value()));
    }
    co_return peers;
}

Task<void> AbModel::setShouldAsync(bool flag)
{
    const std::weak_ptr<AbModel*> life = m_self;
    UiInstance& instance = m_instance;
    // Switching off writes an explicit "N" for a custom client and an empty value otherwise. Both
    // read as off in optionOn.
    const std::string value = flag ? "Y" : (isCustomClient(instance) ? "N" : "");
    (void)co_await callCore(instance, [&value](bridge::TarnwickImpl& core) {
        return core.mainSetLocalOption("sync-ab-with-recent-sessions", value);
    });
    if (life.expired()) {
        co_return;
    }
    // Together these make the change take effect on the next tick, with all recent peers, instead
    // of after the rest of the three seconds.
    syncAllFromRecent = true;
    timerCounter = 0;
}

Task<bool> AbModel::changeSharedPassword(std::string abName, std::string id, std::string password)
{
    auto book = bookNamed(abName);
    if (!book) {
        co_return false;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    const bool done = co_await book->changeSharedPassword(std::move(id), std::move(password));
    // The book is read again whether or not the change succeeded, so its peers follow the server.
    // The local shared pointer keeps it alive even if it leaves the list meanwhile.
    if (!life.expired()) {
        co_await book->pullAb(true);
    }
    co_return done;
}

// The personal book is preferred, and the legacy one is used only when there is none. Only the
// personal book is pulled again afterwards. Without either book the answer is false.
Task<bool> AbModel::changePersonalHashPassword(std::string id, std::string hash)
{
    const std::weak_ptr<AbModel*> life = m_self;
    bool done = false;
    if (auto personal = bookNamed(kPersonalAddressBookName)) {
        done = co_await personal->changePersonalHashPassword(std::move(id), std::move(hash));
        if (life.expired()) {
            co_return done;
        }
        co_await personal->pullAb(true);
    } else if (auto legacy = bookNamed(kLegacyAddressBookName)) {
        done = co_await legacy->changePersonalHashPassword(std::move(id), std::move(hash));
    }
    if (!life.expired()) {
        _saveCache();
    }
    co_return done;
}

// Returns nullopt on success and otherwise a text to show. The check for a duplicate looks at the
// current book only, so the same id may be in others. Password and note are added only when given,
// so an empty one is absent from the entry instead of being sent as an empty text.
Task<std::optional<std::string>> AbModel::addIdToCurrent(std::string id, std::string alias, std::string password,
                                                         std::vector<std::string> tags, std::string note)
{
    if (idContainByCurrent(id)) {
        co_return id + " already exists in address book " + currentName.get();
    }
    const std::weak_ptr<AbModel*> life = m_self;
    AbJson peer{{"id", id}, {"alias", alias}, {"tags", tags}};
    if (!password.empty()) {
        peer["password"] = password;
    }
    if (!note.empty()) {
        peer["note"] = note;
    }
    std::vector<AbJson> peers{std::move(peer)};
    auto answer = co_await addPeersTo(std::move(peers), currentName.get());
    if (!life.expired()) {
        syncAllFromRecent = true;
    }
    co_return answer;
}

Task<std::optional<std::string>> AbModel::addPeersTo(std::vector<AbJson> peers, std::string name)
{
    auto book = bookNamed(name);
    if (!book) {
        co_return "no such addressbook: " + name;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    for (auto& peer : peers) {
        book->removeNonExistentTags(peer);
    }
    auto answer = co_await book->addPeers(std::move(peers));
    if (life.expired()) {
        co_return answer;
    }
    // Done after an error as well: adding stops at the first failure, so with three peers the
    // first may already be on the server when the second is refused.
    co_await pullNonLegacyAfterChange(name);
    if (life.expired()) {
        co_return answer;
    }
    // Compared after the waits, because the user may have switched books since the call began.
    if (name == currentName.get()) {
        _refreshTab();
    }
    syncAllFromRecent = true;
    _saveCache();
    co_return answer;
}

// Gives the SHA-256 as 64 hexadecimal digits. The cache stores this and not the token, which is
// enough to tell whether it was written under the same sign-in.
std::string AbModel::tokenDigest(const std::string& token)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

// Writes the personal or legacy book and the current one; other shared books are left out and must
// be pulled again after a start. With books Personal, Team and Lab and Team current, the text
// holds Personal and Team. The colours are stored as JSON text inside the JSON, which
// _deserializeCache parses a second time.
std::string AbModel::_serializeCache() const
{
    AbJson entries = AbJson::array();
    for (const auto& book : addressbooks.get()) {
        const std::string name = book->name();
        if (!book->isPersonal() && name != currentName.get()) {
            continue;
        }
        AbJson peers = AbJson::array();
        for (const auto& peer : book->peers.get()) {
            peers.push_back(peer->toCustomJson(book->isPersonal()));
        }
        AbJson colors = AbJson::object();
        for (const auto& [tag, color] : book->tagColors.get()) {
            colors[tag] = color;
        }
        const AbProfile* profile = book->sharedProfile();
        entries.push_back(AbJson{{"guid", profile ? profile->guid : std::string()},
                                 {"name", name},
                                 {"tags", book->tags.get()},
                                 {"peers", std::move(peers)},
                                 {"tag_colors", colors.dump()}});
    }
    const AbJson cache{{"access_token_sha256", tokenDigest(localOption("access_token"))}, {"ab_entries", entries}};
    // The replace handler puts a substitute character where a text is not valid UTF-8; the default
    // handler would throw.
    return cache.dump(-1, ' ', false, AbJson::error_handler_t::replace);
}

void AbModel::_saveCache()
{
    // The text is built here, before the task is spawned, so it holds the books as they are at the
    // call, and later edits cannot mix into it.
    m_instance.spawn(saveInCore(m_instance, _serializeCache()), "save the address-book cache");
}

// Returns nullopt on success and a fault text otherwise. All books are built in a local list
// first, so a fault in the last entry leaves the model as it was. Entries that are not objects or
// lack a name or guid are skipped, while a value of the wrong type rejects the cache. A cache
// without entries is accepted and leaves no books.
std::optional<std::string> AbModel::_deserializeCache(const AbJson& cache)
{
    std::vector<std::shared_ptr<BaseAb>> books;
    auto entries = cache.find("ab_entries");
    const bool hasEntries = entries != cache.end() && entries->is_array();
    static const AbJson kNoEntries = AbJson::array();
    for (const auto& entry : hasEntries ? *entries : kNoEntries) {
        if (!entry.is_object()) {
            continue;
        }
        auto name = entry.find("name");
        auto guid = entry.find("guid");
        std::shared_ptr<BaseAb> book;
        // The legacy book is recognised by its name alone, so it needs no guid.
        if (name != entry.end() && *name == kLegacyAddressBookName) {
            book = std::make_shared<LegacyAb>(m_instance, m_self);
        } else if (name == entry.end() || guid == entry.end()) {
            continue;
        } else if (!name->is_string() || !guid->is_string()) {
            return std::string("a book's name or guid is not a text");
        } else {
            const std::string bookName = name->get<std::string>();
            // The cache holds no owner or rule, so the profile starts with read. The next list
            // pull puts the real profile in through applyProfiles.
            book = std::make_shared<Ab>(m_instance, m_self,
                                        AbProfile{guid->get<std::string>(), bookName, {}, {}, ShareRule::read},
                                        bookName == kPersonalAddressBookName);
        }
        if (auto tags = entry.find("tags"); tags != entry.end() && tags->is_array()) {
            std::vector<std::string> names;
            for (const auto& tag : *tags) {
                if (!tag.is_string()) {
                    return std::string("a tag is not a text");
                }
                names.push_back(tag.get<std::string>());
            }
            book->tags.set(std::move(names));
        }
        if (auto peers = entry.find("peers"); peers != entry.end() && peers->is_array()) {
            PeerList list;
            for (const auto& item : *peers) {
                auto peer = item.is_object()
                                ? Peer::fromJson(item)
                                : qel_common::Result<Peer, std::string>(std::string("a peer is not an object"));
                if (!peer) {
                    return peer.error();
                }
                list.push_back(std::make_shared<Peer>(std::move(*peer)));
            }
            book->peers.set(std::move(list));
        }
        if (auto text = entry.find("tag_colors"); text != entry.end() && text->is_string()) {
            const AbJson colors = AbJson::parse(text->get<std::string>(), nullptr, false);
            if (!colors.is_object()) {
                return std::string("\"tag_colors\" is not a JSON object");
            }
            TagColors map;
            for (const auto& [tag, value] : colors.items()) {
                auto color = colorFromJson(value);
                if (!color) {
                    return std::string("a tag colour is not an integer");
                }
                map.emplace_back(tag, *color);
            }
            book->tagColors.set(std::move(map));
        }
        // A later entry replaces an earlier one of the same name and takes its place at the end:
        // Team, Lab, Team becomes Lab, Team. This keeps names unique, as bookNamed expects.
        std::erase_if(books, [&](const auto& b) { return b->name() == book->name(); });
        books.push_back(std::move(book));
    }
    // Only the in-memory part of reset: the stored cache is what is being read, and a start
    // without network must find it again.
    clearBooks();
    // Cached books do not count as a read list, so the next pull still fetches it. The current
    // name is empty at this point, and the caller has to choose it again.
    listInitialized = false;
    setBooks(std::move(books));
    if (hasEntries && !entries->empty()) {
        _callbackPeerUpdate();
    }
    return std::nullopt;
}

Task<void> AbModel::loadCache()
{
    if (cacheLoaded || current().abLoading.get()) {
        co_return;
    }
    // Set before the wait, so two calls close together cannot both load. The cache is tried once
    // in the model's life, whatever the outcome.
    cacheLoaded = true;
    const std::string token = localOption("access_token");
    if (token.empty()) {
        co_return;
    }
    const std::weak_ptr<AbModel*> life = m_self;
    auto text = co_await callCore(m_instance, [](bridge::TarnwickImpl& core) { return core.mainLoadAb(); });
    // A pull started meanwhile wins.
    if (life.expired() || current().abLoading.get() || pulling) {
        co_return;
    }
    if (!text) {
        log::info(kLogTarget, "load ab cache: " + redactText(text.error().message));
        co_return;
    }
    const AbJson cache = AbJson::parse(text.value(), nullptr, false);
    if (!cache.is_object()) {
        log::info(kLogTarget, std::string("load ab cache: ") + (cache.is_discarded() ? "not JSON" : "not an object"));
        co_return;
    }
    auto digest = cache.find("access_token_sha256");
    // A cache written under another token is ignored without a log line. A digest that is not a
    // text compares as unequal and ends here too.
    if (digest == cache.end() || *digest != tokenDigest(token)) {
        co_return;
    }
    if (auto fault = _deserializeCache(cache)) {
        log::info(kLogTarget, "load ab cache: " + *fault);
        co_return;
    }
    // The mode follows from the books found, since no server has been asked yet. The last name is
    // restored after that, because the list must be in place for it to match.
    legacyMode.set(bookNamed(kLegacyAddressBookName) != nullptr);
    trySetCurrentToLast();
}

} // namespace ui
