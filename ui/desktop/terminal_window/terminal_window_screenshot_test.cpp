/*
 * Sets up a window with two bash tabs and a clipboard notice, then saves a picture of it. The
 * shells run in a temporary home with a fixed prompt and locale, so the visible text depends
 * little on the machine. Checks on the screen text, the notice and the tab label come before the
 * picture, so a half-built window fails first.
 */
#include "terminal_clipboard_notice.h"
#include "terminal_window_fixture.h"

#include <pty_peer.h>
#include <screenshot.h>
#include <terminal_polling.h>

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

#include <unistd.h>

namespace ui {
namespace {

using standin_core::demo::PtyPeer;
using testing::TerminalWindowFixture;
using Json = nlohmann::ordered_json;
constexpr const char* kPeer = "987654321";

// Two bash tabs of the peer aliased "office", and the clipboard notice asking for the permission.
TEST(TerminalWindowScreenshots, TwoTabsAndTheEnableNotice)
{
    TerminalWindowFixture w(Json{{"id", kPeer}}, [](testing::InstanceFixture& fx) {
        fx.core.setOption("peer," + std::string(kPeer), "alias", "office");
    });
    // The shell's home, gone after the peer ended its shells.
    struct Home
    {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("terminal_window_shot_" + std::to_string(::getpid()));
        ~Home() { std::filesystem::remove_all(path); }
    } shellHome;
    const auto& home = shellHome.path;
    std::filesystem::create_directories(home / "projects");
    std::filesystem::create_directories(home / "notes");
    PtyPeer::Options bash;
    bash.directory = home.string();
    bash.environment = {{"PS1", "demo@office:~$ "}, {"HOME", home.string()}, {"LC_ALL", "C"}};
    PtyPeer peer(
        [&w](std::string json) {
            w.fx.scheduler->post([&w, json] {
                if (auto root = w.connections().getExistingConnection(kPeer)) {
                    root->routeTerminalResponse(Json::parse(json));
                }
            });
        },
        bash);
    peer.install();
    standin_core::stepDemoPeer(w.connections().getExistingConnection(kPeer)->sessionId.toString());
    w.settle();
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    auto screen = [&](int id) {
        return terminal::testing::allLines(w.terminalPage(terminalTabKey(kPeer, id))->model().terminal());
    };
    auto waitFor = [&](const std::function<bool()>& condition) {
        return terminal::testing::pollUntil([&] { w.advance(20); }, condition);
    };
    ASSERT_TRUE(waitFor([&] { return screen(2).find("demo@office") != std::string::npos; })) << screen(2);
    // Opening the second tab selected it, so the first is brought back, and the deferred part of
    // the jump is given its time before keys are sent.
    w.controller().jumpTo(0);
    w.advance(DesktopTabController::kDeferredJumpMs);
    auto& view = w.terminalPage(terminalTabKey(kPeer, 1))->interaction().view();
    QTest::keyClicks(&view, "ls; echo \"uptime: 12 days\"");
    QTest::keyClick(&view, Qt::Key_Return);
    // The line break matters: in the echoed command a quote follows "days", so only the printed
    // line matches and the picture is not taken before the command has run.
    ASSERT_TRUE(waitFor([&] { return screen(1).find("uptime: 12 days\n") != std::string::npos; })) << screen(1);
    // Calls the page's blocked-write callback directly, so the notice appears without a program
    // that writes to the clipboard.
    w.terminalPage(terminalTabKey(kPeer, 1))->options().onClipboardWriteBlocked("build-4711");
    w.advance(100);
    ASSERT_TRUE(w.instance().window()->findChild<TerminalClipboardNotice*>());
    // The label uses the alias in place of the peer id, and index 1 holds terminal 2.
    EXPECT_EQ(w.controller().state().tabs.at(1).label, "office #2");

    const std::string path = testing::screenshot(*w.instance().window(), "terminal_window");
    EXPECT_FALSE(path.empty());
}

} // namespace
} // namespace ui
