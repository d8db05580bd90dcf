/*
 * Drives the three chat views as a user would, with keys, clicks and input method events, over a
 * real ChatModel and a recording core. What was sent is read from the core's calls, and what is
 * shown from the rows of the view. Tests that need a conversation call openSession first; the
 * others start without a current one on purpose. Views are shown in the instance's window, because
 * focus, paints and bubble sizes depend on it.
 */
#include "chat_page.h"
#include "session_chat_panel.h"
#include "varno_chat_view.h"

#include <app_harness.h>
#include <ffi.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

namespace ui {
namespace {

constexpr const char* kPeer = "987654321";

// A one-digit hour, so that the formats "09:05" and "9:05" can be told apart.
std::int64_t fivePastNine()
{
    return QDateTime(QDate(2026, 3, 10), QTime(9, 5)).toMSecsSinceEpoch();
}

struct Views : testing::InstanceFixture
{
    Views()
    {
        init("remote");
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        root = FFI::create(*instance);
        root->id = kPeer;
        // Forgets the calls made while the session was set up, so that the tests count their own.
        core.clearCalls();
    }
    ChatModel& chat() { return root->chatModel; }
    void openSession() { chat().changeCurrentKey(MessageKey(kPeer, ChatModel::clientModeID)); }
    // The author's id serves as the name too. With an id other than the model's own user, the
    // message shows as someone else's.
    ChatMessage from(const std::string& author, const std::string& text, std::int64_t at = fivePastNine())
    {
        return ChatMessage{text, ChatUser{author, author}, at, "none"};
    }
    template <class View>
    View* show(View* view, QSize size)
    {
        // The window takes ownership of the view, so the tests create views with `new` and do not
        // delete them.
        view->setParent(instance->window());
        instance->window()->resize(size);
        view->resize(size);
        instance->window()->show();
        // A widget has keyboard focus only in the active window, which the focus checks rely on.
        instance->window()->activateWindow();
        settle();
        return view;
    }
    void settle()
    {
        QApplication::processEvents();
        scheduler->runUntilIdle();
        // Scheduled work can post further Qt events, so these are handled once more.
        QApplication::processEvents();
    }
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        for (const auto& call : core.calls()) {
            if (call.starts_with("sessionSendChat(")) {
                // Cuts the text out between the first ", " and the closing bracket. In
                // "sessionSendChat(id, hi)" the separator is at 18 and the size is 23, so 2
                // characters from 20 on are taken: "hi". A later ", " belongs to the text and
                // stays.
                out.push_back(call.substr(call.find(", ") + 2, call.size() - call.find(", ") - 3));
            }
        }
        return out;
    }
    // Enter while the Shift key of this native scan code is held (QTest's own Shift has none).
    static void shiftEnter(QWidget* field, quint32 scanCode)
    {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, scanCode, 0, 0);
        QApplication::sendEvent(field, &down);
        // The Enter event says that a Shift is held but not which one, so the press above has to
        // come first.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, "\r");
        QApplication::sendEvent(field, &enter);
        // Ends the held Shift, so that it does not reach into the keys that follow.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, scanCode, 0, 0);
        QApplication::sendEvent(field, &up);
    }

    std::shared_ptr<FFI> root;
};

// The row texts from top to bottom, which is oldest first.
QStringList rowTexts(ChatView& view)
{
    QStringList out;
    for (int r = 0; r < view.messages()->rowCount(); ++r) {
        out << view.messages()->message(r).text;
    }
    return out;
}

TEST(VarnoChatView, SendsTheTrimmedTextOnceAndKeepsTheFocus)
{
    Views f;
    f.openSession();
    auto* view = f.show(new VarnoChatView(*f.instance, f.chat()), VarnoChatView::kDockPanelSize);
    ChatInputField* field = view->chat().input()->field();
    field->setFocus();
    QTest::keyClicks(field, "  hi  ");
    // The model holds the text as typed, blanks included; the trimming happens on sending.
    EXPECT_EQ(f.chat().inputText.get(), "  hi  ");
    view->chat().input()->sendButton()->click();
    f.settle();
    EXPECT_EQ(f.sent(), std::vector<std::string>{"hi"});
    EXPECT_TRUE(field->toPlainText().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(rowTexts(view->chat()), QStringList{"hi"});
    EXPECT_TRUE(view->chat().messages()->isOwn(0));

    // Blanks send nothing and stay in the field.
    QTest::keyClicks(field, "   ");
    view->chat().input()->sendButton()->click();
    f.settle();
    // Still the one message from before, so the second click added nothing.
    EXPECT_EQ(f.sent().size(), 1u);
    EXPECT_EQ(field->toPlainText(), "   ");
}

TEST(VarnoChatView, EnterWithTheLeftShiftAddsALineAndWithTheRightShiftSends)
{
    Views f;
    f.openSession();
    auto* view = f.show(new VarnoChatView(*f.instance, f.chat()), VarnoChatView::kDockPanelSize);
    ChatInputField* field = view->chat().input()->field();
    field->setFocus();
    QTest::keyClicks(field, "first");
    // With this scan code Enter adds a line and sends nothing; with the other one below it sends
    // the text, line break included.
    Views::shiftEnter(field, 50);
    QTest::keyClicks(field, "second");
    EXPECT_EQ(field->toPlainText(), "first\nsecond");
    EXPECT_EQ(field->shownLines(), 2);
    EXPECT_TRUE(f.sent().empty());

    Views::shiftEnter(field, 62);
    f.settle();
    EXPECT_EQ(f.sent(), std::vector<std::string>{"first\nsecond"});
    EXPECT_TRUE(field->toPlainText().isEmpty());
    // The field has to shrink back to one line once the sent text is gone.
    EXPECT_EQ(field->shownLines(), 1);
}

TEST(VarnoChatView, TextFromAnInputMethodIsSent)
{
    Views f;
    f.openSession();
    auto* view = f.show(new VarnoChatView(*f.instance, f.chat()), VarnoChatView::kDockPanelSize);
    ChatInputField* field = view->chat().input()->field();
    field->setFocus();
    // Text under composition is not part of the field's document. It gets there, and so to the
    // model, with the commit string below.
    QInputMethodEvent composing("にほん", {});
    QApplication::sendEvent(field, &composing);
    EXPECT_TRUE(f.chat().inputText.get().isEmpty()) << "a text being composed is not the field's yet";
    QInputMethodEvent committed;
    committed.setCommitString("日本語");
    QApplication::sendEvent(field, &committed);
    EXPECT_EQ(f.chat().inputText.get(), "日本語");
    view->chat().input()->sendButton()->click();
    f.settle();
    EXPECT_EQ(f.sent(), std::vector<std::string>{"日本語"});
}

TEST(VarnoChatView, AfterTheSessionEndedNothingSendsUntilThePeerIsBack)
{
    Views f;
    f.openSession();
    f.chat().insertMessage(f.chat().currentKey(), f.from(kPeer, "are you there?"));
    auto* view = f.show(new VarnoChatView(*f.instance, f.chat()), VarnoChatView::kDockPanelSize);
    ChatInputBar& input = *view->chat().input();
    // There has to be a text to send, or the checks below would pass merely because the field is
    // empty.
    f.chat().inputText.set("late words");
    // What the session's events do on a "Connection Error" box and on new peer information.
    f.chat().isChatInputEnabled.set(false);
    EXPECT_EQ(input.hint(), "Session ended");
    EXPECT_FALSE(input.field()->isEnabled());
    EXPECT_FALSE(input.sendButton()->isEnabled());
    // A click on a disabled button does nothing, so send is also called directly to test the
    // view's own refusal.
    view->send();
    input.sendButton()->click();
    f.settle();
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(rowTexts(view->chat()), QStringList{"are you there?"}) << "the messages stay";

    f.chat().isChatInputEnabled.set(true);
    EXPECT_EQ(input.hint(), "Message");
    EXPECT_TRUE(input.field()->isEnabled());
    // The text written before the end was kept, and goes out once the input is enabled again.
    input.sendButton()->click();
    f.settle();
    EXPECT_EQ(f.sent(), std::vector<std::string>{"late words"});
}

TEST(VarnoChatView, NoMessagesWithoutAConversation)
{
    Views f;
    auto* view = f.show(new VarnoChatView(*f.instance, f.chat()), VarnoChatView::kDockPanelSize);
    // openSession is left out, so the current key has no conversation; this makes sure that the
    // case is really met.
    ASSERT_EQ(f.chat().conversation(f.chat().currentKey()), nullptr);
    EXPECT_EQ(view->chat().messages()->rowCount(), 0);
    EXPECT_EQ(view->chat().list()->emptyText(), "No messages");
}

TEST(VarnoChatView, BubblesByAuthorTimeAndWidth)
{
    Views f;
    f.openSession();
    const MessageKey key = f.chat().currentKey();
    f.chat().insertMessage(key, f.from(kPeer, "hello from the peer"));
    f.chat().insertMessage(key, ChatMessage{"and mine", f.chat().me, fivePastNine(), "none"});
    // 600 letters without a blank offer no place to wrap between words, so the width limit has to
    // break the line.
    f.chat().insertMessage(key, f.from(kPeer, std::string(600, 'w')));
    auto* view = f.show(new VarnoChatView(*f.instance, f.chat()), VarnoChatView::kDockPanelSize);
    ChatListView& list = *view->chat().list();
    ChatBubbleDelegate& bubbles = *view->chat().bubbles();
    // The geometry starts from the row's rectangle in the list, so the view has to be shown and
    // laid out before this is called.
    auto shape = [&](int row) {
        const QModelIndex index = view->chat().messages()->index(row);
        return bubbles.geometry(list.visualRect(index), index);
    };
    const int side = bubbles.style().sideMargin;
    const BubbleGeometry other = shape(0);
    EXPECT_FALSE(other.own);
    EXPECT_EQ(other.bubble.left(), side);
    // The sharp corner is at the bottom on the author's side: left for the peer, right for one's
    // own bubble, with the others at 12.
    EXPECT_EQ(other.bottomLeftRadius, 2);
    EXPECT_EQ(other.topLeftRadius, 12);
    EXPECT_EQ(other.bottomRightRadius, 12);
    const BubbleGeometry own = shape(1);
    EXPECT_TRUE(own.own);
    // QRect::right() is the last pixel inside, one less than left plus width, hence the 1 added.
    EXPECT_EQ(own.bubble.right() + 1, list.viewport()->width() - side);
    EXPECT_EQ(own.bottomRightRadius, 2);
    EXPECT_EQ(own.bottomLeftRadius, 12);
    EXPECT_LE(shape(2).bubble.width(), 260);
    // The lower bound catches a bubble that keeps to the limit but breaks its line too early.
    EXPECT_GE(shape(2).bubble.width(), 245) << "a line without spaces fills the bubble";
    EXPECT_EQ(bubbles.timeText(fivePastNine()), "09:05");
}

TEST(SessionChatPanel, MakesTheSessionConversationCurrentOnceAfterItsFirstPaint)
{
    Views f;
    auto* panel = new SessionChatPanel(f.root, [] {});
    const MessageKey own(kPeer, ChatModel::clientModeID);
    // Making the panel changes no key yet; the key is expected after the panel has been shown.
    EXPECT_FALSE(f.chat().currentKey() == own);
    f.show(panel, QSize(SessionChatPanel::kWidth, 480));
    EXPECT_EQ(f.chat().currentKey(), own);
    EXPECT_EQ(f.chat().currentKey().connId, ChatModel::clientModeID);

    // A conversation chosen later stays chosen through later paints.
    const MessageKey other("555000555", 3);
    // If each paint set the key again, the repaint below would bring back the session's
    // conversation.
    f.chat().changeCurrentKey(other);
    panel->repaint();
    f.settle();
    EXPECT_EQ(f.chat().currentKey(), other);
}

TEST(SessionChatPanel, LeavesAnEqualKeyAndCloses)
{
    Views f;
    f.openSession();
    // The spy starts after openSession, so the change made there is not counted and any signal
    // would come from the panel.
    QSignalSpy changes(&f.chat(), &RxBase::changed);
    int closed = 0;
    auto* panel = f.show(new SessionChatPanel(f.root, [&closed] { ++closed; }), QSize(SessionChatPanel::kWidth, 480));
    EXPECT_EQ(changes.count(), 0) << "the current key was already the session's";
    panel->closeButton().click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(panel->closeButton().toolTip(), "Close");
}

TEST(ChatPage, TimesWidthsAndHint)
{
    Views f;
    f.openSession();
    f.chat().insertMessage(f.chat().currentKey(), f.from(kPeer, std::string(600, 'w')));
    auto* page = f.show(new ChatPage(*f.instance, f.chat()), ChatModel::kChatWindowSize);
    ChatView& chat = page->chat();
    // This page shows the hour without a leading zero, unlike VarnoChatView with its "09:05" for
    // the same time.
    EXPECT_EQ(chat.bubbles()->timeText(fivePastNine()), "9:05");
    const QModelIndex index = chat.messages()->index(0);
    const BubbleGeometry g = chat.bubbles()->geometry(chat.list()->visualRect(index), index);
    EXPECT_LE(g.bubble.width(), int(chat.list()->viewport()->width() * 0.7));
    // Allows 15 pixels below the limit, as whole letters seldom fill it exactly. For a viewport of
    // 400 the bubble has to be 265 to 280 wide.
    EXPECT_GE(g.bubble.width(), int(chat.list()->viewport()->width() * 0.7) - 15);
    EXPECT_EQ(chat.input()->hint(), "Write a message");
}

TEST(ChatPage, SendsThroughTheButtonAndThroughEnter)
{
    Views f;
    f.openSession();
    auto* page = f.show(new ChatPage(*f.instance, f.chat()), ChatModel::kChatWindowSize);
    ChatInputField* field = page->chat().input()->field();
    field->setFocus();
    // The blank at the end has to be trimmed. The next text is typed straight after the click, so
    // if the field were not emptied at once, the two would run together.
    QTest::keyClicks(field, "by button ");
    page->chat().input()->sendButton()->click();
    QTest::keyClicks(field, "by enter");
    QTest::keyClick(field, Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.sent(), (std::vector<std::string>{"by button", "by enter"}));
    EXPECT_EQ(rowTexts(page->chat()), (QStringList{"by button", "by enter"}));
    EXPECT_TRUE(field->toPlainText().isEmpty());
}

TEST(ChatPage, ShowsTheCurrentConversationOnly)
{
    Views f;
    const MessageKey a(kPeer, ChatModel::clientModeID);
    const MessageKey b("555000555", 3);
    auto* page = f.show(new ChatPage(*f.instance, f.chat()), ChatModel::kChatWindowSize);
    ASSERT_EQ(f.chat().conversation(f.chat().currentKey()), nullptr);
    // Without a conversation the binding counts zero messages and leaves the list empty.
    EXPECT_EQ(page->chat().messages()->rowCount(), 0);
    EXPECT_TRUE(page->chat().list()->emptyText().isEmpty()) << "an empty list, without a body";
    // Both messages go in before either conversation is current, so the rows can come only from
    // the change of key.
    f.chat().insertMessage(a, f.from(kPeer, "in a"));
    f.chat().insertMessage(b, f.from("555000555", "in b"));
    f.chat().changeCurrentKey(a);
    EXPECT_EQ(rowTexts(page->chat()), QStringList{"in a"});
    f.chat().changeCurrentKey(b);
    EXPECT_EQ(rowTexts(page->chat()), QStringList{"in b"});
    f.chat().insertMessage(a, f.from(kPeer, "more in a"));
    // The signal makes the binding look again, but the current conversation and its count are
    // unchanged, so the message for the other one must not appear.
    Q_EMIT f.chat().changed();
    EXPECT_EQ(rowTexts(page->chat()), QStringList{"in b"});
}

} // namespace
} // namespace ui
