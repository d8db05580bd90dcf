/*
 * Drives a terminal window through its calls, key chords, tab menu and close paths, and checks the
 * resulting tab keys, selected index, id counter and recorded core calls. Most tests build a
 * TerminalWindowFixture, which starts with terminal 1 of kPeer open, so the next id is 2. Closing
 * and restoring run as tasks: a test starts the action, lets it run with settle() or moves the
 * clock with advance(), then checks. The redaction test wires up its own instance, so that its
 * call takes the facility's route.
 */
#include "terminal_window_fixture.h"

#include <connect_routing.h>
#include <log_capture.h>
#include <note_script.h>
#include <platform_ffi.h>
#include <qt_facility_host.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

namespace ui {
namespace {

using testing::TerminalWindowFixture;
using Json = nlohmann::ordered_json;
constexpr const char* kPeer = "987654321";

std::string key(std::int64_t id, const std::string& peer = kPeer)
{
    return terminalTabKey(peer, id);
}

TEST(TerminalWindow, NewTerminalTakesTheCounterOrMovesItPastAGivenId)
{
    TerminalWindowFixture w;
    EXPECT_EQ(w.tabKeys(), std::vector<std::string>{key(1)});
    EXPECT_EQ(w.page->nextTerminalId(), 2);

    // From a counter of 2: no id takes 2 and leaves 3; the given 7 moves the counter to 8; the
    // given 5 leaves it at 8; the null password counts as absent, so the last call takes 8 and
    // leaves 9.
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    w.call("new_terminal", Json{{"id", kPeer}, {"terminalId", 7}}.dump());
    w.call("new_terminal", Json{{"id", kPeer}, {"terminalId", 5}}.dump());
    w.call("new_terminal", Json{{"id", kPeer}, {"password", nullptr}}.dump());
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{key(1), key(2), key(7), key(5), key(8)}))
        << "a given id below the counter leaves it; one above moves it past";
    EXPECT_EQ(w.page->nextTerminalId(), 9);
    EXPECT_EQ(w.controller().state().selected, 4);

    w.call("new_terminal", Json{{"id", kPeer}, {"terminalId", 2}}.dump());
    EXPECT_EQ(w.tabKeys().size(), 5u) << "an existing key is only selected";
    EXPECT_EQ(w.controller().state().selected, 1);

    testing::LogCapture logs;
    // Text that does not parse, a numeric id, an array, and a terminal id one above the largest
    // signed 32-bit integer. The first three give the three log lines counted below; the fourth is
    // refused without that line. None may move the counter, or a refused call would use up ids.
    for (const Json& bad : {Json("{oops"), Json(Json{{"id", 5}}.dump()), Json(Json::array({1}).dump()),
                            Json(Json{{"id", kPeer}, {"terminalId", 2147483648LL}}.dump())}) {
        EXPECT_EQ(w.call("new_terminal", bad), std::nullopt);
    }
    EXPECT_EQ(w.tabKeys().size(), 5u);
    EXPECT_EQ(w.page->nextTerminalId(), 9);
    EXPECT_EQ(logs.countPrefix("[TerminalTabPage] new_terminal without a JSON object with a text id"), 3u);
}

TEST(TerminalWindow, RestoreAddsTheMissingIdsOneBy300Ms)
{
    TerminalWindowFixture w;
    // 1 is already open, "x" is not an integer, the second 3 is a duplicate and 2147483648 does
    // not fit 32 bits, so 3 and 5 remain. The first is added at once, the next 300 ms later.
    w.call("restore_terminal_sessions",
           Json{{"peer_id", kPeer}, {"persistent_sessions", Json::array({5, 3, 1, "x", 3, 2147483648LL})}}.dump());
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{key(1), key(3)})) << "sorted, integers, new ids only";
    w.advance(TerminalTabPage::kRestoreStepMs - 1);
    EXPECT_EQ(w.tabKeys().size(), 2u);
    w.advance(1);
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{key(1), key(3), key(5)}));
    EXPECT_EQ(w.page->nextTerminalId(), 6);

    testing::LogCapture logs;
    // A restore needs an open tab of the same peer to start from. Time moves on before the count,
    // so that a late addition would show too.
    w.call("restore_terminal_sessions", Json{{"peer_id", "other"}, {"persistent_sessions", {4}}}.dump());
    w.call("restore_terminal_sessions", std::string("not json"));
    w.advance(TerminalTabPage::kRestoreStepMs);
    EXPECT_EQ(w.tabKeys().size(), 3u);
    EXPECT_EQ(logs.count("[TerminalTabPage] Skip restore: no seed tab for peer other"), 1u);
    EXPECT_EQ(logs.countPrefix("Error parsing JSON arguments in _restoreSessions: "), 1u);
}

TEST(TerminalWindow, ActiveSessionAnswersForTheSelectedTabsPeerOnly)
{
    TerminalWindowFixture w;
    // The peer id itself holds an underscore, so the key is "a_b_4" and the peer has to be read as
    // everything before the last one.
    w.call("new_terminal", Json{{"id", "a_b"}, {"terminalId", 4}}.dump());
    ASSERT_EQ(w.controller().state().selected, 1);
    w.fx.host.log.clear();
    EXPECT_EQ(w.call("active_session", kPeer), Json(false)) << "a tab of that peer exists, but is not selected";
    EXPECT_EQ(w.call("active_session", "a_b"), Json(true));
    EXPECT_EQ(std::count(w.fx.host.log.begin(), w.fx.host.log.end(), "mw 3: focus"), 1);

    EXPECT_EQ(w.call("rebuild"), std::nullopt);
    EXPECT_EQ(w.call("unknown"), std::nullopt);
    EXPECT_EQ(w.call("onDestroy"), std::nullopt);
    EXPECT_TRUE(w.tabKeys().empty());
    EXPECT_EQ(w.call("active_session", "a_b"), Json(false)) << "no tab left";
}

TEST(TerminalWindow, TheFacilityWritesTheCallLineWithSecretsRedacted)
{
    testing::ScriptedCore core;
    auto scheduler = testing::makeCoreScheduler();
    testing::FakeHost fake(*scheduler);
    testing::QtFacilityHost qtHost(fake);
    UiInstance instance(qtHost, scheduler);
    instance.spawn(platformFFI(instance).init("terminal"));
    scheduler->runUntilIdle();
    instance.windowId = 4;
    auto* page = new TerminalTabPage(instance, Json{{"id", kPeer}, {"windowId", 4}}, instance.window());
    testing::LogCapture logs;
    qtHost.multi.invoke(4, "new_terminal",
                        Json{{"id", kPeer}, {"password", "hunter2"}, {"connToken", "tok-123"}}.dump(), 0,
                        [](host::Answer) {});
    // The call may hop between Qt's event queue and the core scheduler, and either can queue work
    // for the other, so both are run in turn for a fixed number of rounds.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        scheduler->runUntilIdle();
    }
    EXPECT_EQ(logs.countPrefix("[Remote Terminal] call new_terminal with args "), 1u);
    EXPECT_TRUE(logs.mentions(R"(\"password\":\"***\")") || logs.mentions(R"("password":"***")"));
    EXPECT_FALSE(logs.mentions("hunter2"));
    EXPECT_FALSE(logs.mentions("tok-123"));
    EXPECT_EQ(page->controller().length(), 2);
    // The page holds a reference to the instance, so it goes first; the scheduler then runs what
    // is still queued while the instance exists.
    delete page;
    scheduler->runUntilIdle();
}

TEST(TerminalWindow, KeyChords)
{
    TerminalWindowFixture w;
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    const auto cmd = Qt::MetaModifier; // the logical Cmd on Linux
    // One chord pressed in a window with two tabs. The selected values are zero-based indexes;
    // handled is the expected return value, where false lets the key go on to the terminal.
    struct Case
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int selectedBefore;
        bool handled;
        int tabsAfter;
        int selectedAfter;
    };
    // At either end Alt+arrow is swallowed without moving, while a digit beyond the last tab is
    // left unhandled. Digits count from one, so Cmd+2 gives index 1. Cmd+T from index 0 appends,
    // so the new tab is index 2.
    const Case cases[] = {
        {"Cmd+T adds a tab of the selected peer", Qt::Key_T, cmd, 0, true, 3, 2},
        {"Cmd+Shift+T is not ours", Qt::Key_T, cmd | Qt::ShiftModifier, 0, false, 2, 0},
        {"Alt+Left on the first tab is consumed", Qt::Key_Left, Qt::AltModifier, 0, true, 2, 0},
        {"Alt+Right selects the next tab", Qt::Key_Right, Qt::AltModifier, 0, true, 2, 1},
        {"Alt+Right on the last tab is consumed", Qt::Key_Right, Qt::AltModifier, 1, true, 2, 1},
        {"Alt+Left selects the previous tab", Qt::Key_Left, Qt::AltModifier, 1, true, 2, 0},
        {"Cmd+2 selects tab 2", Qt::Key_2, cmd, 0, true, 2, 1},
        {"Cmd+3 with two tabs is not handled", Qt::Key_3, cmd, 0, false, 2, 0},
        {"Ctrl+T is the shell's", Qt::Key_T, Qt::ControlModifier, 0, false, 2, 0},
        {"Cmd+W with two tabs closes the selected one", Qt::Key_W, cmd, 1, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalWindowFixture f;
        f.call("new_terminal", Json{{"id", kPeer}}.dump());
        f.controller().jumpTo(c.selectedBefore);
        f.settle();
        EXPECT_EQ(f.page->handleKeyEvent(c.key, c.modifiers), c.handled);
        f.settle();
        EXPECT_EQ(f.controller().length(), c.tabsAfter);
        EXPECT_EQ(f.controller().state().selected, c.selectedAfter);
    }
    TerminalWindowFixture one;
    EXPECT_FALSE(one.page->handleKeyEvent(Qt::Key_W, cmd)) << "Cmd+W never closes the last tab";
    one.settle();
    EXPECT_EQ(one.controller().length(), 1);

    // Through the window: a handled chord never reaches the terminal view.
    auto& view = w.terminalPage(key(1))->interaction().view();
    w.controller().jumpTo(0);
    w.settle();
    // The key goes to the terminal's view, not to the page: the third tab shows that the window
    // caught it first, and the zero input calls that the view sent nothing on.
    QTest::keyClick(&view, Qt::Key_T, cmd);
    w.settle();
    EXPECT_EQ(w.controller().length(), 3);
    EXPECT_EQ(w.fx.core.callCount("sessionSendTerminalInput"), 0u);
}

QWidget* itemWithText(QWidget* menu, const QString& text)
{
    for (auto* label : menu->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    return nullptr;
}

TEST(TerminalWindow, TabMenuAddsATabAndFlipsTheKeepSessionsOption)
{
    TerminalWindowFixture w;
    // "x" is not a terminal id, so the key does not parse. The menus get no parent here, so the
    // unique_ptr owns them.
    std::unique_ptr<QWidget> empty(w.page->tabMenu("a_x", nullptr));
    EXPECT_EQ(itemWithText(empty.get(), "New tab"), nullptr) << "a key that does not parse gets an empty menu";

    std::unique_ptr<QWidget> menu(w.page->tabMenu(key(1), nullptr));
    menu->resize(300, 200);
    menu->show();
    w.settle();
    auto* add = itemWithText(menu.get(), "New tab");
    ASSERT_NE(add, nullptr);
    ASSERT_NE(itemWithText(menu.get(), "Keep terminal sessions on disconnect"), nullptr);
    auto* box = menu->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());

    auto root = w.connections().getExistingConnection(kPeer);
    standin_core::setProfileOption("toggle," + root->sessionId.toString(), "terminal-persistent", "Y");
    std::unique_ptr<QWidget> again(w.page->tabMenu(key(1), nullptr));
    w.settle();
    auto* on = again->findChild<QCheckBox*>();
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->isChecked()) << "the switch reads the peer's session option";
    on->click();
    w.settle();
    EXPECT_EQ(w.fx.core.callCount("sessionToggleOption"), 1u);
    EXPECT_FALSE(on->isChecked()) << "read back after the toggle";

    QTest::mouseClick(add, Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.tabKeys(), (std::vector<std::string>{key(1), key(2)}));
}

// Every tab of the peer opened, persistence as given; answers the terminal ids closed remotely.
struct CloseCase
{
    const char* name;
    bool persistent;
    int tabs;
    enum
    {
        closeOne,
        windowButton,
        fromConnection
    } action;
    const char* confirmOption;
    // Terminal ids expected to be closed at the peer, in ascending order; empty means that the
    // peer keeps them.
    std::vector<std::int32_t> closed;
};

TEST(TerminalWindow, CloseDecisions)
{
    // With persistence off, a tab that goes takes its remote terminal with it. With it on, the
    // remote terminal is closed when one tab goes and others of the peer stay: two tabs and
    // closeOne give {2}, but the last tab, the window button and closeConnection give an empty
    // list.
    const CloseCase cases[] = {
        {"off: one of two closes it", false, 2, CloseCase::closeOne, "", {2}},
        {"off: the last tab closes it", false, 1, CloseCase::closeOne, "", {1}},
        {"on: one of two closes it", true, 2, CloseCase::closeOne, "", {2}},
        {"on: the last tab keeps it", true, 1, CloseCase::closeOne, "", {}},
        {"off: window button, one tab", false, 1, CloseCase::windowButton, "", {1}},
        {"on: window button, one tab keeps it", true, 1, CloseCase::windowButton, "", {}},
        {"off: window button, two tabs, no confirmation", false, 2, CloseCase::windowButton, "N", {1, 2}},
        {"off: window button, three tabs, no confirmation", false, 3, CloseCase::windowButton, "N", {1, 2, 3}},
        {"on: window button, three tabs keeps them", true, 3, CloseCase::windowButton, "N", {}},
        {"off: closeConnection closes all and the window", false, 2, CloseCase::fromConnection, "", {1, 2}},
        {"on: closeConnection keeps them", true, 2, CloseCase::fromConnection, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalWindowFixture w;
        for (int i = 1; i < c.tabs; ++i) {
            w.call("new_terminal", Json{{"id", kPeer}}.dump());
        }
        for (int i = 1; i <= c.tabs; ++i) {
            w.opened(kPeer, i);
        }
        auto root = w.connections().getExistingConnection(kPeer);
        if (c.persistent) {
            standin_core::setProfileOption("toggle," + root->sessionId.toString(), "terminal-persistent", "Y");
        }
        standin_core::setProfileOption("local", "enable-confirm-closing-tabs", c.confirmOption);
        w.fx.core.clearCalls();
        switch (c.action) {
        case CloseCase::closeOne:
            w.instance().spawn(w.page->closeTab(key(c.tabs)));
            break;
        case CloseCase::windowButton:
            w.fx.host.multi.close(TerminalWindowFixture::kWindowId);
            break;
        case CloseCase::fromConnection:
            w.instance().spawn(closeConnection(w.instance()));
            break;
        }
        w.settle();
        auto closed = w.closedTerminals();
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(w.controller().length(), c.action == CloseCase::closeOne ? c.tabs - 1 : 0);
        if (c.action != CloseCase::closeOne || c.tabs == 1) {
            EXPECT_TRUE(w.fx.host.multi.windows.at(TerminalWindowFixture::kWindowId).hidden)
                << "the window closes with its last tab";
        }
    }
}

TEST(TerminalWindow, ACancelledAuditKeepsTheTabAndCmdWWithTheCloseButtonCloseOnce)
{
    TerminalWindowFixture w;
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    w.opened(kPeer, 1);
    w.opened(kPeer, 2);
    // With a note owed, closeTab asks before it touches anything: cancelling must leave both the
    // tab and its remote terminal.
    ui::testing::oweEndOfConnectionNote(w.fx.core);
    w.instance().spawn(w.page->closeTab(key(2)));
    w.settle();
    EXPECT_TRUE(ui::testing::cancelEndOfConnectionNote(*w.instance().window())) << "the note asks first";
    w.settle();
    EXPECT_EQ(w.controller().length(), 2);
    EXPECT_TRUE(w.closedTerminals().empty());

    // The note is switched off so that it does not ask again, and the core call is made to hang,
    // which keeps the first close under way while the second arrives.
    w.fx.core.setOption("local", "allow-ask-for-note", "N");
    w.fx.core.never("sessionCloseTerminal");
    ASSERT_EQ(w.controller().state().selected, 1);
    // Both requests are for the tab at index 1, key(2). The second comes before the first has
    // finished, so without a guard on keys already closing, terminal 2 could be closed twice.
    EXPECT_TRUE(w.page->handleKeyEvent(Qt::Key_W, Qt::MetaModifier));
    w.controller().state().tabs.at(1).onClose();
    w.settle();
    EXPECT_EQ(w.closedTerminals(), std::vector<std::int32_t>{2}) << "one clean-up for both";
    // The core call does not answer, so the clock has to reach the close timeout before the tab
    // goes.
    w.advance(TerminalModel::kCloseTimeoutMs);
    EXPECT_EQ(w.tabKeys(), std::vector<std::string>{key(1)}) << "a failed clean-up never keeps the tab";
}

} // namespace
} // namespace ui
