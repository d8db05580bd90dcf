// Mouse reports from the view through the terminal model to real programs behind a pty (the
// stand-in core's PtyPeer): a raw byte logger proves the exact bytes, vim yanks what a drag
// selected, less scrolls on the wheel.

#include "terminal_mouse_interaction.h"

#include <fake_clipboard.h>
#include <pty_terminal_world.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace ui {
namespace {

using standin_core::demo::PtyPeer;

// The model learns of frames from the view, which is made after the model.
class ViewFrames final : public terminal::FrameNotifier
{
public:
    // `view` must be set before a frame is asked for. start() sets it as soon as the layer exists,
    // and stop() clears it.
    void afterNextFrame(std::function<void()> callback) override { view->afterNextFrame(std::move(callback)); }
    void requestFrame() override { view->requestFrame(); }
    TerminalView* view = nullptr;
};

// Writes two lowercase digits per byte, so ESC becomes "1b".
std::string hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // As unsigned char, bytes above 127 stay positive and index the digits correctly.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A file that does not exist yet reads as empty, so the wait loops can call this before the
// program has written anything.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class TerminalMousePty : public ::testing::Test
{
protected:
    TerminalMousePty()
    {
        // The process id keeps test processes that run at the same time apart.
        dir = std::filesystem::temp_directory_path() / ("varno-mouse-pty-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    ~TerminalMousePty() override
    {
        // The program is stopped before the directory it writes to is removed.
        stop();
        std::filesystem::remove_all(dir);
    }

    // Starts a program behind the pty with a layer on top. The model comes first because the layer
    // takes its controller; the frames get their view next, and the world opens only when the
    // widget has its size and is shown.
    void start(std::vector<std::string> command, int columns = 80, int rows = 24)
    {
        // Allows several starts in one test, as the logger cases do.
        stop();
        PtyPeer::Options options;
        options.command = std::move(command);
        model = &world.start(std::move(options), frames, [](QString) -> Task<bool> { co_return true; });
        layer = std::make_unique<TerminalMouseInteraction>(
            model->terminalController(), world.fixture.instance->scheduler(), clipboard, TerminalView::Options{});
        frames.view = &layer->view();
        const QSize cell = layer->view().cellSize();
        // Leaves 5 pixels at the left and right and 2 at the top and bottom, the same offsets at()
        // uses. With cells of 8 by 16, 80 by 24 cells need 650 by 388.
        layer->resize(columns * cell.width() + 10, rows * cell.height() + 4);
        layer->show();
        world.open();
    }
    void stop()
    {
        // The layer goes before the model, because its destructor still uses the model's
        // controller and terminal.
        layer.reset();
        frames.view = nullptr;
        world.stop();
        model = nullptr;
    }

    std::string screenText() { return world.screenText(); }
    // A frame at a time, with Qt's events.
    bool waitFor(const std::function<bool()>& condition)
    {
        // Each round moves the test's scheduler on by one frame and then lets Qt deliver its
        // events, so timers and painting both progress while the condition is polled.
        return world.waitFor(condition, [this] {
            world.fixture.scheduler->advance(TerminalView::kFrameMs);
            QCoreApplication::processEvents();
        });
    }
    bool waitForText(const std::string& text)
    {
        // On failure the screen is printed, which shows how far the program got.
        const bool found = waitFor([&] { return screenText().find(text) != std::string::npos; });
        EXPECT_TRUE(found) << "waiting for " << text << " on\n" << screenText();
        return found;
    }
    bool waitForFile(const std::filesystem::path& path, const std::string& expected)
    {
        const bool found = waitFor([&] { return readFile(path) == expected; });
        EXPECT_TRUE(found) << path << " holds " << readFile(path) << ", not " << expected;
        return found;
    }

    QWidget* viewport() { return layer->view().viewport(); }
    QPointF at(int column, int row)
    {
        const QSize cell = layer->view().cellSize();
        // Gives the middle of a cell, counted from 0. With cells of 8 by 16, at(4, 9) is x = 5 +
        // 32 + 4 = 41 and y = 2 + 144 + 8 = 154.
        return QPointF(5 + column * cell.width() + cell.width() / 2.0, 2 + row * cell.height() + cell.height() / 2.0);
    }
    // `button` is the one that changed and `buttons` are those held after the event. A move
    // therefore passes NoButton with the left button held, and a release passes the left button
    // with none held.
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, viewport()->mapToGlobal(point), button, buttons, {});
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void click(QPointF point)
    {
        mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        // Runs the clean-up the drag reporter posted on release, so the view's input is no longer
        // suspended when the next event comes.
        world.fixture.scheduler->runPending();
    }
    // A delta of 120 is one notch up, and a negative delta scrolls down.
    void wheel(QPointF point, int delta)
    {
        QWheelEvent event(point, viewport()->mapToGlobal(point), {}, QPoint(0, delta), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void key(int code, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, {}, text);
        QCoreApplication::sendEvent(&layer->view(), &event);
    }
    void type(const QString& text)
    {
        for (QChar c : text) {
            // The key code says nothing here; the character travels in the event's text.
            key(Qt::Key_unknown, QString(c));
        }
    }

    // The logger under the pty, with these modes set; answers its log file.
    std::filesystem::path startLogger(const std::string& modes, int columns = 80)
    {
        const auto log = dir / "bytes.log";
        // Removes the log of the previous case, whose bytes would otherwise be taken for this
        // one's.
        std::filesystem::remove(log);
        const char* source = std::getenv("VARNO_SOURCE_DIR");
        const auto script =
            std::filesystem::path(source != nullptr ? source : ".") / "ui/common/terminal_view/testing/raw_logger.py";
        // The modes go as hex digits, which keeps raw escape bytes out of the argument list.
        start({"python3", script.string(), log.string(), hex(modes)}, columns);
        return log;
    }

    testing::PtyTerminalWorld world;
    ViewFrames frames;
    testing::FakeClipboard clipboard;
    std::filesystem::path dir;
    TerminalModel* model = nullptr;
    std::unique_ptr<TerminalMouseInteraction> layer;
};

TEST_F(TerminalMousePty, TheLoggerReadsTheExactReportBytes)
{
    ASSERT_EQ(std::system("command -v python3 >/dev/null 2>&1"), 0) << "python3 is missing: run scripts/install-deps";
    struct Case
    {
        const char* name;
        std::string modes;
        int columns;
        std::function<void()> act;
        std::string expected;
    };
    // Reports count cells from 1, so at(0, 0) is 1;1 and at(4, 9) is 5;10. SGR ends a press in M
    // and a release in m. The urxvt form adds 32 to the button: 0 gives 32, and a release, 3,
    // gives 35. In the normal form row 1 is "!", 32 + 1, and column 231 would need 263, more than
    // a byte holds. Its length of 12 is given because the text contains NUL bytes, at which a
    // plain literal would end.
    const std::vector<Case> cases = {
        {"sgr drag mode, press and release", "\x1b[?1002h\x1b[?1006h", 80, [this] { click(at(0, 0)); },
         "\x1b[<0;1;1M\x1b[<0;1;1m"},
        {"urxvt clicks", "\x1b[?1000h\x1b[?1015h", 80, [this] { click(at(0, 0)); }, "\x1b[32;1;1M\x1b[35;1;1M"},
        // Column 231 is past the normal form's cap: its character is NUL.
        {"normal above column 223", "\x1b[?1000h", 240, [this] { click(at(230, 0)); },
         std::string("\x1b[M \0!\x1b[M#\0!", 12)},
        {"sgr wheel over column 4, row 9", "\x1b[?1000h\x1b[?1006h", 80, [this] { wheel(at(4, 9), 120); },
         "\x1b[<64;5;10M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = startLogger(c.modes, c.columns);
        // Nothing may be clicked before the program runs and its modes have reached the emulator;
        // the next check confirms that they have.
        ASSERT_TRUE(waitForText("ready"));
        ASSERT_NE(model->terminal().modes().mouse, terminal::MouseTracking::None);
        c.act();
        const bool arrived = waitFor([&] {
            std::string all = readFile(log);
            // Line breaks in the log are dropped, so it does not matter how the bytes were divided
            // over lines.
            std::erase(all, '\n');
            return all == hex(c.expected);
        });
        // Reads the log again, so that a failure shows what had arrived by the end of the wait.
        std::string all = readFile(log);
        std::erase(all, '\n');
        EXPECT_TRUE(arrived) << all << " is not " << hex(c.expected);
    }
}

TEST_F(TerminalMousePty, VimYanksWhatADragSelected)
{
    ASSERT_EQ(std::system("command -v vim >/dev/null 2>&1"), 0) << "vim is missing: run scripts/install-deps";
    const auto text = dir / "hello.txt";
    const auto yanked = dir / "yanked.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before vim
    // opens it.
    std::ofstream(text) << "hello world\n";
    // Vim runs without the user's settings, viminfo or a swap file. F2 writes register 0, which
    // holds the last yank, to a file the test can read.
    start({"vim", "-N", "-u", "NONE", "-i", "NONE", "-n", "-c", "set mouse=a ttymouse=sgr", "-c",
           "nnoremap <F2> :call writefile([getreg('0')], '" + yanked.string() + "')<CR>", text.string()});
    ASSERT_TRUE(waitForText("hello world"));
    // The press must wait for this mode, because without it the reporter declines the drag and the
    // view would select text itself.
    ASSERT_TRUE(waitFor([&] { return model->terminal().modes().mouse == terminal::MouseTracking::Drag; }));
    EXPECT_EQ(model->terminal().modes().encoding, terminal::MouseEncoding::Sgr);
    mouse(QEvent::MouseButtonPress, at(0, 0), Qt::LeftButton, Qt::LeftButton);
    // Vim's selection includes the cell under the cursor, so dragging from column 0 to column 4
    // covers the five letters of "hello".
    for (int column = 1; column <= 4; ++column) {
        mouse(QEvent::MouseMove, at(column, 0), Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, at(4, 0), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(waitForText("-- VISUAL --"));
    type("y");
    // Visual mode ends when the yank is done, so F2 is pressed only after that.
    ASSERT_TRUE(waitFor([&] { return screenText().find("-- VISUAL --") == std::string::npos; }));
    key(Qt::Key_F2);
    // writefile ends each list item with a line break, hence the "\n".
    ASSERT_TRUE(waitForFile(yanked, "hello\n"));
}

TEST_F(TerminalMousePty, LessScrollsOnTheWheel)
{
    const auto file = dir / "long.txt";
    {
        // The block closes the file before less starts reading it.
        std::ofstream out(file);
        for (int k = 1; k <= 200; ++k) {
            out << "row " << k << "\n";
        }
    }
    start({"less", file.string()});
    // Of the 24 rows less keeps the last for its prompt, so "row 23" is the last line of the first
    // page.
    ASSERT_TRUE(waitForText("row 23"));
    ASSERT_TRUE(model->terminal().altScreenActive());
    wheel(at(3, 3), -120 * 5);
    // Five notches down: five lines, by arrow keys or by reports.
    ASSERT_TRUE(waitFor([&] { return model->terminal().line(0).text() == "row 6"; })) << screenText();
    // Two notches up go back from "row 6" to "row 4", which shows that both directions work.
    wheel(at(3, 3), 120 * 2);
    ASSERT_TRUE(waitFor([&] { return model->terminal().line(0).text() == "row 4"; })) << screenText();
}

} // namespace
} // namespace ui
