/*
 * Holds the clients reported by the core with a tab for each, and mirrors the core's connection
 * status, password settings and ID for the views. A periodic tick runs statusCheck, which in the
 * connection-manager window goes through checkClients and then hands over to updatePasswordModel.
 * Events change the list one client at a time, while updateClientState rebuilds it from the core's
 * own list. Clients and tabs are matched by index, so both must change together. Coroutines
 * suspend at core calls, so members may have changed when they resume.
 */
#include "server_model.h"

#include "chat_model.h"
#include "cm_shell.h"
#include "ffi.h"
#include "fire_core.h"

#include <dialog_manager.h>
#include <input_formatters.h>
#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>
#include <when_all.h>

#include <stdexcept>

namespace ui {

namespace {

constexpr const char* kLogTarget = "server_model";

using Json = nlohmann::ordered_json;

Client clientOfEvent(const Json& evt)
{
    // The event carries the client as JSON text inside JSON, so it is parsed again. A missing key
    // or malformed text throws, and the event handlers catch that around their whole body.
    return Client::fromJson(Json::parse(evt.at("client").get<std::string>()));
}

// The text form of a JSON value: a text as it is, anything else as JSON.
std::string textForm(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

std::string getLoginDialogTag(std::int32_t id)
{
    // Dialogs are dismissed by this tag, so a login dialog must be opened under the same text:
    // client 7 gives "LOGIN7".
    return "LOGIN" + std::to_string(id);
}

ServerModel::ServerModel(UiInstance& instance)
    : serverPasswd(QString::fromStdString(translate(instance, "Generating ...")))
    , tabController(instance, DesktopTabType::cm)
    , m_instance(instance)
{}

ServerModel::~ServerModel()
{
    // Scheduled callbacks keep only a weak reference to m_alive, so one that fires after
    // destruction finds it gone and returns before touching this object.
    m_tick.cancel();
    *m_alive = false;
}

std::string ServerModel::verificationMethod() const
{
    if (m_verificationMethod == "use-temporary-password" || m_verificationMethod == "use-permanent-password" ||
        m_verificationMethod == "use-both-passwords") {
        return m_verificationMethod;
    }
    // Covers an empty or unknown setting, including the time before the first read. The raw value
    // stays in m_verificationMethod, where updatePasswordModel compares it with the core's.
    return "use-both-passwords";
}

bool ServerModel::inCmWindow() const
{
    return m_instance.desktopType == DesktopType::cm;
}

bool ServerModel::rootGone() const
{
    auto root = parent.lock();
    // A root that still exists but is closed counts as gone, since other holders may keep the
    // object alive.
    return !root || root->closed;
}

void ServerModel::startStatusTick()
{
    // A second call while the tick is running does nothing, so there is one timer at most.
    if (m_tick.active()) {
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // A first check without waiting a full period, made only if the core says its options are
    // synced. Otherwise the periodic tick does the first check.
    m_instance.scheduler().singleShot(0, [this, alive] {
        if (!alive.lock()) {
            return;
        }
        // The model is passed as a parameter because parameters are kept in the coroutine's frame,
        // while a lambda's captures would vanish with the temporary closure.
        m_tasks.spawn(
            [](ServerModel& self) -> Task<void> {
                auto synced = co_await callCore(self.m_instance, [](auto& core) { return core.optionSynced(); });
                if (synced && *synced && !self.m_checkRunning) {
                    co_await self.statusCheck();
                }
            }(*this),
            "optionSynced");
    });
    m_tick = m_instance.scheduler().periodic(kTickMs, [this, alive] {
        if (!alive.lock()) {
            return;
        }
        if (rootGone()) {
            m_tick.cancel();
            return;
        }
        // A slow core must not pile checks up: a tick that finds one running is skipped.
        if (!m_checkRunning) {
            m_tasks.spawn(statusCheck(), "status check");
        }
    });
}

Task<void> ServerModel::statusCheck()
{
    // Clears the flag on every way out of the block, early co_return and exceptions included. A
    // flag left set would make each later tick skip its check for good.
    struct Running
    {
        bool& flag;
        explicit Running(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~Running() { flag = false; }
    };
    {
        // The flag is held across the awaits, so a tick that fires while the core is still
        // answering sees it. The block ends before the password update is spawned, which therefore
        // does not hold up the next check.
        Running running(m_checkRunning);
        auto status = co_await callCore(m_instance, [](auto& core) { return core.mainGetConnectStatus(); });
        if (!status) {
            log::warn(kLogTarget, "mainGetConnectStatus failed: " + status.error().message);
            // Leaves the whole coroutine, so a failed status call also skips the client check and
            // the password update for this tick.
            co_return;
        }
        int statusNum = 0;
        try {
            const auto json = Json::parse(*status);
            const auto& num = json.at("status_num");
            if (!num.is_number_integer()) {
                throw std::invalid_argument("\"status_num\" is not an integer");
            }
            statusNum = num.get<int>();
        } catch (const std::exception& e) {
            // As the core's status goes: a tick without a status number ends here.
            log::warn(kLogTarget, std::string("status check: ") + e.what());
            co_return;
        }
        if (statusNum != connectStatus) {
            connectStatus = statusNum;
            Q_EMIT changed();
        }
        if (inCmWindow()) {
            co_await checkClients();
        }
    }
    m_tasks.spawn(updatePasswordModel(), "updatePasswordModel");
}

Task<void> ServerModel::checkClients()
{
    const std::size_t held = clients.size();
    auto answer = co_await callCore(m_instance, [held](auto& core) { return core.cmCheckClientsLength(held); });
    if (!answer) {
        log::warn(kLogTarget, "cmCheckClientsLength failed: " + answer.error().message);
        co_return;
    }
    // A value in the answer means the core's client count differs from the number sent. The whole
    // list is then fetched again, and the idle counter is neither raised nor reset on this tick.
    if (answer->has_value()) {
        log::debug(kLogTarget, "clients not match!");
        m_tasks.spawn(updateClientState(), "updateClientState");
        co_return;
    }
    if (!clients.empty()) {
        emptyIdleCount = 0;
        if (!hideCm) {
            co_await showCmWindowVia(m_instance);
        }
        co_return;
    }
    co_await hideCmWindowVia(m_instance);
    emptyIdleCount += 1;
    // Counts ticks in a row that find no client, as any client resets it. Testing for equality
    // asks for the close once, when the count reaches the limit, and not again on later ticks.
    if (emptyIdleCount == kEmptyTicksToClose) {
        m_instance.mainWindowControl().close();
    }
}

Task<void> ServerModel::startService()
{
    // Set and announced before the core answers, so views switch at once; a failed call is only
    // logged.
    serviceStarted = true;
    Q_EMIT changed();
    auto started = co_await callCore(m_instance, [](auto& core) { return core.mainStartService(); });
    if (!started) {
        log::warn(kLogTarget, "mainStartService failed: " + started.error().message);
    }
    m_tasks.spawn(updateClientState(), "updateClientState");
}

Task<void> ServerModel::updatePasswordModel()
{
    // A failed read becomes an empty text. For the temporary password that means the one on
    // display stays, as the test further down skips an empty value.
    auto text = [](const CoreResult<std::string>& r) { return r ? *r : std::string(); };
    const std::string temporaryPassword =
        text(co_await callCore(m_instance, [](auto& core) { return core.mainGetTemporaryPassword(); }));
    const std::string method =
        text(co_await callCore(m_instance, [](auto& core) { return core.mainGetOption("verification-method"); }));
    const std::string length =
        text(co_await callCore(m_instance, [](auto& core) { return core.mainGetOption("temporary-password-length"); }));
    const std::string mode =
        text(co_await callCore(m_instance, [](auto& core) { return core.mainGetOption("approve-mode"); }));
    const bool numeric = co_await mainGetBoolOption(m_instance, "allow-numeric-one-time-password");
    bool update = false;
    if (mode != approveMode) {
        approveMode = mode;
        update = true;
    }
    const bool stopped = co_await mainGetBoolOption(m_instance, "stop-service");
    // Taken after the last await, so no other task can change the password between this copy and
    // the comparison that decides whether views are told.
    const QString shown = serverPasswd.get();
    // A dash stands in when the service is stopped or a temporary password is not accepted.
    // approveMode already holds the value just read, so a switch to "click" takes effect in this
    // same pass.
    if (stopped || method == "use-permanent-password" || approveMode == "click") {
        serverPasswd.set(QStringLiteral("-"));
    } else if (!temporaryPassword.empty() && QString::fromStdString(temporaryPassword) != shown) {
        serverPasswd.set(QString::fromStdString(temporaryPassword));
    }
    if (serverPasswd.get() != shown) {
        update = true;
    }
    if (method != m_verificationMethod) {
        m_verificationMethod = method;
        update = true;
    }
    // Going from "6" to "8" asks the core to update the temporary password, while going from empty
    // to "6" only stores the value.
    if (length != temporaryPasswordLength) {
        // The first value read after start is no change of the setting.
        if (!temporaryPasswordLength.empty()) {
            m_tasks.spawn(fireCore(m_instance, "mainUpdateTemporaryPassword",
                                   [](auto& core) { return core.mainUpdateTemporaryPassword(); }),
                          "mainUpdateTemporaryPassword");
        }
        temporaryPasswordLength = length;
        update = true;
    }
    // Either branch emits once, so several settings changing in one pass cause a single refresh.
    if (numeric != allowNumericOneTimePassword) {
        allowNumericOneTimePassword = numeric;
        Q_EMIT changed();
    } else if (update) {
        Q_EMIT changed();
    }
}

Task<void> ServerModel::updateClientState()
{
    auto answer = co_await callCore(m_instance, [](auto& core) { return core.cmGetClientsState(); });
    if (!answer) {
        log::warn(kLogTarget, "cmGetClientsState failed: " + answer.error().message);
        co_return;
    }
    Json list;
    try {
        list = Json::parse(*answer);
        if (!list.is_array()) {
            throw std::invalid_argument("not a list");
        }
    } catch (const std::exception& e) {
        log::warn(kLogTarget, "Failed to decode clientsJson: '" + *answer + "', error " + e.what());
        co_return;
    }
    // Reached only once the answer has parsed as a list, so a bad answer leaves the old clients
    // and tabs in place. Both are emptied together to keep their indexes matched.
    clients.clear();
    tabController.clear();
    for (const auto& element : list) {
        // Caught for each element, so one unreadable client is logged and the others still load.
        try {
            clients.push_back(Client::fromJson(element));
            addTab(clients.back());
        } catch (const std::exception& e) {
            log::warn(kLogTarget, "Failed to decode clientJson '" + element.dump() + "', error " + e.what());
        }
    }
    if (inCmWindow()) {
        if (clients.empty()) {
            co_await hideCmWindowVia(m_instance);
        } else if (!hideCm) {
            co_await showCmWindowVia(m_instance);
        }
    }
    Q_EMIT changed();
}

Task<void> ServerModel::setApproveMode(std::string mode)
{
    // Capturing by reference works because mode is a by-value parameter and lives in the
    // coroutine's frame until the call returns. approveMode is not touched here;
    // updatePasswordModel picks the new value up from the core.
    auto set = co_await callCore(m_instance, [&mode](auto& core) { return core.mainSetOption("approve-mode", mode); });
    if (!set) {
        log::warn(kLogTarget, "mainSetOption approve-mode failed: " + set.error().message);
    }
}

Task<void> ServerModel::fetchID(UiInstance& instance)
{
    auto id = co_await callCore(instance, [](auto& core) { return core.mainGetMyId(); });
    if (!id) {
        log::debug(kLogTarget, "mainGetMyId failed: " + id.error().message);
        co_return;
    }
    const std::string formatted = formatID(QString::fromStdString(*id)).toStdString();
    if (formatted != serverId.get()) {
        serverId.set(formatted);
        Q_EMIT changed();
    }
}

void ServerModel::setShowElevation(bool show)
{
    if (show != showElevation) {
        showElevation = show;
        Q_EMIT changed();
    }
}

Client* ServerModel::findClient(std::int32_t id)
{
    for (auto& client : clients) {
        if (client.id == id) {
            // Points into the vector, so it must not be used after clients grows or shrinks.
            return &client;
        }
    }
    return nullptr;
}

void ServerModel::playSound(std::string name)
{
    m_tasks.spawn(fireCore(m_instance, "mainPlaySound",
                           [name = std::move(name)](auto& core) { return core.mainPlaySound(name); }),
                  "mainPlaySound");
}

void ServerModel::addTab(const Client& client)
{
    TabInfo tab;
    tab.key = std::to_string(client.id);
    tab.label = client.name;
    tab.closable = false;
    tab.page = cardBuilder ? cardBuilder(client) : nullptr;
    tabController.add(std::move(tab));
    // Only the connection-manager window shows these tabs; the main window's reload at start
    // raises nothing.
    if (inCmWindow()) {
        std::weak_ptr<bool> alive = m_alive;
        // hideCm is read when the callback runs, not when it is queued, so a change made in
        // between is respected.
        m_instance.scheduler().singleShot(0, [this, alive] {
            if (alive.lock() && !hideCm) {
                windowOnTopVia(m_instance);
            }
        });
    }
    if (auto root = parent.lock()) {
        root->chatModel.updateConnIdOfKey(MessageKey(client.peerId, client.id));
    }
}

void ServerModel::removeClientAt(std::size_t index)
{
    // The index must be below clients.size(). Later entries move down by one, so callers leave
    // their loop right after this call.
    clients.erase(clients.begin() + std::ptrdiff_t(index));
    if (int(index) < tabController.length()) {
        tabController.remove(int(index));
    }
}

void ServerModel::addConnection(const Event& evt)
{
    try {
        // Parsing comes first, so a malformed event throws before any sound is played or any
        // client is changed.
        Client client = clientOfEvent(evt);
        if (inCmWindow() && !findClient(client.id)) {
            playSound("connect");
        }
        Client* held = findClient(client.id);
        if (client.authorized) {
            if (auto root = parent.lock()) {
                root->dialogManager().dismissByTag(getLoginDialogTag(client.id));
            }
            // A repeated event for an authorized client only refreshes its privacy mode and
            // returns before addTab, so it gets no second entry.
            if (held && held->authorized) {
                held->privacyMode = client.privacyMode;
                Q_EMIT changed();
                return;
            }
            // A client that was waiting for approval keeps its entry and goes on to addTab under
            // the same key, this time with the authorized record.
            if (held) {
                held->authorized = true;
                held->privacyMode = client.privacyMode;
            } else {
                clients.push_back(client);
            }
        } else {
            if (held) {
                held->privacyMode = client.privacyMode;
                Q_EMIT changed();
                return;
            }
            clients.push_back(client);
        }
        addTab(client);
        // An ended session of the same peer makes room for the new one.
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].disconnected && clients[i].peerId == client.peerId) {
                removeClientAt(i);
                break;
            }
        }
        if (inCmWindow() && !hideCm) {
            m_tasks.spawn(showCmWindowVia(m_instance), "showCmWindow");
        }
        Q_EMIT changed();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("Failed to call loginRequest,error:") + e.what());
    }
}

void ServerModel::onClientRemove(const Event& evt)
{
    try {
        const std::int32_t id = parseConnectionId(evt.at("id").get<std::string>());
        auto close = evt.find("close");
        // Only the text "true" removes the client. A JSON boolean is not a text, so it counts as
        // false and the client is merely marked as disconnected.
        const bool remove = close != evt.end() && close->is_string() && close->get<std::string>() == "true";
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].id != id) {
                continue;
            }
            // An entry already marked as disconnected has had its sound, so removing it later is
            // silent.
            if (inCmWindow() && !clients[i].disconnected) {
                playSound("disconnect");
            }
            if (remove) {
                removeClientAt(i);
            } else {
                // The entry and its tab stay visible after the session ends, until they are
                // removed or addConnection replaces them for the same peer.
                clients[i].disconnected = true;
            }
            if (auto root = parent.lock()) {
                root->dialogManager().dismissByTag(getLoginDialogTag(id));
            }
            break;
        }
        if (inCmWindow() && clients.empty()) {
            m_tasks.spawn(hideCmWindowVia(m_instance), "hideCmWindow");
        }
        Q_EMIT changed();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("onClientRemove failed,error:") + e.what());
    }
}

void ServerModel::updateVoiceCallState(const Event& evt)
{
    try {
        const Client client = clientOfEvent(evt);
        Client* held = findClient(client.id);
        // A state for a client not in the list is ignored without a log line or a refresh.
        if (!held) {
            return;
        }
        held->inVoiceCall = client.inVoiceCall;
        held->incomingVoiceCall = client.incomingVoiceCall;
        if (client.incomingVoiceCall) {
            std::weak_ptr<bool> alive = m_alive;
            m_instance.scheduler().singleShot(0, [this, alive] {
                if (alive.lock()) {
                    windowOnTopVia(m_instance);
                }
            });
        }
        Q_EMIT changed();
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("updateVoiceCallState failed: ") + e.what());
    }
}

void ServerModel::onShowElevation(const Event& evt)
{
    auto show = evt.find("show");
    // Accepts both the boolean true and the text "true", since textForm turns them into the same
    // text. A missing key hides the prompt.
    setShowElevation(show != evt.end() && textForm(*show) == "true");
}

void ServerModel::sendLoginResponse(const Client& client, bool accept)
{
    // Copied first because client may refer to an element of clients, which removeClientAt erases
    // on a refusal. The local list is updated without waiting for the core's reply.
    const std::int32_t id = client.id;
    m_tasks.spawn(fireCore(m_instance, "cmLoginRes", [id, accept](auto& core) { return core.cmLoginRes(id, accept); }),
                  "cmLoginRes");
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (clients[i].id == id) {
            if (accept) {
                clients[i].authorized = true;
            } else {
                removeClientAt(i);
            }
            break;
        }
    }
    // Also after a refusal: views must not keep showing the refused client.
    Q_EMIT changed();
}

void ServerModel::jumpTo(std::int32_t id)
{
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (clients[i].id == id) {
            // The position among the clients serves as the tab index, which is why the two lists
            // must keep the same order.
            tabController.jumpTo(int(i));
            return;
        }
    }
}

void ServerModel::removeClient(std::int32_t id)
{
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (clients[i].id == id) {
            // Drops the client locally without telling the core, unlike closeAll, which sends a
            // call for each client.
            removeClientAt(i);
            Q_EMIT changed();
            return;
        }
    }
}

Task<void> ServerModel::closeAll(bool byOperator)
{
    std::vector<Task<void>> calls;
    for (const auto& client : clients) {
        // Each call keeps its own copy of the id, as the list may change while the calls are in
        // progress.
        const std::int32_t id = client.id;
        if (byOperator) {
            calls.push_back(
                fireCore(m_instance, "cmCloseConnection", [id](auto& core) { return core.cmCloseConnection(id); }));
        } else {
            calls.push_back(fireCore(m_instance, "cmCloseConnectionWindow",
                                     [id](auto& core) { return core.cmCloseConnectionWindow(id); }));
        }
    }
    // The list is cleared only after the awaited calls finish, so views keep showing the clients
    // until then, and a single refresh follows.
    co_await detail::whenAllOf(std::move(calls));
    clients.clear();
    tabController.clear();
    Q_EMIT changed();
}

} // namespace ui
