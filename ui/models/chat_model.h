#pragma once

// The text chat of one session root, on both sides. Controlling side: one conversation with the
// peer (connection number clientModeID), shown in a floating window over the remote view or in
// the session's chat panel, plus the session's voice call and microphone. Controlled side: one
// conversation per remote peer, under its newest connection, driving the card's side page.

#include "voice_call_status.h"

#include <rx.h>
#include <scheduler.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <QKeyEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace ui {

class FFI;

struct ChatUser
{
    std::string id;
    std::string firstName;
    bool operator==(const ChatUser&) const = default;
};

struct ChatMessage
{
    std::string text;
    ChatUser author;
    // Milliseconds since the epoch, local time as shown.
    std::int64_t createdAtMs = 0;
    std::string status = "none";
};

// A conversation's key: equal by peer id and isOut only, so every connection of one peer shares
// one conversation and the session's own conversation never merges with it.
class MessageKey
{
public:
    MessageKey() = default;
    MessageKey(std::string peerId, std::int32_t connId)
        : peerId(std::move(peerId))
        , connId(connId)
    {}
    std::string peerId;
    std::int32_t connId = -2;
    bool isOut() const;
    bool operator==(const MessageKey& other) const { return peerId == other.peerId && isOut() == other.isOut(); }
};

struct MessageKeyHash
{
    std::size_t operator()(const MessageKey& key) const;
};

// One conversation: the other side's user and the messages, newest first.
class MessageBody
{
public:
    ChatUser chatUser;
    const std::deque<ChatMessage>& messages() const { return m_messages; }
    void insert(ChatMessage message) { m_messages.push_front(std::move(message)); }
    void clear() { m_messages.clear(); }

private:
    std::deque<ChatMessage> m_messages;
};

// The session page's overlay as the floating chat window uses it: the page's BlockableOverlayState
// (ui/common/widgets/overlay) provides it.
class ChatOverlaySeam
{
public:
    virtual ~ChatOverlaySeam() = default;
    // The view below the overlay's middle layer ignores pointer and keys while set.
    Rx<bool> middleBlocked{false};
    // Inserts the entry above the middle layer; false when the overlay has no place to show it.
    virtual bool insertAboveMiddle(QWidget* entry) = 0;
    virtual void removeEntry(QWidget* entry) = 0;
};

// Stands in for the page's overlay until one is given: it records and shows nothing.
class RecordingOverlayState final : public ChatOverlaySeam
{
public:
    // An overlay with a place to insert into; a fresh one has none.
    bool attached = false;
    std::vector<QWidget*> entries;
    bool insertAboveMiddle(QWidget* entry) override;
    void removeEntry(QWidget* entry) override;
};

class ChatModel;

// Builds the floating chat window at the position and size, for the model; the overlay owns it.
using ChatWindowFactory = std::function<QWidget*(ChatModel& model, QPoint position, QSize size)>;

// Which Shift key is down, by the native key of its presses and releases: XCB scan codes 50 (left)
// and 62 (right), macOS virtual keys 56 (left) and 60 (right); without native codes every Shift
// counts as left.
class ShiftSideTracker : public QObject
{
public:
    using QObject::QObject;
    bool leftShiftDown() const { return m_left; }
    bool rightShiftDown() const { return m_right; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_left = false;
    bool m_right = false;
};

class ChatModel : public RxBase
{
public:
    static constexpr std::int32_t clientModeID = -1;
    static constexpr std::int64_t kFocusDelayMs = 100;
    static constexpr QSize kChatWindowSize{250, 350};

    explicit ChatModel(UiInstance& instance);
    ~ChatModel() override;

    // The root that owns the model; set by the root once it is shared.
    std::weak_ptr<FFI> parent;

    // Set by the connection-manager window: showChatPage and the incoming-call status act.
    bool isConnManager = false;
    Rx<bool> isChatWindowFocused{true};
    Rx<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
    Rx<QString> inputText;
    Rx<bool> micOn{false};
    Rx<bool> isChatInputEnabled{true};
    // Raised once for each message stored in the session's own conversation.
    Rx<int> receivedMessageCount{0};
    ChatUser me;
    QPoint chatWindowPosition{20, 80};
    // The floating window's builder, set by the remote page; without one a bare widget stands in.
    ChatWindowFactory chatWindowFactory;

    ChatOverlaySeam& overlayState() { return *m_overlayState; }
    void setOverlayState(std::shared_ptr<ChatOverlaySeam> state);

    const MessageKey& currentKey() const { return m_currentKey; }
    const MessageBody* conversation(const MessageKey& key) const;
    // The conversations in the map's order (a re-keyed one moves to the end).
    std::vector<MessageKey> keys() const;
    bool isShowCMSidePage() const { return m_isShowCMSidePage; }

    Task<void> receive(std::int32_t id, std::string text);
    void send(ChatMessage message);
    void insertMessage(const MessageKey& key, ChatMessage message);
    void changeCurrentKey(const MessageKey& key);
    void updateConnIdOfKey(const MessageKey& key);

    Task<void> showChatPage(MessageKey key);
    Task<void> toggleCMChatPage(MessageKey key);
    Task<void> toggleCMFilePage();
    Task<void> toggleCMSidePage();

    // The chat input: its key filter, focus and the 100 ms focus request.
    void attachInput(QWidget* input);
    bool inputHasFocus() const { return m_inputFocused; }
    void requestChatInputFocus();
    // Enter on the input: true when consumed.
    bool handleInputKey(const QKeyEvent& event);
    ShiftSideTracker& shiftTracker() { return *m_shift; }

    void toggleChatOverlay(std::optional<QPoint> chatInitPos = std::nullopt);
    void showChatWindowOverlay(std::optional<QPoint> position = std::nullopt);
    void hideChatWindowOverlay();
    bool chatWindowShown() const { return m_chatWindow != nullptr; }
    void setChatWindowPosition(QPoint position);
    // A pointer press in the floating window takes the focus back.
    void onChatWindowPressed();

    Task<void> toggleMic();
    void onVoiceCallWaiting();
    void onVoiceCallStarted();
    void onVoiceCallClosed();
    void onVoiceCallIncoming();

    void resetClientMode();
    void close();

    // The two chat events of the session dispatcher.
    Task<void> onChatClientMode(const nlohmann::ordered_json& evt);
    Task<void> onChatServerMode(const nlohmann::ordered_json& evt);

private:
    struct Entry
    {
        MessageKey key;
        MessageBody body;
    };
    using Entries = std::list<Entry>;
    Entries::iterator find(const MessageKey& key);
    MessageBody& create(const MessageKey& key, ChatUser user);
    std::string peerUserName() const;

    UiInstance& m_instance;
    Entries m_entries;
    std::unordered_map<MessageKey, Entries::iterator, MessageKeyHash> m_index;
    MessageKey m_currentKey;
    bool m_isShowCMSidePage = false;
    bool m_sidePageToggling = false;
    std::shared_ptr<ChatOverlaySeam> m_overlayState;
    QMetaObject::Connection m_blockedConnection;
    QPointer<QWidget> m_chatWindow;
    QPointer<QWidget> m_input;
    bool m_inputFocused = false;
    std::unique_ptr<ShiftSideTracker> m_shift;
    std::unique_ptr<QObject> m_inputFilter;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TaskSet m_tasks;
};

} // namespace ui
