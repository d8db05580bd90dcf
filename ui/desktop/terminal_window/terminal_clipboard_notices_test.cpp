/*
 * Checks how a clipboard write that the terminal blocked turns into a notice, and what the
 * notice's two buttons then do. The coordinator is first driven alone with plain predicates; the
 * window tests then feed a blocked write through a tab, click the real buttons and read the result
 * from the clipboard, the stored option and the presence of the notice widget. The work behind a
 * click or a tab close is queued, so results are read only after the window has settled. The
 * option decides the path: empty asks, "Y" needs only a click, "N" raises nothing.
 */
#include "terminal_clipboard_notice.h"
#include "terminal_window_fixture.h"

#include <clipboard.h>
#include <fake_clipboard.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPushButton>

namespace ui {
namespace {

using testing::TerminalWindowFixture;
using Json = nlohmann::ordered_json;
using Coordinator = TerminalClipboardNoticeCoordinator<TerminalClipboardSource>;
constexpr const char* kPeer = "987654321";
constexpr const char* kOption = "allow-terminal-clipboard-write";

// The tab key is derived from the same id, so two sources differ exactly when their ids do.
TerminalClipboardSource sourceOf(std::int32_t id)
{
    return {kPeer, terminalTabKey(kPeer, id), id};
}

TEST(TerminalClipboardNotices, CoordinatorStates)
{
    // These predicates answer whether the window can make the write for a source. The string after
    // them is the stored option.
    const auto yes = [](const TerminalClipboardSource&) { return true; };
    const auto no = [](const TerminalClipboardSource&) { return false; };
    Coordinator c;
    EXPECT_FALSE(c.recordBlocked(no, "", sourceOf(1), "a")) << "a write the window cannot make";
    EXPECT_FALSE(c.recordBlocked(yes, "N", sourceOf(1), "a")) << "refused for good";
    EXPECT_FALSE(c.claimCurrentAction()) << "idle: nothing to claim";
    EXPECT_FALSE(c.beginClose());

    auto raised = c.recordBlocked(yes, "", sourceOf(1), "a");
    ASSERT_TRUE(raised);
    EXPECT_TRUE(raised->asksPermission);
    EXPECT_TRUE(c.isShowing());
    // False here means that there is no new notice to raise, not that the write was lost: the text
    // goes from "a" to "b" and the source from tab 1 to tab 2. The permission question stays as
    // first raised, although this write came with "Y".
    EXPECT_FALSE(c.recordBlocked(yes, "Y", sourceOf(2), "b")) << "shown: the notice takes the newer write";
    EXPECT_EQ(c.current()->text, "b");
    EXPECT_TRUE(c.current()->asksPermission) << "the labels stay the notice's";
    EXPECT_TRUE(c.currentForSource(sourceOf(2)));
    EXPECT_FALSE(c.currentForSource(sourceOf(1)));

    // Counting starts after the raise. The claim makes it 1 and the first release 2; the dropped
    // write, the refused claim and the second release add nothing.
    int told = 0;
    QObject::connect(&c.changes, &RxBase::changed, [&told] { ++told; });
    auto claimed = c.claimCurrentAction();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->text, "b");
    EXPECT_TRUE(c.isActionInFlight());
    EXPECT_FALSE(c.claimCurrentAction()) << "busy";
    EXPECT_FALSE(c.recordBlocked(yes, "", sourceOf(3), "c")) << "busy: dropped";
    EXPECT_EQ(c.current()->text, "b");
    c.releaseAction();
    EXPECT_FALSE(c.isActionInFlight());
    c.releaseAction();
    EXPECT_EQ(told, 2) << "a release when free tells no one";

    // Closing occupies the same in-flight state as a claimed action and reports it, which is the
    // third change counted below.
    EXPECT_TRUE(c.beginClose());
    EXPECT_TRUE(c.isActionInFlight());
    c.clear();
    EXPECT_FALSE(c.isShowing());
    EXPECT_FALSE(c.current());
    EXPECT_EQ(told, 3) << "clear tells no one";
    auto again = c.recordBlocked(yes, "Y", sourceOf(1), "d");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->asksPermission) << "allowed, only the user's action is missing";
}

// A window with two tabs of one peer: the window opens with the first and the constructor's
// "new_terminal" call adds the second, so tests can block a write in either.
class TerminalClipboardNoticesInWindow : public ::testing::Test
{
protected:
    TerminalClipboardNoticesInWindow()
        : w(Json{{"id", kPeer}})
    {
        w.call("new_terminal", Json{{"id", kPeer}}.dump());
    }
    // Searched anew on each call, so a notice that has closed reads as null instead of leaving a
    // stale pointer.
    TerminalClipboardNotice* notice() { return w.instance().window()->findChild<TerminalClipboardNotice*>(); }
    // Calls the page's callback directly, without terminal output. It must be set, since calling
    // an empty std::function throws.
    void blocked(std::int32_t tab, const QString& text)
    {
        w.terminalPage(terminalTabKey(kPeer, tab))->options().onClipboardWriteBlocked(text);
        w.settle();
    }
    // A failed ASSERT leaves only this helper and the test goes on. The enabled check matters
    // because click() on a disabled button does nothing, which would look like an action without
    // effect.
    void click(QPushButton* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        w.settle();
    }
    // An option that was never stored reads as "", the same as undecided.
    std::string stored() { return standin_core::profileOption("local", kOption).value_or(""); }

    TerminalWindowFixture w;
};

TEST_F(TerminalClipboardNoticesInWindow, AnOsc52WriteRaisesEnableWhichCopiesAndThenStoresY)
{
    w.opened(kPeer, 1);
    auto root = w.connections().getExistingConnection(kPeer);
    // The text is encoded twice: once as the payload of the OSC 52 sequence, and then the whole
    // sequence again as the message's data field.
    const std::string payload = QByteArray("from the peer").toBase64().toStdString();
    root->routeTerminalResponse(
        Json{{"name", "terminal_response"},
             {"type", "data"},
             {"terminal_id", 1},
             {"data", QByteArray(("\x1b]52;c;" + payload + "\x07").c_str()).toBase64().toStdString()}});
    w.advance(50);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->positiveButton()->text(), "Enable");
    EXPECT_EQ(notice()->negativeButton()->text(), "Decline");
    // Raising the notice must not copy anything; only the click below does.
    EXPECT_NE(clipboard(w.instance()).text(), "from the peer");
    click(notice()->positiveButton());
    EXPECT_EQ(clipboard(w.instance()).text(), "from the peer");
    EXPECT_EQ(stored(), "Y");
    EXPECT_FALSE(notice()) << "closed after the copy";
    EXPECT_FALSE(w.page->clipboardNoticeShown());
}

TEST_F(TerminalClipboardNoticesInWindow, DeclineStoresNAndAFailedStoreKeepsTheNotice)
{
    blocked(1, "secret text");
    // The scripted failure makes the store of "N" fail, so the notice has to stay with its buttons
    // enabled for a second try.
    w.fx.core.fail("mainSetLocalOption", "disk full");
    testing::LogCapture logs;
    click(notice()->negativeButton());
    EXPECT_TRUE(notice()) << "the store failed: the notice stays";
    EXPECT_TRUE(notice()->negativeButton()->isEnabled());
    EXPECT_EQ(logs.count("[TerminalTabPage] Failed to save terminal clipboard permission: disk full"), 1u);
    // The log may name the error but must not carry the text that the terminal tried to copy.
    EXPECT_FALSE(logs.mentions("secret text"));

    w.fx.core.clearScript("mainSetLocalOption");
    click(notice()->negativeButton());
    EXPECT_EQ(stored(), "N");
    EXPECT_FALSE(notice());
    EXPECT_NE(clipboard(w.instance()).text(), "secret text") << "declined: nothing copied";

    blocked(1, "again");
    EXPECT_FALSE(notice()) << "\"N\" raises no notice";
}

TEST_F(TerminalClipboardNoticesInWindow, CopyAndDismissWhenAllowedStoreNothing)
{
    // Stored before the write is blocked, because the labels are settled when the notice is
    // raised.
    standin_core::setProfileOption("local", kOption, "Y");
    blocked(2, "needs a click");
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->positiveButton()->text(), "Copy to clipboard");
    EXPECT_EQ(notice()->negativeButton()->text(), "Dismiss");
    // Clears the recorded calls, so the zero counts below cover just the two clicks.
    w.fx.core.clearCalls();
    click(notice()->positiveButton());
    EXPECT_EQ(clipboard(w.instance()).text(), "needs a click");
    EXPECT_EQ(w.fx.core.callCount("mainSetLocalOption"), 0u);

    blocked(2, "dismissed");
    click(notice()->negativeButton());
    EXPECT_FALSE(notice());
    EXPECT_EQ(clipboard(w.instance()).text(), "needs a click");
    EXPECT_EQ(w.fx.core.callCount("mainSetLocalOption"), 0u);
}

TEST_F(TerminalClipboardNoticesInWindow, TwoTabsInARowMakeOneNoticeForTheSecondAndAWriteDuringAnActionIsDropped)
{
    blocked(1, "first");
    blocked(2, "second");
    EXPECT_EQ(w.instance().window()->findChildren<TerminalClipboardNotice*>().size(), 1u);
    // Manual replies hold back the answer to the store, which keeps the action in flight. The copy
    // comes before the store, so the clipboard already has "second" while the button is still
    // disabled.
    standin_core::setReplyMode(standin_core::symbolOf("mainSetLocalOption"), standin_core::ReplyMode::Manual);
    click(notice()->positiveButton());
    EXPECT_EQ(clipboard(w.instance()).text(), "second");
    EXPECT_FALSE(notice()->positiveButton()->isEnabled()) << "storing \"Y\": busy";
    blocked(1, "during the action");
    // Answering the held calls lets the store finish, and with it the action, after which the
    // notice closes.
    for (auto port : standin_core::heldPorts(standin_core::symbolOf("mainSetLocalOption"))) {
        standin_core::postValue(port, standin_core::CoreValue{});
    }
    w.settle();
    EXPECT_FALSE(notice());
    EXPECT_EQ(clipboard(w.instance()).text(), "second") << "the write during the action was dropped";
}

TEST_F(TerminalClipboardNoticesInWindow, ClosingTheTabOfTheNoticeClosesIt)
{
    blocked(2, "from tab 2");
    // Tab 1 is not the notice's source, so closing it must leave the notice alone; tab 2 is, and
    // closing it takes the notice along.
    w.instance().spawn(w.page->closeTab(terminalTabKey(kPeer, 1)));
    w.settle();
    EXPECT_TRUE(notice()) << "another tab went";
    w.instance().spawn(w.page->closeTab(terminalTabKey(kPeer, 2)));
    w.settle();
    EXPECT_FALSE(notice());
    EXPECT_FALSE(w.page->clipboardNoticeShown());
}

TEST_F(TerminalClipboardNoticesInWindow, AWithdrawnSessionPermissionCopiesNothing)
{
    blocked(1, "later refused");
    // Withdrawn after the notice is up: the permission has to be checked at the click, not just
    // when the write was blocked. Nothing is copied or stored, and the action is released so that
    // the buttons work again.
    w.connections().getExistingConnection(kPeer)->permissions["clipboard"] = false;
    click(notice()->positiveButton());
    EXPECT_NE(clipboard(w.instance()).text(), "later refused");
    EXPECT_EQ(stored(), "");
    ASSERT_TRUE(notice());
    EXPECT_TRUE(notice()->positiveButton()->isEnabled()) << "usable again";
}

// Builds its own window instead of using the fixture, because the fake clipboard has to be in the
// registry through the setup callback.
TEST(TerminalClipboardNotices, AFailedCopyStoresNothing)
{
    auto board = std::make_shared<testing::FakeClipboard>();
    TerminalWindowFixture w(Json{{"id", kPeer}}, [board](testing::InstanceFixture& fx) {
        fx.instance->registry().put<Clipboard>("", board, true);
    });
    w.terminalPage(terminalTabKey(kPeer, 1))->options().onClipboardWriteBlocked("refused by the clipboard");
    w.settle();
    auto* notice = w.instance().window()->findChild<TerminalClipboardNotice*>();
    ASSERT_TRUE(notice);
    // Fails from here on, so the notice is raised normally and only the copy goes wrong. As the
    // store follows the copy, the option stays undecided.
    board->failing = true;
    testing::LogCapture logs;
    notice->positiveButton()->click();
    w.settle();
    EXPECT_EQ(standin_core::profileOption("local", kOption).value_or(""), "");
    EXPECT_TRUE(notice->positiveButton()->isEnabled()) << "the notice stays usable";
    EXPECT_EQ(logs.countPrefix("[Terminal] Failed to write clipboard: "), 1u);
    EXPECT_FALSE(logs.mentions("refused by the clipboard"));
}

TEST(TerminalClipboardNotices, NoNoticeWhenThePermissionCannotBeAsked)
{
    // The answer is set during setup because a page receives its callbacks as options when it is
    // made. An empty std::function tests as false, which is what the check below relies on.
    TerminalWindowFixture w(Json{{"id", kPeer}},
                            [](testing::InstanceFixture& fx) { fx.core.answer("isDisableSettings", true); });
    EXPECT_FALSE(w.terminalPage(terminalTabKey(kPeer, 1))->options().onClipboardWriteBlocked)
        << "settings disabled and the option undecided: the tab gets no blocked callback";
}

} // namespace
} // namespace ui
