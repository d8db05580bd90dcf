// The terminal model against real programs under a pty, through the stand-in core's PtyPeer.

#include <manual_frame_notifier.h>
#include <pty_terminal_world.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ui {
namespace {

using standin_core::demo::PtyPeer;

// The world owns both peer and model; `model` points at the current one and is valid only between
// start() and stop().
class TerminalModelPty : public ::testing::Test
{
protected:
    void start(PtyPeer::Options options)
    {
        // Lets a test call start() repeatedly, as the loop over cases below does; each run begins
        // with an empty clipboard.
        stop();
        options.environment.emplace_back("PS1", "$ ");
        model = &world.start(std::move(options), frames, [this](QString text) -> Task<bool> {
            clipboard.push_back(text);
            co_return true;
        });
        // A size and a drawn frame make the view ready before the open request goes out, so output
        // reaches the screen instead of being held.
        model->terminal().resize(80, 24, 8, 16);
        frames.drawFrame();
        world.open();
    }
    void stop()
    {
        // This destroys the model, so the pointer is cleared right after.
        world.stop();
        model = nullptr;
        clipboard.clear();
    }
    void TearDown() override { stop(); }

    std::string screenText() { return world.screenText(); }
    bool waitFor(const std::function<bool()>& condition) { return world.waitFor(condition); }
    bool waitForText(const std::string& text)
    {
        // Reports the screen on failure but only returns false; the caller wraps it in ASSERT_TRUE
        // to end the test.
        const bool found = waitFor([&] { return screenText().find(text) != std::string::npos; });
        EXPECT_TRUE(found) << "waiting for " << text << " on\n" << screenText();
        return found;
    }
    void type(std::u32string_view text) { model->terminal().sendText(text); }

    testing::PtyTerminalWorld world;
    terminal::testing::ManualFrameNotifier frames;
    std::vector<QString> clipboard;
    TerminalModel* model = nullptr;
};

TEST_F(TerminalModelPty, BashPromptTypedInputAndItsSizeAfterAResize)
{
    start({});
    ASSERT_TRUE(waitForText("$ "));
    // Typed before the prompt's answer and after: one line, in order.
    type(U"echo one");
    type(U" two three\r");
    // The leading newline matches echo's output and not the typed line, where "one" follows "echo
    // ".
    ASSERT_TRUE(waitForText("\none two three\n"));
    model->terminal().resize(100, 30, 8, 16);
    type(U"stty size\r");
    // resize() takes columns first while stty prints rows first, so 100 by 30 reads as "30 100".
    ASSERT_TRUE(waitForText("\n30 100\n"));
}

TEST_F(TerminalModelPty, AnExitClosesWithItsCode)
{
    start({});
    ASSERT_TRUE(waitForText("$ "));
    type(U"exit 3\r");
    ASSERT_TRUE(waitForText("Terminal closed with exit code: 3"));
    EXPECT_FALSE(model->opened());
}

// Output in 1-byte events and in random chunks shows whole, with no U+FFFD.
TEST_F(TerminalModelPty, OutputSplitAnywhereShowsWhole)
{
    struct Case
    {
        std::size_t chunk;
        const char* script;
        std::vector<std::string> expected;
    };
    // The doubled backslashes leave the octal escapes to printf: \303\251 is the two bytes of
    // U+00E9. The closing sleep keeps the program alive while the screen is checked.
    const std::vector<Case> cases = {
        {1,
         "printf 'a\\303\\251\\344\\270\\255\\360\\237\\230\\200z\\n'; sleep 2",
         {"a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z"}},
        {0,
         "seq 1 200; printf '\\e[31mred\\e[0m \\e]8;;x\\alink \\303\\251\\n'; sleep 2",
         {"\n200\n", "red link \xc3\xa9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        PtyPeer::Options options;
        // Without startup files, nothing but the script writes to the screen.
        options.command = {"bash", "--norc", "--noprofile", "-c", c.script};
        options.chunkSizes = {c.chunk};
        start(options);
        for (const auto& text : c.expected) {
            ASSERT_TRUE(waitForText(text));
        }
        EXPECT_EQ(screenText().find("\xef\xbf\xbd"), std::string::npos);
    }
}

// tmux with set-clipboard on sends the buffer it is given to the outer terminal as OSC 52.
class TerminalModelPtyTmux : public TerminalModelPty
{
protected:
    void startTmux()
    {
        // A socket name of its own per process keeps the test away from the user's tmux server and
        // from parallel runs.
        socket = "varno-terminal-test-" + std::to_string(::getpid());
        PtyPeer::Options options;
        options.command = {"tmux",
                           "-f",
                           "/dev/null",
                           "-L",
                           socket,
                           "new-session",
                           "tmux set -g set-clipboard on; sleep 0.5; tmux set-buffer -w yanked-text; sleep 3"};
        start(options);
    }
    void TearDown() override
    {
        // The client goes first, then the tmux server, which is a separate process and would
        // outlive it. The socket name is empty when a test never reached startTmux().
        stop();
        if (!socket.empty()) {
            const std::string kill = "tmux -L " + socket + " kill-server >/dev/null 2>&1";
            (void)std::system(kill.c_str());
        }
    }
    std::string socket;
};

TEST_F(TerminalModelPtyTmux, ReachesTheClipboardWithTheOptionOn)
{
    world.fixture.core.setOption("local", "allow-terminal-clipboard-write", "Y");
    startTmux();
    ASSERT_TRUE(waitFor([&] { return !clipboard.empty(); })) << screenText();
    EXPECT_EQ(clipboard, (std::vector<QString>{"yanked-text"}));
}

TEST_F(TerminalModelPtyTmux, IsBlockedWithTheOptionUnset)
{
    std::vector<QString> blocked;
    startTmux();
    // Setting the handler after the start loses nothing: the peer's events are posted to the
    // scheduler, which does not run them until waitFor() pumps it.
    model->onClipboardWriteBlocked = [&](const QString& text) { blocked.push_back(text); };
    ASSERT_TRUE(waitFor([&] { return !blocked.empty(); })) << screenText();
    EXPECT_EQ(blocked, (std::vector<QString>{"yanked-text"}));
    EXPECT_TRUE(clipboard.empty());
}

} // namespace
} // namespace ui
