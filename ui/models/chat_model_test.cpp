/*
 * Exercises the chat model through a fixture that supplies the session root, held clients,
 * recorded core calls and captured logs. Coroutines are spawned on the fixture's instance and take
 * effect once run is called, so checks on their results come after it. The cases follow messages
 * from receipt to storage, counters and tabs, then sending, the side page, the floating window,
 * the microphone and voice call states. The last group feeds synthetic key events to tell the two
 * Shift keys apart.
 */
#include "testing/cm_fixture.h"

#include <chat_model.h>
#include <shared_states.h>
#include <state_global.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>

namespace ui {
namespace {

using testing::CmFixture;
using Json = nlohmann::ordered_json;

// Newest first, as the body keeps them. A null body gives an empty list too, so a test that must
// tell a missing conversation from an emptied one has to check the pointer as well.
std::vector<std::string> texts(const MessageBody* body)
{
    std::vector<std::string> all;
    if (body) {
        for (const auto& message : body->messages()) {
            all.push_back(message.text);
        }
    }
    return all;
}

// The fixed author and zero time are stored as given; send changes the text alone.
ChatMessage typed(std::string text)
{
    return ChatMessage{std::move(text), ChatUser{"me", "Me"}, 0, "none"};
}

TEST(ChatModel, KeysAreEqualByPeerAndDirectionAndHashAlike)
{
    // The numbers 3 and 9 differ while peer and direction agree, so a and b must be one key with
    // one hash. The key out has the same peer but the other direction. Unequal keys get no hash
    // check, since they may collide.
    const MessageKey a("111", 3), b("111", 9), out("111", ChatModel::clientModeID), other("222", 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(MessageKeyHash()(a), MessageKeyHash()(b));
    EXPECT_FALSE(a == out);
    EXPECT_FALSE(a == other);
    EXPECT_TRUE(out.isOut());
    EXPECT_FALSE(a.isOut());
}

TEST(ChatModel, TwoConnectionsOfOnePeerShareOneConversationUnderTheNewerIdAndTheSessionsStaysApart)
{
    CmFixture f;
    // The root's own id equals the peer's on purpose: direction alone then has to keep the two
    // conversations apart.
    f.root->id = "111";
    f.hold(1, "111");
    f.instance->spawn(f.chat().receive(1, "first"));
    // Run before the second connection appears, so that "first" is already stored under connection
    // 1 and has to be moved to 2.
    f.run();
    f.hold(2, "111");
    f.instance->spawn(f.chat().receive(2, "second"));
    f.instance->spawn(f.chat().receive(ChatModel::clientModeID, "session"));
    f.run();
    const auto keys = f.chat().keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].connId, 2) << "moved to the newer connection";
    EXPECT_EQ(keys[1].connId, ChatModel::clientModeID);
    // Both texts are under one key, newest first, which shows that the move kept the earlier
    // message.
    EXPECT_EQ(texts(f.chat().conversation(MessageKey("111", 2))), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(texts(f.chat().conversation(MessageKey("111", -1))), std::vector<std::string>{"session"});
}

TEST(ChatModel, ReceivingOnTheControlledSideCountsUnreadOnlyForAnotherTabWhileTheInputHasFocus)
{
    CmFixture f;
    f.hold(1, "111");
    f.hold(2, "222");
    QLineEdit input;
    f.chat().attachInput(&input);
    f.server().jumpTo(1);
    f.run();
    // Forgets the calls made while setting up, because the call list is compared as a whole below.
    f.core.clearCalls();

    // Focused input, another connection's tab selected: only the counter rises.
    QFocusEvent focusIn(QEvent::FocusIn);
    // Sent straight to the widget, so the model's filter sees a focus change although the input is
    // never shown.
    QCoreApplication::sendEvent(&input, &focusIn);
    f.instance->spawn(f.chat().receive(2, "hi"));
    f.run();
    EXPECT_EQ(f.server().findClient(2)->unreadChatMessageCount->get(), 1);
    // Index 0 is the tab of connection 1, so the message for connection 2 did not switch tabs.
    EXPECT_EQ(f.server().tabController.state().selected, 0);
    EXPECT_EQ(f.core.calls(), std::vector<std::string>{"mainPlaySound(message)"});
    EXPECT_EQ(texts(f.chat().conversation(MessageKey("222", 2))), std::vector<std::string>{"hi"});

    // Without focus the message selects its tab.
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(&input, &focusOut);
    f.instance->spawn(f.chat().receive(2, "again"));
    f.run();
    // Still 1: selecting the tab replaces counting, and this path does not reset the counter
    // either.
    EXPECT_EQ(f.server().findClient(2)->unreadChatMessageCount->get(), 1);
    EXPECT_EQ(f.server().tabController.state().selected, 1);

    // A client not held, and an empty text, store nothing.
    f.core.clearCalls();
    f.instance->spawn(f.chat().receive(9, "lost"));
    f.instance->spawn(f.chat().receive(2, ""));
    f.run();
    EXPECT_EQ(f.logs.count("Failed to receive msg, peerId is null"), 1u);
    // The one sound belongs to "lost": it plays before the sender is looked up, whereas an empty
    // text returns before the sound.
    EXPECT_EQ(f.core.calls(), std::vector<std::string>{"mainPlaySound(message)"}) << "an empty text plays nothing";
    // Just peer 222 has a conversation; holding a client or selecting its tab creates none.
    EXPECT_EQ(f.chat().keys().size(), 1u);
    // This counter is for the session's own conversation, so messages from clients leave it at 0.
    EXPECT_EQ(f.chat().receivedMessageCount.get(), 0);
}

TEST(ChatModel, ReceivingInTheSessionRaisesAMinimisedWindowOrCountsForAHiddenTab)
{
    CmFixture f(DesktopType::remote);
    f.root->id = "555";
    auto tabs = std::make_shared<DesktopTabController>(*f.instance, DesktopTabType::remoteScreen);
    f.instance->registry().put<DesktopTabController>("", tabs);
    for (const char* key : {"444", "555"}) {
        TabInfo tab;
        tab.key = key;
        tabs->add(std::move(tab));
    }
    // Selects "444", which leaves the session's tab "555" hidden at index 1.
    tabs->jumpTo(0);
    // The model raises this counter only if it finds one registered, so it has to exist before the
    // first message.
    UnreadChatCountState::init(f.instance->registry(), "555");
    auto& global = stateGlobal(*f.instance);
    global.windowId = 3;

    // Counts change signals next to the value, to show that two messages give two notifications.
    QSignalSpy received(&f.chat().receivedMessageCount, &RxBase::changed);
    f.instance->spawn(f.chat().receive(ChatModel::clientModeID, "one"));
    f.run();
    EXPECT_EQ(UnreadChatCountState::find(f.instance->registry(), "555")->get(), 1);
    EXPECT_TRUE(f.shellLog.empty());

    global.isMinimized = true;
    f.instance->spawn(f.chat().receive(ChatModel::clientModeID, "two"));
    f.run();
    // The window id 3 set above is the one raised, and the hidden tab at index 1 is then selected.
    // The unread counter stays at 1 because the message is brought into view.
    EXPECT_EQ(f.shellLog, std::vector<std::string>{"windowOnTop 3"});
    EXPECT_EQ(tabs->state().selected, 1);
    EXPECT_EQ(UnreadChatCountState::find(f.instance->registry(), "555")->get(), 1);
    EXPECT_EQ(f.chat().receivedMessageCount.get(), 2);
    EXPECT_EQ(received.count(), 2);
    EXPECT_EQ(f.chat().currentKey(), MessageKey("555", -1));
    const auto* body = f.chat().conversation(MessageKey("555", -1));
    ASSERT_NE(body, nullptr);
    // The author is the peer, identified by the root's id, not the local user.
    EXPECT_EQ(body->messages().front().author.id, "555");
    EXPECT_EQ(body->messages().front().status, "none");
}

TEST(ChatModel, ReceivingWithoutARootStoresNothing)
{
    CmFixture f;
    auto& chat = f.chat();
    // Drops just the model's link to its root. The fixture still holds the root, so the model
    // itself stays alive for the call.
    f.root->chatModel.parent.reset();
    f.instance->spawn(chat.receive(1, "hi"));
    f.run();
    EXPECT_EQ(f.logs.count("Failed to receive msg, session state is null"), 1u);
    // The missing root is noticed before the sound is started.
    EXPECT_EQ(f.core.callCount("mainPlaySound"), 0u);
}

TEST(ChatModel, SendTrimsAndRoutesByTheCurrentKey)
{
    CmFixture f;
    f.hold(4, "444");
    f.core.clearCalls();
    f.chat().changeCurrentKey(MessageKey("444", 4));
    f.chat().send(typed("  hello \n"));
    // White space trims to nothing, so this send adds neither a message nor a call.
    f.chat().send(typed("   "));
    // Same peer, other direction: this selects a separate conversation and with it the session
    // channel.
    f.chat().changeCurrentKey(MessageKey("444", ChatModel::clientModeID));
    f.chat().send(typed("to the peer"));
    f.run();
    const std::string session = f.root->sessionId.toString();
    // Exactly two calls, in sending order, with "hello" already trimmed.
    EXPECT_EQ(f.core.calls(),
              (std::vector<std::string>{"cmSendChat(4, hello)", "sessionSendChat(" + session + ", to the peer)"}));
    EXPECT_EQ(texts(f.chat().conversation(MessageKey("444", 4))), std::vector<std::string>{"hello"});
    // The name comes from the held client when changeCurrentKey creates the conversation; the
    // author of the typed message does not replace it.
    EXPECT_EQ(f.chat().conversation(MessageKey("444", 4))->chatUser.firstName, "user444");
}

TEST(ChatModel, ASessionMessageWhoseRootIsGoneIsNotSent)
{
    CmFixture f;
    auto& chat = f.chat();
    chat.changeCurrentKey(MessageKey("444", ChatModel::clientModeID));
    chat.parent.reset();
    chat.send(typed("nobody"));
    f.run();
    // Both channels are checked, since falling back to the other one would hand the text to
    // connection -1.
    EXPECT_EQ(f.core.callCount("cmSendChat"), 0u);
    EXPECT_EQ(f.core.callCount("sessionSendChat"), 0u);
    EXPECT_EQ(f.logs.count("Failed to send msg, session state is null"), 1u);
}

TEST(ChatModel, TheSidePageOpensClearingTheSelectedCounterAndItsGuard)
{
    CmFixture f;
    f.chat().isConnManager = true;
    f.hold(1, "111");
    // Starts above zero so that the 0 below can only come from opening the page.
    f.server().findClient(1)->unreadChatMessageCount->set(3);
    f.instance->spawn(f.chat().receive(1, "hi"));
    f.run();
    EXPECT_TRUE(f.chat().isShowCMSidePage());
    EXPECT_EQ(f.server().findClient(1)->unreadChatMessageCount->get(), 0);
    EXPECT_EQ(f.chat().currentKey(), MessageKey("111", 1));

    // A second message leaves the open page open.
    f.instance->spawn(f.chat().receive(1, "more"));
    f.run();
    EXPECT_TRUE(f.chat().isShowCMSidePage());
    // The file page shares the chat page's toggle, so this closes what the message opened. It also
    // shows that the guard was released after opening; if it were still set, the page would stay
    // open.
    f.instance->spawn(f.chat().toggleCMFilePage());
    f.run();
    EXPECT_FALSE(f.chat().isShowCMSidePage());

    // Outside the connection manager showChatPage does nothing.
    f.chat().isConnManager = false;
    f.instance->spawn(f.chat().showChatPage(MessageKey("111", 1)));
    f.run();
    EXPECT_FALSE(f.chat().isShowCMSidePage());
}

TEST(ChatModel, TheFloatingWindowOpensAt20x80ThenWhereItWasDraggedAndBlocksOnlyWhenShown)
{
    CmFixture f(DesktopType::remote);
    auto& chat = f.chat();
    // The flag starts out true, so it is cleared first; otherwise the refused opening could not be
    // told from one that sets it.
    chat.isChatWindowFocused.set(false);
    chat.toggleChatOverlay();
    EXPECT_FALSE(chat.chatWindowShown());
    EXPECT_FALSE(chat.overlayState().middleBlocked.get()) << "no overlay: nothing stays blocked";
    EXPECT_FALSE(chat.isChatWindowFocused.get());

    auto overlay = std::make_shared<RecordingOverlayState>();
    // A fresh recording overlay refuses entries; this flag makes it accept them.
    overlay->attached = true;
    chat.setOverlayState(overlay);
    chat.toggleChatOverlay();
    ASSERT_EQ(overlay->entries.size(), 1u);
    EXPECT_EQ(overlay->entries[0]->geometry(), QRect(20, 80, 250, 350));
    EXPECT_TRUE(overlay->middleBlocked.get());
    EXPECT_TRUE(chat.isChatWindowFocused.get());

    // Unblocks from outside, as the page may do, while the window stays open. Pressing the window
    // then has to restore both the focus flag and the blocking.
    overlay->middleBlocked.set(false);
    EXPECT_FALSE(chat.isChatWindowFocused.get()) << "focus follows the unblocking";
    chat.onChatWindowPressed();
    EXPECT_TRUE(chat.isChatWindowFocused.get());
    EXPECT_TRUE(overlay->middleBlocked.get());

    // Stored for the next opening. The first toggle after it closes the window, and the second
    // reopens it at (300, 200).
    chat.setChatWindowPosition(QPoint(300, 200));
    chat.toggleChatOverlay();
    EXPECT_TRUE(overlay->entries.empty());
    EXPECT_FALSE(overlay->middleBlocked.get());
    chat.toggleChatOverlay();
    ASSERT_EQ(overlay->entries.size(), 1u);
    EXPECT_EQ(overlay->entries[0]->geometry().topLeft(), QPoint(300, 200));
    chat.close();
    EXPECT_FALSE(chat.chatWindowShown());
    chat.toggleChatOverlay(QPoint(5, 17));
    EXPECT_EQ(overlay->entries[0]->geometry().topLeft(), QPoint(5, 17));
    // Removing the entry is what deletes the window; the recording overlay keeps plain pointers
    // and frees none on its own.
    chat.close();
}

TEST(ChatModel, TheMicrophoneAsksForPermissionOnlyWhenSwitchedOn)
{
    struct Case
    {
        // What successive permission checks return. With undetermined then denied there are 2
        // checks and 1 request in between, and the microphone stays off, hence asks - 1 requests
        // below.
        std::vector<RecordAudioPermission> answers;
        bool on;
        int asks;
    };
    const std::vector<Case> cases = {
        {{RecordAudioPermission::authorized}, true, 1},
        {{RecordAudioPermission::denied}, false, 1},
        {{RecordAudioPermission::undetermined, RecordAudioPermission::authorized}, true, 2},
        {{RecordAudioPermission::undetermined, RecordAudioPermission::denied}, false, 2},
    };
    for (const auto& c : cases) {
        CmFixture f(DesktopType::remote);
        std::size_t asked = 0;
        int requests = 0;
        auto& shell = cmShell(*f.instance);
        shell.canRecordAudio = [&]() -> Task<std::optional<RecordAudioPermission>> {
            // Counts the check and picks its answer; the index stops at the last one, so an extra
            // check repeats it and shows up in the count instead of reading past the end.
            co_return c.answers[std::min(asked++, c.answers.size() - 1)];
        };
        shell.requestAudio = [&]() -> Task<bool> {
            ++requests;
            // Reports success even where the next check says denied, so the model must go by that
            // check.
            co_return true;
        };
        f.instance->spawn(f.chat().toggleMic());
        f.run();
        EXPECT_EQ(f.chat().micOn.get(), c.on);
        EXPECT_EQ(int(asked), c.asks);
        EXPECT_EQ(requests, c.asks - 1);
        EXPECT_EQ(f.core.callCount("sessionSetMic"), c.on ? 1u : 0u);
        if (c.on) {
            // Reset so that a check made while switching off would be seen.
            asked = 0;
            f.instance->spawn(f.chat().toggleMic());
            f.run();
            EXPECT_FALSE(f.chat().micOn.get());
            EXPECT_EQ(asked, 0u) << "switching off never asks";
            EXPECT_EQ(f.core.calls().back(), "sessionSetMic(" + f.root->sessionId.toString() + ", false)");
        }
    }
}

TEST(ChatModel, VoiceCallStatesAndIncomingOnlyInTheConnectionManager)
{
    CmFixture f;
    auto& chat = f.chat();
    chat.onVoiceCallWaiting();
    EXPECT_EQ(chat.voiceCallStatus.get(), VoiceCallStatus::waitingForResponse);
    chat.onVoiceCallStarted();
    EXPECT_EQ(chat.voiceCallStatus.get(), VoiceCallStatus::connected);
    // Arrives outside the connection manager, so the connected status must survive; the same call
    // changes it once the flag is set.
    chat.onVoiceCallIncoming();
    EXPECT_EQ(chat.voiceCallStatus.get(), VoiceCallStatus::connected);
    chat.isConnManager = true;
    chat.onVoiceCallIncoming();
    EXPECT_EQ(chat.voiceCallStatus.get(), VoiceCallStatus::incoming);
    chat.onVoiceCallClosed();
    EXPECT_EQ(chat.voiceCallStatus.get(), VoiceCallStatus::notStarted);
    // Pins the numeric values, so that reordering the enumeration fails here.
    EXPECT_EQ(int(VoiceCallStatus::waitingForResponse), 1);
    EXPECT_EQ(int(VoiceCallStatus::connected), 2);
}

TEST(ChatModel, ResetClientModeEmptiesOnlyTheSessionConversation)
{
    CmFixture f;
    // Gives the session's conversation the same peer id as the client's, so that clearing by peer
    // alone would be caught.
    f.root->id = "111";
    f.hold(1, "111");
    f.instance->spawn(f.chat().receive(1, "kept"));
    f.instance->spawn(f.chat().receive(ChatModel::clientModeID, "dropped"));
    f.run();
    f.chat().resetClientMode();
    EXPECT_TRUE(texts(f.chat().conversation(MessageKey("111", -1))).empty());
    // The conversation must still exist, just without messages; the emptiness check above would
    // pass for a missing one too.
    EXPECT_NE(f.chat().conversation(MessageKey("111", -1)), nullptr);
    EXPECT_EQ(texts(f.chat().conversation(MessageKey("111", 1))), std::vector<std::string>{"kept"});
}

TEST(ChatModel, TheChatEventsReadTheirKeys)
{
    CmFixture f;
    f.hold(1, "111");
    f.instance->spawn(f.chat().onChatServerMode({{"id", "1"}, {"text", "hello"}}));
    // The id is no number, so the event is logged and "bad" never reaches the conversation.
    f.instance->spawn(f.chat().onChatServerMode({{"id", "one"}, {"text", "bad"}}));
    f.run();
    EXPECT_EQ(texts(f.chat().conversation(MessageKey("111", 1))), std::vector<std::string>{"hello"});
    EXPECT_EQ(f.logs.countPrefix("chat_server_mode: "), 1u);
}

// --- which Shift key ---

QKeyEvent shiftEvent(QEvent::Type type, quint32 scanCode, quint32 virtualKey)
{
    // Qt reports one key and one modifier for both sides, so the native codes are what tells them
    // apart.
    return QKeyEvent(type, Qt::Key_Shift, Qt::ShiftModifier, scanCode, virtualKey, 0);
}

TEST(ChatShiftSide, EnterWithTheLeftShiftPassesTheKeyOnAndWithTheRightOrNoneSends)
{
    struct Case
    {
        const char* what;
        quint32 scanCode, virtualKey;
        bool sends;
    };
    // The XCB rows carry virtual keys that the tracker must ignore, because their scan code is not
    // 0. The last row has neither code and counts as left.
    const std::vector<Case> cases = {
        {"XCB left", 50, 0xffe1, false}, {"XCB right", 62, 0xffe2, true},  {"macOS left", 0, 56, false},
        {"macOS right", 0, 60, true},    {"no native codes", 0, 0, false},
    };
    for (const auto& c : cases) {
        CmFixture f;
        f.hold(1, "111");
        f.core.clearCalls();
        QLineEdit input;
        f.chat().attachInput(&input);
        f.chat().inputText.set("line");
        auto press = shiftEvent(QEvent::KeyPress, c.scanCode, c.virtualKey);
        QCoreApplication::sendEvent(&input, &press);
        // Carries the Shift modifier in every case, so the outcome depends on the tracked side and
        // not on the modifier.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
        // Called directly, not through the widget, to read whether the key was consumed. For a
        // left Shift it is not: the line stays in the input and nothing is sent.
        const bool consumed = f.chat().handleInputKey(enter);
        f.run();
        EXPECT_EQ(consumed, c.sends) << c.what;
        EXPECT_EQ(f.core.callCount("cmSendChat"), c.sends ? 1u : 0u) << c.what;
        EXPECT_EQ(f.chat().inputText.get().isEmpty(), c.sends) << c.what;
        // Releases the same native key, after which neither side may remain down.
        auto release = shiftEvent(QEvent::KeyRelease, c.scanCode, c.virtualKey);
        QCoreApplication::sendEvent(&input, &release);
        EXPECT_FALSE(f.chat().shiftTracker().leftShiftDown());
        EXPECT_FALSE(f.chat().shiftTracker().rightShiftDown());
    }
}

TEST(ChatShiftSide, EnterWithoutShiftSendsAndOnAnEmptyInputIsConsumedWithoutEffect)
{
    CmFixture f;
    f.hold(1, "111");
    f.core.clearCalls();
    QLineEdit input;
    f.chat().attachInput(&input);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(f.chat().handleInputKey(enter));
    f.chat().inputText.set("hi");
    // Goes through the installed filter this time, which covers the path from the widget to send.
    QCoreApplication::sendEvent(&input, &enter);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_FALSE(f.chat().handleInputKey(letter));
    f.run();
    // A single call proves that the first Enter, on the empty input, sent nothing.
    EXPECT_EQ(f.core.calls(), std::vector<std::string>{"cmSendChat(1, hi)"});
    EXPECT_TRUE(f.chat().inputText.get().isEmpty());
}

} // namespace
} // namespace ui
