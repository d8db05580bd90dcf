// Pictures of the chat views as a user sees them, into <build>/screenshots/: the dock panel's
// VarnoChatView during a session and after it ended, the floating window's ChatPage across two
// days, and the remote page's SessionChatPanel.

#include "chat_page.h"
#include "session_chat_panel.h"
#include "varno_chat_view.h"

#include <app_harness.h>
#include <ffi.h>
#include <screenshot.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>

namespace ui {
namespace {

constexpr const char* kPeer = "987654321";

// Local time on a day counted from 21 December 2026: at(1, 9, 12) is 22 December, 09:12.
std::int64_t at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 21).addDays(day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A remote window in the light theme with the peer's conversation already current, so that what
// `say` inserts is what the views show.
struct Shot : testing::InstanceFixture
{
    Shot()
    {
        init("remote");
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        root = FFI::create(*instance);
        root->id = kPeer;
        chat().changeCurrentKey(MessageKey(kPeer, ChatModel::clientModeID));
    }
    ChatModel& chat() { return root->chatModel; }
    void say(bool own, const std::string& text, std::int64_t when)
    {
        const ChatUser author = own ? chat().me : ChatUser{kPeer, "Lena"};
        chat().insertMessage(chat().currentKey(), ChatMessage{text, author, when, "none"});
        // Raised by hand after the insert, so that a view already attached reads the conversation
        // again.
        Q_EMIT chat().changed();
    }
    // `secondDay` is the day of the last two messages: 0 keeps the whole talk on one day, 1 moves
    // them to the next, which gives the page a second date line.
    void conversation(int secondDay)
    {
        say(false, "Hi! Thanks for connecting so quickly.", at(0, 9, 2));
        say(true, "No problem. I can see your desktop now.", at(0, 9, 3));
        // Long enough to wrap, so the picture has a bubble of several lines.
        say(false,
            "The printer dialog keeps freezing whenever I try to print the quarterly report from the "
            "shared folder, and then the whole window stops answering for a minute or two.",
            at(0, 9, 5));
        say(true, "Let me open the print queue and clear the stuck job.", at(0, 9, 7));
        say(false, "That worked \U0001F389 thank you!", at(secondDay, 9, 12));
        say(true, "Glad to help. Restart once when you can.", at(secondDay, 9, 13));
    }
    // The view becomes a child of the instance's window, which then owns it; the tests do not
    // delete it. An empty result counts as a failed picture.
    std::string take(QWidget* view, QSize size, const std::string& name)
    {
        view->setParent(instance->window());
        view->setGeometry(QRect(QPoint(0, 0), size));
        instance->window()->resize(size);
        instance->window()->show();
        // Showing and resizing cause layout work and scheduled work, so both queues get a few
        // rounds before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            scheduler->runUntilIdle();
        }
        return testing::screenshot(*instance->window(), name);
    }

    std::shared_ptr<FFI> root;
};

TEST(ChatViewScreenshots, DockPanelDuringAndAfterTheSession)
{
    Shot s;
    s.conversation(0);
    auto* view = new VarnoChatView(*s.instance, s.chat());
    EXPECT_FALSE(s.take(view, VarnoChatView::kDockPanelSize, "chat_varno_view").empty());
    // As the session's events leave it after a "Connection Error" box.
    s.chat().isChatInputEnabled.set(false);
    // The same view is taken again under another name, so the two pictures differ by the disabled
    // input.
    EXPECT_FALSE(s.take(view, VarnoChatView::kDockPanelSize, "chat_varno_view_ended").empty());
}

TEST(ChatViewScreenshots, FloatingWindowBodyAcrossTwoDays)
{
    Shot s;
    s.conversation(1);
    // Adds a text in another script to the second day.
    s.say(false, "谢谢！打印机现在正常了。", at(1, 9, 15));
    auto* page = new ChatPage(*s.instance, s.chat());
    EXPECT_FALSE(s.take(page, ChatModel::kChatWindowSize, "chat_page").empty());
}

TEST(ChatViewScreenshots, SessionPanel)
{
    Shot s;
    s.conversation(0);
    // Set on the model and not sent, so the picture is taken with a reply under way.
    s.chat().inputText.set("I'll check the drivers next");
    auto* panel = new SessionChatPanel(s.root, [] {});
    EXPECT_FALSE(s.take(panel, QSize(SessionChatPanel::kWidth, 480), "chat_session_panel").empty());
}

} // namespace
} // namespace ui
