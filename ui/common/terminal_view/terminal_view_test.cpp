// The terminal view and its pointer layer under the offscreen platform: synthetic key, mouse,
// wheel and input-method events, the scheduler stepped between them, pixels read back.

#include "terminal_mouse_interaction.h"

#include <fake_clipboard.h>
#include <scheduler.h>
#include <screenshot.h>
#include <tarnwick_terminal.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ui {
namespace {

using Permission = terminal::TerminalClipboardWritePermission;

Task<bool> acceptWrite(QString)
{
    co_return true;
}

// Tests feed escape sequences to the emulator or synthetic events to the widgets, then look at the
// bytes in sent, the selection or rendered pixels. Scheduler time stands still until a test
// advances it, which makes frames and timers exact.
class TerminalViewTest : public ::testing::Test
{
protected:
    explicit TerminalViewTest(int columns = 80, int rows = 24) { build(columns, rows); }

    void build(int columns, int rows, double opacity = 1.0)
    {
        // A test may call build again for other options. The old layer goes first, so that two
        // layers are never attached to the same controller at once here.
        layer.reset();
        TerminalView::Options options;
        options.backgroundOpacity = opacity;
        layer = std::make_unique<TerminalMouseInteraction>(controller, scheduler, clipboard, options);
        // Fixed so that the modifier mapping does not depend on the machine running the tests.
        view().setKeyPlatform(KeyPlatform::linuxDesktop);
        const QSize cell = view().cellSize();
        // Room for the grid plus the view's margins, 5 pixels at each side and 2 above and below;
        // at() and pixelOfCell() start from the same 5 and 2.
        layer->resize(columns * cell.width() + 10, rows * cell.height() + 4);
        layer->show();
        QCoreApplication::processEvents();
        // Bytes pile up in sent until takeSent() collects them.
        terminal.onOutput = [this](std::string_view bytes) { sent += bytes; };
    }

    TerminalView& view() { return layer->view(); }
    QWidget* viewport() { return view().viewport(); }
    // The centre of a cell, counted from 0. With cells of 8 x 16 pixels, at(1, 1) would be (5 + 8
    // + 4, 2 + 16 + 8) = (17, 26).
    QPointF at(int column, int row)
    {
        const QSize cell = view().cellSize();
        return QPointF(5 + column * cell.width() + cell.width() / 2.0, 2 + row * cell.height() + cell.height() / 2.0);
    }
    // Sent synchronously to the viewport. As in Qt's own events, button is the one that changed
    // and buttons those still held: a press has the button in both, a drag only in buttons, a
    // release only in button.
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, point, viewport()->mapToGlobal(point), button, buttons, modifiers);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void press(QPointF p, Qt::KeyboardModifiers m = {})
    {
        mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
    }
    void drag(QPointF p, Qt::KeyboardModifiers m = {}) { mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m); }
    void release(QPointF p, Qt::KeyboardModifiers m = {})
    {
        mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
    }
    // delta is in eighths of a degree: 120 is one notch of a common wheel, and positive values
    // turn away from the user, which scrolls up.
    void wheel(QPointF p, int delta)
    {
        QWheelEvent event(p, viewport()->mapToGlobal(p), {}, QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    // Goes to the view itself, unlike the mouse events, which go to its viewport. Being sent
    // directly, it arrives without keyboard focus.
    void key(int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        QCoreApplication::sendEvent(&view(), &event);
    }
    // A frame tick, then the paints it asked for.
    void frame()
    {
        scheduler.advance(TerminalView::kFrameMs);
        QCoreApplication::processEvents();
    }
    QImage render()
    {
        // Lets pending damage settle first, so the image shows what was last written.
        frame();
        QImage image(viewport()->size(), QImage::Format_ARGB32);
        // Starting from transparent pixels, and rendering without the window background, leaves
        // the view's own alpha in the image. BackgroundOpacity depends on this.
        image.fill(Qt::transparent);
        viewport()->render(&image, QPoint(), QRegion(), {});
        return image;
    }
    // The default offset of one pixel from the cell's top left corner reads the background of a
    // blank cell.
    QColor pixelOfCell(const QImage& image, int column, int row, int dx = 1, int dy = 1)
    {
        const QSize cell = view().cellSize();
        return image.pixelColor(5 + column * cell.width() + dx, 2 + row * cell.height() + dy);
    }
    // Empties the buffer too, so each check sees only the bytes sent since the previous call.
    std::string takeSent() { return std::exchange(sent, {}); }
    std::string selected() { return terminal.selectedText(); }

    terminal::TarnwickTerminal terminal{[] { return Permission::allowed; }, [](const QString&) {},
                                        [](const QString&) {}, &acceptWrite};
    terminal::TerminalController controller{terminal};
    ManualScheduler scheduler;
    testing::FakeClipboard clipboard;
    std::string sent;
    // Declared last, so it is destroyed first, while the controller, scheduler and clipboard it
    // was given still exist.
    std::unique_ptr<TerminalMouseInteraction> layer;
};

using TerminalViewInput = TerminalViewTest;
using TerminalViewPaint = TerminalViewTest;
using TerminalWheel = TerminalViewTest;
using TerminalDragReporter = TerminalViewTest;
using TerminalViewScreenshots = TerminalViewTest;

// --- keys and text ---------------------------------------------------------------------------

TEST_F(TerminalViewInput, KeysReachTheEmulatorAsBytes)
{
    struct Case
    {
        const char* name;
        KeyPlatform platform;
        const char* modes;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::string expected;
    };
    const auto pc = KeyPlatform::linuxDesktop;
    // On macOS Qt reports Cmd as ControlModifier and the physical Control as MetaModifier, hence
    // the two macOS rows. The 2 in "1;2D" is 1 plus 1 for Shift. Backspace carries the text 08 but
    // must send 7f, so the key decides there and not its text.
    const Case cases[] = {
        {"Up, normal cursor keys", pc, "\x1b[?1l", Qt::Key_Up, {}, {}, "\x1b[A"},
        {"Up, application cursor keys", pc, "\x1b[?1h", Qt::Key_Up, {}, {}, "\x1bOA"},
        {"Left with Shift", pc, "\x1b[?1l", Qt::Key_Left, Qt::ShiftModifier, {}, "\x1b[1;2D"},
        {"Enter", pc, "", Qt::Key_Return, {}, "\r", "\r"},
        {"Backspace", pc, "", Qt::Key_Backspace, {}, "\x08", "\x7f"},
        {"Ctrl+C on Linux", pc, "", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {"Ctrl+C on macOS is Meta", KeyPlatform::macOS, "", Qt::Key_C, Qt::MetaModifier, {}, "\x03"},
        {"Cmd+C on macOS sends nothing", KeyPlatform::macOS, "", Qt::Key_C, Qt::ControlModifier, "\x03", ""},
        {"Super+X on Linux sends nothing", pc, "", Qt::Key_X, Qt::MetaModifier, "x", ""},
        {"Alt+x", pc, "", Qt::Key_X, Qt::AltModifier, "x", "\x1bx"},
        {"text", pc, "", Qt::Key_unknown, {}, QString::fromUtf8("é"), "\xc3\xa9"},
        {"F5", pc, "", Qt::Key_F5, {}, {}, "\x1b[15~"},
    };
    // The cases share one emulator, and a mode outlives its case. That is why "Left with Shift"
    // sets ?1l again after the application cursor keys case; an empty modes string changes
    // nothing.
    for (const auto& c : cases) {
        view().setKeyPlatform(c.platform);
        terminal.write(c.modes);
        key(c.key, c.modifiers, c.text);
        EXPECT_EQ(takeSent(), c.expected) << c.name;
    }
}

TEST_F(TerminalViewInput, InputMethodCommitText)
{
    // Text still being composed has no commit string and must not reach the program.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(&view(), &composing);
    EXPECT_EQ(takeSent(), "");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QCoreApplication::sendEvent(&view(), &commit);
    // The two characters as UTF-8, three bytes each.
    EXPECT_EQ(takeSent(), "\xe6\x97\xa5\xe6\x9c\xac");
}

TEST_F(TerminalViewInput, CopyPasteAndSelectAll)
{
    terminal.write("hello world\r\nsecond line");
    press(at(0, 0));
    drag(at(4, 0));
    // The cell under the pointer belongs to the selection: columns 0 to 4 give the five letters of
    // "hello".
    release(at(4, 0));
    EXPECT_EQ(selected(), "hello");
    // Cmd is Super on Linux; Ctrl+C stays the shell's.
    key(Qt::Key_C, Qt::MetaModifier);
    EXPECT_EQ(clipboard.text(), "hello");
    EXPECT_EQ(takeSent(), "");

    clipboard.setText("pasted");
    key(Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(takeSent(), "pasted");
    // Pasting drops the selection; the loop further down uses this to notice an unwanted paste.
    EXPECT_FALSE(controller.selection());
    // Bracketed paste: the program now gets the text between the markers 200~ and 201~.
    terminal.write("\x1b[?2004h");
    key(Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(takeSent(), "\x1b[200~pasted\x1b[201~");

    key(Qt::Key_A, Qt::MetaModifier);
    // Rows are joined by a bare line feed, although they were written with CR LF.
    EXPECT_EQ(selected(), "hello world\nsecond line");

    // Cmd with another modifier is no copy, paste or select-all, and reaches the program neither.
    const Qt::KeyboardModifiers others[] = {Qt::ShiftModifier, Qt::AltModifier, Qt::ControlModifier};
    for (const auto other : others) {
        // The event carries the text "v", so a key that slipped through as plain input would show
        // up in sent.
        key(Qt::Key_V, Qt::MetaModifier | other, "v");
        EXPECT_EQ(takeSent(), "") << other;
        EXPECT_TRUE(controller.selection()) << other;
        key(Qt::Key_C, Qt::MetaModifier | other);
        // The whole screen is still selected, so a copy would have replaced "pasted".
        EXPECT_EQ(clipboard.text(), "pasted") << other;
    }
    // Cleared first, so that a selection afterwards could only come from the Shift+Cmd+A below.
    controller.clearSelection();
    key(Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_FALSE(controller.selection());
}

TEST_F(TerminalViewInput, CmdCReachesTheSystemClipboard)
{
    QtClipboard system;
    // A second layer on the fixture's controller, given the real clipboard wrapper instead of the
    // fake, so the copy is followed as far as QGuiApplication's clipboard.
    TerminalMouseInteraction shown(controller, scheduler, system, {});
    shown.resize(400, 200);
    shown.show();
    QCoreApplication::processEvents();
    shown.view().setKeyPlatform(KeyPlatform::linuxDesktop);
    terminal.write("copied text");
    shown.view().selectAll();
    QKeyEvent cmdC(QEvent::KeyPress, Qt::Key_C, Qt::MetaModifier);
    QCoreApplication::sendEvent(&shown.view(), &cmdC);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied text");
}

TEST_F(TerminalViewInput, DoubleClickSelectsAWord)
{
    terminal.write("ls ~/src/a_b-1.2/x.txt  next");
    // Column 8 is the slash after "src". The word runs from column 3 to 21, over slashes, dots,
    // the dash, the underscore and the tilde, and stops at the blanks.
    mouse(QEvent::MouseButtonDblClick, at(8, 0), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(selected(), "~/src/a_b-1.2/x.txt");
}

TEST_F(TerminalViewInput, SuspendedPointerNeitherSelectsNorReports)
{
    terminal.write("hello world");
    controller.setSuspended(true);
    press(at(0, 0));
    drag(at(4, 0));
    release(at(4, 0));
    EXPECT_FALSE(controller.selection());
    // Turned on while suspended: the first click must send nothing, and the same click after the
    // suspension must send both reports. SGR cells count from 1, and the final M is a press, m a
    // release.
    terminal.write("\x1b[?1000h\x1b[?1006h");
    press(at(0, 0));
    release(at(0, 0));
    EXPECT_EQ(takeSent(), "");
    controller.setSuspended(false);
    press(at(0, 0));
    release(at(0, 0));
    EXPECT_EQ(takeSent(), "\x1b[<0;1;1M\x1b[<0;1;1m");
}

TEST_F(TerminalViewInput, NoFocusBeforeThePageAllowsIt)
{
    EXPECT_EQ(view().focusPolicy(), Qt::NoFocus);
    view().setFocusAllowed(true);
    EXPECT_EQ(view().focusPolicy(), Qt::StrongFocus);
}

// Shift 4, Alt 8 and the physical Control 16 on either platform's mapping; Cmd adds nothing.
TEST(TerminalMouseEncode, ModifierBitsFollowThePhysicalKeys)
{
    struct Case
    {
        KeyPlatform platform;
        Qt::KeyboardModifiers modifiers;
        int bits;
    };
    // On macOS the physical Control arrives as MetaModifier. With all four modifiers the last case
    // gives 4 + 8 + 16 = 28, ControlModifier (Cmd) adding nothing.
    const Case cases[] = {
        {KeyPlatform::linuxDesktop, Qt::ShiftModifier, terminal::kMouseShift},
        {KeyPlatform::linuxDesktop, Qt::AltModifier, terminal::kMouseAlt},
        {KeyPlatform::linuxDesktop, Qt::ControlModifier, terminal::kMouseCtrl},
        {KeyPlatform::linuxDesktop, Qt::MetaModifier, 0},
        {KeyPlatform::macOS, Qt::MetaModifier, terminal::kMouseCtrl},
        {KeyPlatform::macOS, Qt::ControlModifier, 0},
        {KeyPlatform::macOS, Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier,
         terminal::kMouseShift | terminal::kMouseAlt | terminal::kMouseCtrl},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalMouseModifiers(c.modifiers, c.platform), c.bits) << int(c.modifiers);
    }
}

// --- painting --------------------------------------------------------------------------------

TEST_F(TerminalViewPaint, CellColoursAndInverse)
{
    const TerminalTheme theme = terminalPageTheme();
    // Each pass writes two blank cells, so colour k lands in column 2k (codes 40 to 47) and its
    // bright partner k + 8 in column 2k + 1 (100 to 107). The inverse blank follows in column 16.
    for (int k = 0; k < 8; ++k) {
        terminal.write("\x1b[4" + std::to_string(k) + "m \x1b[10" + std::to_string(k) + "m \x1b[0m");
    }
    terminal.write("\x1b[7m \x1b[0m");
    const QImage image = render();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(pixelOfCell(image, 2 * k, 0), theme.ansi[std::size_t(k)]) << k;
        EXPECT_EQ(pixelOfCell(image, 2 * k + 1, 0), theme.ansi[std::size_t(k + 8)]) << k + 8;
    }
    // Inverse draws the foreground as the background.
    EXPECT_EQ(pixelOfCell(image, 16, 0), theme.foreground);
    EXPECT_EQ(pixelOfCell(image, 20, 5), theme.background);
}

// The block cursor follows a move without other damage, and hides with DECTCEM.
TEST_F(TerminalViewPaint, TheBlockCursorMovesAndHides)
{
    const QColor background = terminalPageTheme().background;
    // CUP counts from 1, so 5;10 is column 9, row 4 for pixelOfCell.
    terminal.write("\x1b[5;10H");
    QImage image = render();
    EXPECT_NE(pixelOfCell(image, 9, 4), background);
    terminal.write("\x1b[6;10H");
    image = render();
    // No text changed here, so the old cell is clean only if moving the cursor repaints the cell
    // it left.
    EXPECT_EQ(pixelOfCell(image, 9, 4), background);
    EXPECT_NE(pixelOfCell(image, 9, 5), background);
    terminal.write("\x1b[?25l");
    EXPECT_EQ(pixelOfCell(render(), 9, 5), background);
}

TEST_F(TerminalViewPaint, BackgroundOpacity)
{
    build(80, 24, kTerminalPageBackgroundOpacity);
    const QColor pixel = pixelOfCell(render(), 40, 10);
    // 0.7 * 255 is 178.5, so the tolerance of 1 accepts rounding to either side.
    EXPECT_NEAR(pixel.alpha(), 0.7 * 255, 1);
    // rgb() ignores alpha, so this compares the colour alone.
    EXPECT_EQ(pixel.rgb(), terminalPageTheme().background.rgb());
}

TEST_F(TerminalViewPaint, AWideCharacterSpansTwoCells)
{
    // And a bold character in the last column: runs keep to the grid.
    terminal.write("\x1b[31m\xe6\x97\xa5\x1b[0mx\x1b[1;60H\x1b[1;31mM");
    const auto line = terminal.line(0);
    ASSERT_EQ(line.cells[0].width, 2);
    const QImage image = render();
    // Ink of the wide glyph in both of its cells, and the next character in the third.
    const auto inked = [&](int column) {
        const QSize cell = view().cellSize();
        int count = 0;
        for (int y = 0; y < cell.height(); ++y) {
            for (int x = 0; x < cell.width(); ++x) {
                // Counts only pixels of exactly the red the glyphs are drawn in; blended edge
                // pixels do not match. The "x" has the default colour, so red in its cell would be
                // spill from the wide glyph.
                if (image.pixelColor(5 + column * cell.width() + x, 2 + y) == terminalPageTheme().ansi[1]) {
                    ++count;
                }
            }
        }
        return count;
    };
    EXPECT_GT(inked(0), 0);
    EXPECT_GT(inked(1), 0);
    EXPECT_EQ(inked(2), 0);
    // CUP 1;60 puts the bold M in column 59. Its neighbours must stay free of red, so bold text
    // neither shifts nor widens its run.
    EXPECT_GT(inked(59), 0);
    EXPECT_EQ(inked(58), 0);
    EXPECT_EQ(inked(60), 0);
}

TEST_F(TerminalViewPaint, FrameNotifierFiresAfterARealPaint)
{
    terminal::TerminalEmulator fresh;
    terminal::TerminalController freshController(fresh);
    TerminalMouseInteraction hidden(freshController, scheduler, clipboard, {});
    int frames = 0;
    hidden.view().afterNextFrame([&] { ++frames; });
    // Asking for a frame while hidden must not run the callback, and the emulator still has no
    // size. Showing the view brings both.
    hidden.view().requestFrame();
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(fresh.width(), 0);
    hidden.resize(400, 200);
    hidden.show();
    QCoreApplication::processEvents();
    EXPECT_GT(fresh.width(), 0);
    EXPECT_EQ(frames, 1);
}

TEST_F(TerminalViewPaint, CoalescesDamageIntoFrames)
{
    // Handles paints still pending from building the layer, so they cannot be counted below.
    QCoreApplication::processEvents();
    const int before = view().paintCount();
    for (int k = 0; k < 500; ++k) {
        terminal.write("line " + std::to_string(k) + "\r\n");
        QCoreApplication::processEvents();
    }
    // Events were processed after every write, but the scheduler did not move, so no frame tick
    // came. One tick then pays for all 500 writes with one paint.
    EXPECT_EQ(view().paintCount(), before);
    frame();
    EXPECT_EQ(view().paintCount(), before + 1);
    // A view standing at the bottom follows new output.
    EXPECT_EQ(view().scrollTop(), view().maxScrollTop());
}

// --- wheel -----------------------------------------------------------------------------------

TEST_F(TerminalWheel, FallsBackToLinesOrArrowKeys)
{
    for (int k = 0; k < 100; ++k) {
        terminal.write("line\r\n");
    }
    frame();
    const int bottom = view().maxScrollTop();
    ASSERT_GT(bottom, 10);
    wheel(at(3, 3), 120);
    EXPECT_EQ(view().scrollTop(), bottom - TerminalView::kWheelLines);
    wheel(at(3, 3), -120);
    EXPECT_EQ(view().scrollTop(), bottom);
    EXPECT_EQ(takeSent(), "");

    // The alternate screen turns the wheel into cursor keys, one per notch rather than
    // kWheelLines: -240 is two notches down, so two Down keys.
    terminal.write("\x1b[?1049h");
    frame();
    wheel(at(3, 3), -240);
    EXPECT_EQ(takeSent(), "\x1b[B\x1b[B");
    terminal.write("\x1b[?1h");
    wheel(at(3, 3), 120);
    EXPECT_EQ(takeSent(), "\x1bOA");
    // A mode that reports wheels: the report at the cell under the pointer.
    terminal.write("\x1b[?1000h\x1b[?1006h");
    wheel(at(4, 9), 120);
    // 64 is the SGR button for wheel up, and the cell (4, 9) is reported as 5;10.
    EXPECT_EQ(takeSent(), "\x1b[<64;5;10M");
}

// --- drag reports ----------------------------------------------------------------------------

TEST_F(TerminalDragReporter, States)
{
    enum class End
    {
        released,
        lost,
        modeChanged,
    };
    struct Case
    {
        const char* mode;
        End end;
        std::string expected;
    };
    // In the 1002 case the press in cell (1, 1) gives 0;2;2M. The two moves in column 3 give
    // 32;4;2M twice, 32 being the motion flag on button 0, and the release gives 0;4;2m.
    const Case cases[] = {
        // 1000 is the view's: press and release, no motion.
        {"1000", End::released, "\x1b[<0;2;2M\x1b[<0;4;2m"},
        {"1002", End::released, "\x1b[<0;2;2M\x1b[<32;4;2M\x1b[<32;4;2M\x1b[<0;4;2m"},
        {"1003", End::released, "\x1b[<0;2;2M\x1b[<32;4;2M\x1b[<32;4;2M\x1b[<0;4;2m"},
        // The button is found up on a move: the release is still sent.
        {"1002", End::lost, "\x1b[<0;2;2M\x1b[<32;4;2M\x1b[<32;4;2M\x1b[<0;5;2m"},
        // The mode ends during the drag: no motion and no release is owed.
        {"1002", End::modeChanged, "\x1b[<0;2;2M\x1b[<32;4;2M\x1b[<32;4;2M"},
    };
    for (const auto& c : cases) {
        terminal.write(std::string("\x1b[?") + c.mode + "h\x1b[?1006h");
        press(at(1, 1));
        drag(at(3, 1));
        // One report per move event, also within one cell.
        drag(at(3, 1) + QPointF(1, 0));
        const bool reporter = std::string(c.mode) != "1000";
        // In the two modes that report motion, the controller is suspended for the length of the
        // drag, so the view neither selects nor sends a report of its own.
        EXPECT_EQ(controller.suspended(), reporter) << c.mode;
        if (c.end == End::lost) {
            // A move with no button held stands for a release that never arrived. The release
            // report takes the cell of this move, column 5.
            mouse(QEvent::MouseMove, at(4, 1), Qt::NoButton, Qt::NoButton);
        } else {
            if (c.end == End::modeChanged) {
                terminal.write(std::string("\x1b[?") + c.mode + "l");
                drag(at(4, 1));
            }
            release(at(3, 1));
            // Lifted only after the end event went to every handler.
            EXPECT_EQ(controller.suspended(), reporter) << c.mode;
        }
        // Lifting the suspension is left to the scheduler, so it takes effect only when pending
        // work runs.
        scheduler.runPending();
        EXPECT_FALSE(controller.suspended()) << c.mode;
        EXPECT_FALSE(layer->dragReporter().active()) << c.mode;
        EXPECT_FALSE(controller.selection()) << c.mode;
        EXPECT_EQ(takeSent(), c.expected) << c.mode << " " << int(c.end);
        // The emulator is shared by the cases, so the mode is switched off before the next one.
        terminal.write(std::string("\x1b[?") + c.mode + "l");
    }
}

TEST_F(TerminalDragReporter, ModifiersAndAControllerChange)
{
    terminal.write("\x1b[?1003h\x1b[?1006h");
    // Shift, Alt and the physical Control; Super (Cmd on Linux) adds nothing.
    press(at(0, 0), Qt::ShiftModifier | Qt::MetaModifier);
    drag(at(1, 0), Qt::ControlModifier | Qt::AltModifier);
    // The press has 4 for Shift. The move has 56: 32 for motion, 8 for Alt and 16 for Control.
    EXPECT_EQ(takeSent(), "\x1b[<4;1;1M\x1b[<56;2;1M");

    terminal::TerminalController other(terminal);
    // Changing the controller in the middle of a drag moves the suspension from the old one to the
    // new, and the release then lifts it from the new one.
    layer->dragReporter().updateController(&other);
    EXPECT_FALSE(controller.suspended());
    EXPECT_TRUE(other.suspended());
    release(at(1, 0));
    scheduler.runPending();
    EXPECT_FALSE(other.suspended());
    EXPECT_EQ(takeSent(), "\x1b[<0;2;1m");
    // Buttonless motion in 1003 is the view's report.
    mouse(QEvent::MouseMove, at(2, 0), Qt::NoButton, Qt::NoButton);
    // 35 is the motion flag 32 plus 3, the code for no button.
    EXPECT_EQ(takeSent(), "\x1b[<35;3;1M");
}

// --- auto-scroll -----------------------------------------------------------------------------

class TerminalAutoScroll : public TerminalViewTest
{
protected:
    TerminalAutoScroll()
    {
        for (int k = 0; k < 60; ++k) {
            terminal.write("line " + std::to_string(k) + "\r\n");
        }
        frame();
        view().setScrollTop(0);
        press(at(0, 2));
    }
    // Ten pixels under the viewport's lower edge, where a drag starts scrolling down.
    QPointF below() { return QPointF(20, viewport()->height() + 10); }
};

TEST_F(TerminalAutoScroll, ScrollsEvery50MsUntilTheEnd)
{
    drag(below());
    // The first line scrolls with the move itself; the timer brings the next one 50 ms later.
    EXPECT_EQ(view().scrollTop(), 1);
    scheduler.advance(49);
    EXPECT_EQ(view().scrollTop(), 1);
    scheduler.advance(1);
    EXPECT_EQ(view().scrollTop(), 2);
    // Time for 100 steps, more than the 60 lines need, so scrolling has to stop by itself at the
    // end.
    scheduler.advance(50 * 100);
    EXPECT_EQ(view().scrollTop(), view().maxScrollTop());
    EXPECT_FALSE(layer->autoScrolling());
    // The selection runs from the anchor to the last row shown.
    release(below());
    EXPECT_EQ(selected().substr(0, 13), "line 2\nline 3");
    EXPECT_FALSE(layer->selectionDragActive());
}

TEST_F(TerminalAutoScroll, StopsWhenThePointerComesBack)
{
    drag(below());
    scheduler.advance(100);
    // Whatever the timer has reached by now must hold for the next 500 ms, which would otherwise
    // be ten more steps.
    const int top = view().scrollTop();
    drag(at(5, 5));
    EXPECT_FALSE(layer->autoScrolling());
    scheduler.advance(500);
    EXPECT_EQ(view().scrollTop(), top);
}

TEST_F(TerminalAutoScroll, EndsOnAScreenSwitchALostAnchorOrAResize)
{
    drag(below());
    ASSERT_TRUE(layer->autoScrolling());
    // A narrower view has fewer columns. The resize ends the drag at once, without a release or a
    // timer step.
    layer->resize(layer->width() - 40, layer->height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer->selectionDragActive());
    EXPECT_FALSE(layer->autoScrolling());

    press(at(0, 2));
    drag(below());
    terminal.write("\x1b[?1049h");
    // The screen switch is noticed at the next 50 ms step, not during the write.
    scheduler.advance(50);
    EXPECT_FALSE(layer->selectionDragActive());
    EXPECT_FALSE(layer->autoScrolling());

    terminal.write("\x1b[?1049l");
    frame();
    // Back to the top, so that the anchor pressed in row 1 lies in the scrollback that CSI 3 J
    // clears.
    view().setScrollTop(0);
    press(at(0, 1));
    drag(below());
    ASSERT_TRUE(layer->autoScrolling());
    // CSI 3 J takes the anchor's line out of the scrollback.
    terminal.write("\x1b[3J");
    scheduler.advance(50);
    EXPECT_FALSE(layer->selectionDragActive());
    EXPECT_FALSE(layer->autoScrolling());
}

// --- screenshots -----------------------------------------------------------------------------

std::string stream(const char* name)
{
    // Without the variable the path is relative to the working directory. A file that cannot be
    // opened gives an empty string, and ThemeAndVim then fails at its check for the alternate
    // screen.
    const char* source = std::getenv("VARNO_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(source != nullptr ? source : ".") / "ui/common/terminal/testing/streams" /
                         name,
                     std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(TerminalViewScreenshots, ThemeAndVim)
{
    build(80, 24, kTerminalPageBackgroundOpacity);
    terminal.write("The 16 colours:\r\n");
    for (int k = 0; k < 16; ++k) {
        // Codes 40 to 47, then 92 + 8 = 100 up to 107 for the bright half. The padding makes every
        // swatch four cells wide, for one digit or two.
        terminal.write("\x1b[" + std::to_string(k < 8 ? 40 + k : 92 + k) + "m " + std::to_string(k) +
                       (k < 10 ? "  " : " "));
    }
    terminal.write("\x1b[0m\r\n");
    for (int k = 0; k < 16; ++k) {
        // Foregrounds in the same way: 30 to 37, then 82 + 8 = 90 up to 97.
        terminal.write("\x1b[" + std::to_string(k < 8 ? 30 + k : 82 + k) + "m" + "fg" + std::to_string(k) + " ");
    }
    terminal.write("\x1b[0m\r\n\r\n\x1b[1mbold\x1b[0m \x1b[4munderline\x1b[0m \x1b[7minverse\x1b[0m "
                   "\x1b[3mitalic\x1b[0m \x1b[1;4;31mbold red underlined\x1b[0m\r\n\r\n");
    terminal.write("\xe4\xb8\xad\xe6\x96\x87\xe3\x81\xa8\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa8"
                   "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 CJK\r\n");
    terminal.write("emoji: \xf0\x9f\x98\x80 \xf0\x9f\x9a\x80 \xe2\x9c\x85\r\n\r\n");
    terminal.write("selected text here\r\n$ ");
    // Row 9, counted from 0, is the "selected text here" line; columns 0 to 12 cover "selected
    // text".
    press(at(0, 9));
    drag(at(12, 9));
    release(at(12, 9));
    // Runs the frame tick, so the text and selection are painted before the screenshot; the image
    // itself is not used.
    render();
    const std::string theme = testing::screenshot(*layer, "terminal_view_theme");
    EXPECT_FALSE(theme.empty());

    // Resets the attributes, moves the cursor home and clears the screen, so nothing of the first
    // picture is left under the recorded stream.
    terminal.write("\x1b[0m\x1b[H\x1b[2J");
    terminal.write(stream("vim_editing.bin"));
    // The recording must leave the alternate screen on; otherwise the second screenshot would not
    // show the editor.
    ASSERT_TRUE(terminal.altScreenActive());
    render();
    const std::string vim = testing::screenshot(*layer, "terminal_view_vim");
    EXPECT_FALSE(vim.empty());
}

} // namespace
} // namespace ui
