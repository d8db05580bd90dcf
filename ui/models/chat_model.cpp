/*
 * Routes chat text between the core and the stored conversations, and drives the widgets that show
 * them. Incoming events end in receive, which plays a sound, brings a window, page or tab forward
 * or raises an unread counter, then stores the message. Typed text goes from the input filter
 * through handleInputKey to send, which picks the channel from the current key. Conversations sit
 * in a list that gives their order, with a hash index of iterators into it, so both must change
 * together. The session root is held weakly, and code that waits has to lock it again afterwards.
 */
#include "chat_model.h"

#include "client.h"
#include "cm_shell.h"
#include "ffi.h"
#include "fire_core.h"
#include "shared_states.h"
#include "state_global.h"

#include <desktop_tab_controller.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QDateTime>
#include <QUuid>

#include <functional>

namespace ui {

namespace {

constexpr const char* kLogTarget = "chat_model";

// Follows the chat input: Shift sides, focus, and Enter for the model.
class InputFilter : public QObject
{
public:
    // Keeps references to the model and its focus flag, so the filter must not outlive them; the
    // model owns it through m_inputFilter.
    explicit InputFilter(ChatModel& model, bool& focused)
        : m_model(model)
        , m_focused(focused)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The tracker comes first so that its Shift state is current for handleInputKey. Its
        // result can be dropped, since it returns false on every path.
        m_model.shiftTracker().eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::FocusIn:
            m_focused = true;
            break;
        case QEvent::FocusOut:
            m_focused = false;
            break;
        case QEvent::KeyPress:
            return m_model.handleInputKey(*static_cast<QKeyEvent*>(event));
        default:
            break;
        }
        return false;
    }

private:
    ChatModel& m_model;
    bool& m_focused;
};

// A missing key and a value that is not a string both read as empty: a JSON number 1 under "id"
// gives "", not "1".
std::string textOf(const nlohmann::ordered_json& evt, const char* key)
{
    auto it = evt.find(key);
    return it != evt.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

bool MessageKey::isOut() const
{
    return connId == ChatModel::clientModeID;
}

// Leaves connId out because equal keys must hash alike: ("111", 3) and ("111", 9) compare equal.
// Only the direction adds to the peer's hash.
std::size_t MessageKeyHash::operator()(const MessageKey& key) const
{
    return std::hash<std::string>()(key.peerId) * 31 + (key.isOut() ? 1 : 0);
}

// On false the entry still belongs to the caller, which has to delete it; on true it is deleted by
// removeEntry.
bool RecordingOverlayState::insertAboveMiddle(QWidget* entry)
{
    if (!attached) {
        return false;
    }
    entries.push_back(entry);
    return true;
}

void RecordingOverlayState::removeEntry(QWidget* entry)
{
    std::erase(entries, entry);
    delete entry;
}

bool ShiftSideTracker::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Shift) {
        return false;
    }
    const bool down = event->type() == QEvent::KeyPress;
    const quint32 scan = key->nativeScanCode();
    const quint32 virtualKey = key->nativeVirtualKey();
    // A non-zero scan code decides alone, and the virtual key counts only when the scan code is 0.
    // So 62 with any virtual key is right, 0 with 60 is right, and 0 with 0 falls through to left.
    if (scan == 62 || (scan == 0 && virtualKey == 60)) {
        m_right = down;
    } else {
        // Scan code 50, virtual key 56, or a platform without native codes.
        m_left = down;
    }
    return false;
}

ChatModel::ChatModel(UiInstance& instance)
    : m_instance(instance)
    , m_shift(std::make_unique<ShiftSideTracker>())
{
    me.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    me.firstName = translate(instance, "Me");
    // Installed here because the other overlay methods dereference m_overlayState without a check.
    // Its attached flag starts false, so no chat window can open until another state is set or the
    // flag is raised.
    setOverlayState(std::make_shared<RecordingOverlayState>());
}

// Cuts the ways back into the model before its members go: the overlay's change signal and the
// events of an input that may outlive it. A pending focus request is stopped by m_alive expiring.
ChatModel::~ChatModel()
{
    *m_alive = false;
    QObject::disconnect(m_blockedConnection);
    if (m_input && m_inputFilter) {
        m_input->removeEventFilter(m_inputFilter.get());
    }
}

ChatModel::Entries::iterator ChatModel::find(const MessageKey& key)
{
    auto it = m_index.find(key);
    return it == m_index.end() ? m_entries.end() : it->second;
}

// Null when the peer has no conversation in that direction. The pointer survives additions to the
// list, but not a re-keying by updateConnIdOfKey, which moves the body into a new entry.
const MessageBody* ChatModel::conversation(const MessageKey& key) const
{
    auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &it->second->body;
}

std::vector<MessageKey> ChatModel::keys() const
{
    std::vector<MessageKey> keys;
    for (const auto& entry : m_entries) {
        keys.push_back(entry.key);
    }
    return keys;
}

// The key must not be in the index yet, or the old list entry would stay behind with nothing
// pointing to it.
MessageBody& ChatModel::create(const MessageKey& key, ChatUser user)
{
    m_entries.push_back(Entry{key, MessageBody{}});
    m_entries.back().body.chatUser = std::move(user);
    m_index[key] = std::prev(m_entries.end());
    return m_entries.back().body;
}

std::string ChatModel::peerUserName() const
{
    // The peer's user name arrives with the session's peer information; none is known yet.
    return {};
}

// Moves a conversation to a newer connection of the same peer. With ("111", 1) stored, the key
// ("111", 2) finds that entry, since equality ignores the number; the body goes into a new entry
// with number 2 at the end of the list.
void ChatModel::updateConnIdOfKey(const MessageKey& key)
{
    auto it = find(key);
    if (it != m_entries.end() && it->key.connId != key.connId) {
        Entry moved{key, std::move(it->body)};
        // Erasing first matters: assigning through an equal key would keep the old key object,
        // with its old connection number, in the index.
        m_index.erase(key);
        m_entries.erase(it);
        m_entries.push_back(std::move(moved));
        m_index[key] = std::prev(m_entries.end());
    }
    // Lets replies follow the newest connection, as send takes the number from m_currentKey. An
    // empty current key adopts the given one.
    if (m_currentKey == key || m_currentKey.peerId.empty()) {
        m_currentKey = key;
    }
}

// A conversation created here takes the message's author as its user, so create has to read the
// author before the message is moved.
void ChatModel::insertMessage(const MessageKey& key, ChatMessage message)
{
    updateConnIdOfKey(key);
    auto it = find(key);
    MessageBody& body = it == m_entries.end() ? create(key, message.author) : it->body;
    body.insert(std::move(message));
}

void ChatModel::changeCurrentKey(const MessageKey& key)
{
    updateConnIdOfKey(key);
    std::string name;
    if (auto root = parent.lock()) {
        if (key.isOut()) {
            name = peerUserName();
        } else {
            // Matches by peer id, so the first client of that peer supplies the name whichever
            // connection the key has. If none is found, an existing conversation keeps its name.
            for (const auto& client : root->serverModel.clients) {
                if (client.peerId == key.peerId) {
                    name = client.name;
                    break;
                }
            }
        }
    }
    auto it = find(key);
    if (it == m_entries.end()) {
        create(key, ChatUser{key.peerId, name});
    } else if (!name.empty()) {
        it->body.chatUser.firstName = name;
    }
    m_currentKey = key;
    Q_EMIT changed();
}

Task<void> ChatModel::receive(std::int32_t id, std::string text)
{
    if (parent.expired()) {
        log::warn(kLogTarget, "Failed to receive msg, session state is null");
        co_return;
    }
    if (text.empty()) {
        co_return;
    }
    // Runs as its own task, so the message does not wait for the sound. It starts before the
    // sender is looked up, and a message from an unknown client is therefore heard though not
    // stored.
    m_tasks.spawn(fireCore(m_instance, "mainPlaySound", [](auto& core) { return core.mainPlaySound("message"); }),
                  "mainPlaySound");
    if (m_instance.desktopType == DesktopType::cm) {
        co_await showCmWindowVia(m_instance);
    }
    auto root = parent.lock();
    if (!root) {
        log::warn(kLogTarget, "Failed to receive msg, session state is null");
        co_return;
    }
    std::string peerId;
    if (id == clientModeID) {
        peerId = root->id;
    } else if (const Client* client = root->serverModel.findClient(id)) {
        peerId = client->peerId;
    }
    if (peerId.empty()) {
        log::warn(kLogTarget, "Failed to receive msg, peerId is null");
        co_return;
    }
    const MessageKey key(peerId, id);
    // Dropped before the wait so that this coroutine does not keep the session root alive; it is
    // locked again afterwards and may be gone by then.
    root.reset();
    co_await showChatPage(key);
    root = parent.lock();
    if (!root) {
        log::warn(kLogTarget, "Failed to receive msg, session state is null");
        co_return;
    }
    ChatUser author;
    if (id == clientModeID) {
        author = ChatUser{peerId, peerUserName()};
        auto tabs = m_instance.registry().find<DesktopTabController>();
        // Stays -1 when the session's tab is the selected one or there is no tab controller, in
        // which case nothing is counted as unread.
        int hiddenTab = -1;
        if (tabs) {
            const auto& state = tabs->state();
            for (int i = 0; i < int(state.tabs.size()); ++i) {
                if (state.tabs[std::size_t(i)].key == root->id && i != state.selected) {
                    hiddenTab = i;
                }
            }
        }
        auto& global = stateGlobal(m_instance);
        // A minimised window is raised and switched to the session's tab, so nothing is counted;
        // otherwise a hidden tab just gets its counter raised by 1.
        if (global.isMinimized) {
            windowOnTopVia(m_instance, global.windowId);
            if (hiddenTab >= 0) {
                tabs->jumpTo(hiddenTab);
            }
        } else if (hiddenTab >= 0) {
            if (auto unread = UnreadChatCountState::find(m_instance.registry(), peerId)) {
                unread->set(unread->get() + 1);
            }
        }
    } else {
        // Looked up again because the client may have disconnected during the waits above, which
        // would leave an earlier pointer dangling.
        Client* client = root->serverModel.findClient(id);
        if (!client) {
            log::warn(kLogTarget, "Failed to receive msg, client is null");
            co_return;
        }
        windowOnTopVia(m_instance);
        const auto& tabs = root->serverModel.tabController.state();
        const bool otherSelected = tabs.selected >= 0 && tabs.selected < int(tabs.tabs.size()) &&
                                   tabs.tabs[std::size_t(tabs.selected)].key != std::to_string(id);
        // Someone typing to another client is not pulled away: the counter rises instead. Without
        // focus in the input, the sender's tab is selected.
        if (otherSelected && inputHasFocus()) {
            auto& unread = *client->unreadChatMessageCount;
            unread.set(unread.get() + 1);
        } else {
            root->serverModel.jumpTo(id);
        }
        author = ChatUser{client->peerId, client->name};
    }
    insertMessage(key, ChatMessage{std::move(text), author, QDateTime::currentMSecsSinceEpoch(), "none"});
    if (id == clientModeID) {
        receivedMessageCount.set(receivedMessageCount.get() + 1);
    }
    if (id == clientModeID || m_currentKey.peerId.empty()) {
        m_currentKey = key;
    }
    Q_EMIT changed();
}

// Stores the trimmed text under the current key, then passes it to the session or to the
// controlled side's connection. Text of white space alone is dropped; a message whose session root
// is gone is stored but not sent.
void ChatModel::send(ChatMessage message)
{
    const QString trimmed = QString::fromStdString(message.text).trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    message.text = trimmed.toStdString();
    const std::string text = message.text;
    insertMessage(m_currentKey, std::move(message));
    const std::int32_t connId = m_currentKey.connId;
    auto root = parent.lock();
    if (connId == clientModeID) {
        if (root) {
            const bridge::SessionId session = root->sessionId;
            m_tasks.spawn(fireCore(m_instance, "sessionSendChat",
                                   [session, text](auto& core) { return core.sessionSendChat(session, text); }),
                          "sessionSendChat");
        } else {
            // -1 is no connection: the text would go to the wrong channel.
            log::warn(kLogTarget, "Failed to send msg, session state is null");
        }
    } else {
        m_tasks.spawn(
            fireCore(m_instance, "cmSendChat", [connId, text](auto& core) { return core.cmSendChat(connId, text); }),
            "cmSendChat");
    }
    Q_EMIT changed();
    requestChatInputFocus();
}

// The check on the open page matters because the call below is a toggle: a second message would
// otherwise close the page.
Task<void> ChatModel::showChatPage(MessageKey key)
{
    if (isConnManager && !m_isShowCMSidePage) {
        co_await toggleCMChatPage(std::move(key));
    }
}

Task<void> ChatModel::toggleCMChatPage(MessageKey key)
{
    // Compares the fields one by one because MessageKey's own equality would miss a change of
    // connection number.
    if (m_currentKey.peerId != key.peerId || m_currentKey.connId != key.connId) {
        changeCurrentKey(key);
    }
    co_await toggleCMSidePage();
}

Task<void> ChatModel::toggleCMFilePage()
{
    co_await toggleCMSidePage();
}

Task<void> ChatModel::toggleCMSidePage()
{
    // Showing the window or emitting changed may lead back here; the guard makes such a nested
    // call return instead of undoing the toggle halfway.
    if (m_sidePageToggling) {
        co_return;
    }
    m_sidePageToggling = true;
    if (m_isShowCMSidePage) {
        m_isShowCMSidePage = false;
        Q_EMIT changed();
        m_instance.mainWindowControl().show();
    } else {
        if (auto root = parent.lock()) {
            auto& server = root->serverModel;
            const auto& tabs = server.tabController.state();
            if (tabs.selected >= 0 && tabs.selected < int(tabs.tabs.size())) {
                const std::string& selected = tabs.tabs[std::size_t(tabs.selected)].key;
                for (auto& client : server.clients) {
                    if (std::to_string(client.id) == selected) {
                        client.unreadChatMessageCount->set(0);
                    }
                }
            }
        }
        requestChatInputFocus();
        m_instance.mainWindowControl().show();
        m_isShowCMSidePage = true;
        Q_EMIT changed();
    }
    m_sidePageToggling = false;
    co_return;
}

// Moves the filter from the previous input to the new one. Null only detaches and leaves the focus
// flag false.
void ChatModel::attachInput(QWidget* input)
{
    if (m_input && m_inputFilter) {
        m_input->removeEventFilter(m_inputFilter.get());
    }
    m_input = input;
    m_inputFocused = input && input->hasFocus();
    if (!m_inputFilter) {
        m_inputFilter = std::make_unique<InputFilter>(*this, m_inputFocused);
    }
    if (input) {
        input->installEventFilter(m_inputFilter.get());
    }
}

void ChatModel::requestChatInputFocus()
{
    std::weak_ptr<bool> alive = m_alive;
    m_instance.scheduler().singleShot(kFocusDelayMs, [this, alive] {
        // The lock is tested first: once the model is destroyed it fails, and m_input is not
        // touched. The input itself may also have been deleted or hidden during the delay.
        if (alive.lock() && m_input && m_input->isVisible() && m_input->focusPolicy() != Qt::NoFocus) {
            m_input->setFocus();
        }
    });
}

bool ChatModel::handleInputKey(const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) {
        return false;
    }
    // Tested before Shift, so Enter on an empty input is swallowed even with the left Shift down.
    if (inputText.get().isEmpty()) {
        return true;
    }
    // Only the left Shift key makes Enter a new line.
    if (m_shift->leftShiftDown()) {
        return false;
    }
    send(ChatMessage{inputText.get().toStdString(), me, QDateTime::currentMSecsSinceEpoch(), "none"});
    // Cleared whatever send did: an input of three spaces sends nothing and still ends up empty.
    inputText.set(QString());
    return true;
}

// The state must not be null. The old connection goes first, because its handler holds a raw
// pointer into the state being released. Unblocking the view, by whatever route, takes the focus
// flag away.
void ChatModel::setOverlayState(std::shared_ptr<ChatOverlaySeam> state)
{
    QObject::disconnect(m_blockedConnection);
    m_overlayState = std::move(state);
    auto* blocked = &m_overlayState->middleBlocked;
    m_blockedConnection = QObject::connect(blocked, &RxBase::changed, this, [this, blocked] {
        if (!blocked->get()) {
            isChatWindowFocused.set(false);
        }
    });
}

void ChatModel::toggleChatOverlay(std::optional<QPoint> chatInitPos)
{
    if (chatWindowShown()) {
        hideChatWindowOverlay();
    } else {
        showChatWindowOverlay(chatInitPos);
    }
}

// A given position serves this opening alone; chatWindowPosition keeps its value for the next one.
void ChatModel::showChatWindowOverlay(std::optional<QPoint> position)
{
    if (chatWindowShown()) {
        return;
    }
    const QPoint at = position.value_or(chatWindowPosition);
    QWidget* window = nullptr;
    if (chatWindowFactory) {
        window = chatWindowFactory(*this, at, kChatWindowSize);
    } else {
        window = new QWidget();
        window->setGeometry(QRect(at, kChatWindowSize));
    }
    if (!m_overlayState->insertAboveMiddle(window)) {
        delete window;
        return;
    }
    // Only a shown window blocks the view below: without an overlay nothing stays blocked.
    m_chatWindow = window;
    isChatWindowFocused.set(true);
    m_overlayState->middleBlocked.set(true);
    requestChatInputFocus();
}

void ChatModel::hideChatWindowOverlay()
{
    if (!chatWindowShown()) {
        return;
    }
    m_overlayState->middleBlocked.set(false);
    QWidget* window = m_chatWindow;
    // Forgotten before removal, so code that runs while the entry is being removed already sees
    // the window as closed.
    m_chatWindow = nullptr;
    m_overlayState->removeEntry(window);
}

void ChatModel::setChatWindowPosition(QPoint position)
{
    chatWindowPosition = position;
    Q_EMIT changed();
}

void ChatModel::onChatWindowPressed()
{
    if (!isChatWindowFocused.get()) {
        isChatWindowFocused.set(true);
        m_overlayState->middleBlocked.set(true);
    }
}

// Switching on needs permission; switching off skips the question. An undetermined answer leads to
// one request and a second check, and that check decides, not the request's result.
Task<void> ChatModel::toggleMic()
{
    const bool next = !micOn.get();
    if (next) {
        auto& shell = cmShell(m_instance);
        std::optional<RecordAudioPermission> permission;
        if (shell.canRecordAudio) {
            permission = co_await shell.canRecordAudio();
            if (permission == RecordAudioPermission::undetermined && shell.requestAudio) {
                co_await shell.requestAudio();
                permission = co_await shell.canRecordAudio();
            }
        }
        // An empty optional also differs from authorized, so without a canRecordAudio hook the
        // microphone stays off.
        if (permission != RecordAudioPermission::authorized) {
            co_return;
        }
    }
    micOn.set(next);
    if (auto root = parent.lock()) {
        const bridge::SessionId session = root->sessionId;
        m_tasks.spawn(fireCore(m_instance, "sessionSetMic",
                               [session, next](auto& core) { return core.sessionSetMic(session, next); }),
                      "sessionSetMic");
    }
}

void ChatModel::onVoiceCallWaiting()
{
    voiceCallStatus.set(VoiceCallStatus::waitingForResponse);
}

void ChatModel::onVoiceCallStarted()
{
    voiceCallStatus.set(VoiceCallStatus::connected);
}

void ChatModel::onVoiceCallClosed()
{
    voiceCallStatus.set(VoiceCallStatus::notStarted);
}

void ChatModel::onVoiceCallIncoming()
{
    if (isConnManager) {
        voiceCallStatus.set(VoiceCallStatus::incoming);
    }
}

// Empties the first outgoing conversation in list order and stops; the entry and its user remain.
void ChatModel::resetClientMode()
{
    for (auto& entry : m_entries) {
        if (entry.key.isOut()) {
            entry.body.clear();
            return;
        }
    }
}

void ChatModel::close()
{
    hideChatWindowOverlay();
    Q_EMIT changed();
}

Task<void> ChatModel::onChatClientMode(const nlohmann::ordered_json& evt)
{
    co_await receive(clientModeID, textOf(evt, "text"));
}

// An id that cannot be parsed is logged and the message dropped. Both fields are copied out of evt
// before receive starts, so the waits inside it do not depend on evt.
Task<void> ChatModel::onChatServerMode(const nlohmann::ordered_json& evt)
{
    std::int32_t id = 0;
    try {
        id = parseConnectionId(textOf(evt, "id"));
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("chat_server_mode: ") + e.what());
        co_return;
    }
    co_await receive(id, textOf(evt, "text"));
}

} // namespace ui
