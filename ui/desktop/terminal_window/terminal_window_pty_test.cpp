/*
 * Runs real bash and tmux processes behind a terminal window and checks what reaches its screens,
 * tabs and clipboard. Program output arrives as JSON events that are posted to the scheduler and
 * routed through the peer's connection; keys typed into a view go the other way. Since the
 * programs run in real time, the tests poll for a result instead of settling once.
 */
#include "terminal_clipboard_notice.h"
#include "terminal_window_fixture.h"

#include <clipboard.h>
#include <pty_peer.h>
#include <terminal_polling.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <unistd.h>

namespace ui {
namespace {

using standin_core::demo::PtyPeer;
using testing::TerminalWindowFixture;
using Json = nlohmann::ordered_json;
constexpr const char* kPeer = "987654321";

// A terminal window whose peer runs real programs behind ptys; their events reach the window's
// session root as the session's stream would bring them.
class TerminalWindowPty : public ::testing::Test
{
protected:
    void start(PtyPeer::Options options)
    {
        peer = std::make_unique<PtyPeer>(
            [this](std::string json) {
                // Posted, not routed on the spot, so that the event is handled as a scheduler
                // task. The connection is looked up when the task runs, because it may be gone by
                // then.
                w.fx.scheduler->post([this, json] {
                    if (auto root = w.connections().getExistingConnection(kPeer)) {
                        root->routeTerminalResponse(Json::parse(json));
                    }
                });
            },
            std::move(options));
        peer->install();
        // The peer's information opens the first tab's terminal.
        standin_core::stepDemoPeer(w.connections().getExistingConnection(kPeer)->sessionId.toString());
        w.settle();
    }
    // The peer's callback uses the fixture's scheduler, so the peer is ended while the window
    // still exists.
    void TearDown() override { peer.reset(); }
    std::string screen(std::int64_t id)
    {
        return terminal::testing::allLines(w.terminalPage(terminalTabKey(kPeer, id))->model().terminal());
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        return terminal::testing::pollUntil([this] { w.advance(20); }, condition);
    }
    void type(std::int64_t id, const QString& text)
    {
        auto& view = w.terminalPage(terminalTabKey(kPeer, id))->interaction().view();
        QTest::keyClicks(&view, text);
        QTest::keyClick(&view, Qt::Key_Return);
        w.settle();
    }

    TerminalWindowFixture w;
    std::unique_ptr<PtyPeer> peer;
};

TEST_F(TerminalWindowPty, TwoBashTabsOfOnePeerEachGetTheirOwnCommands)
{
    PtyPeer::Options bash;
    bash.environment = {{"PS1", "demo$ "}};
    start(bash);
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    ASSERT_EQ(w.connections().getTerminalCount(kPeer), 2);
    ASSERT_TRUE(waitFor([&] { return screen(1).find("demo$") != std::string::npos; })) << screen(1);
    ASSERT_TRUE(waitFor([&] { return screen(2).find("demo$") != std::string::npos; })) << screen(2);

    // The shell does the sum, so "left-21" can come only from its output: the echoed command line
    // shows "left-$((20+1))" instead. The same holds for "right-32", which makes the cross-checks
    // below meaningful.
    type(1, "echo left-$((20+1))");
    type(2, "echo right-$((30+2))");
    ASSERT_TRUE(waitFor([&] { return screen(1).find("left-21") != std::string::npos; })) << screen(1);
    ASSERT_TRUE(waitFor([&] { return screen(2).find("right-32") != std::string::npos; })) << screen(2);
    EXPECT_EQ(screen(1).find("right-32"), std::string::npos);
    EXPECT_EQ(screen(2).find("left-21"), std::string::npos);

    type(2, "exit 3");
    ASSERT_TRUE(waitFor([&] { return w.controller().length() == 1; })) << "a closed shell closes its tab";
    EXPECT_EQ(w.tabKeys(), std::vector<std::string>{terminalTabKey(kPeer, 1)});
}

TEST_F(TerminalWindowPty, ATmuxYankAsksAndEnableCopiesAndStoresY)
{
    // The process id gives this run a tmux server of its own, so that kill-server below does not
    // end another one.
    const std::string socket = "varno-terminal-window-test-" + std::to_string(::getpid());
    PtyPeer::Options tmux;
    // With set-clipboard on, set-buffer -w also sends the text to the outer terminal as a
    // clipboard escape sequence. The last sleep keeps the session alive while the notice is
    // awaited.
    tmux.command = {"tmux",
                    "-f",
                    "/dev/null",
                    "-L",
                    socket,
                    "new-session",
                    "tmux set -g set-clipboard on; tmux set -g mouse on; sleep 0.5; tmux set-buffer -w yanked-text; "
                    "sleep 5"};
    start(tmux);
    auto notice = [&] { return w.instance().window()->findChild<TerminalClipboardNotice*>(); };
    // Kept in a variable and asserted after kill-server, so that the server is ended even when no
    // notice appears.
    const bool raised = waitFor([&] { return notice() != nullptr; });
    (void)std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
    ASSERT_TRUE(raised) << screen(1);
    EXPECT_EQ(notice()->positiveButton()->text(), "Enable");
    notice()->positiveButton()->click();
    w.settle();
    EXPECT_EQ(clipboard(w.instance()).text(), "yanked-text");
    EXPECT_EQ(standin_core::profileOption("local", "allow-terminal-clipboard-write").value_or(""), "Y");
    EXPECT_FALSE(notice());
}

} // namespace
} // namespace ui
