/*
 * Checks mouse reports at three levels: the text of each encoding, the default rules of each
 * tracking mode, and the wheel handler installed in an emulator. The first calls the encoder
 * directly; the other two switch modes with the escape sequences a program would send, pass events
 * to `mouseInput` and read the result from the output callback. That way the parsing of modes and
 * the sending are covered with the rules.
 */
#include "terminal_emulator.h"
#include "terminal_mouse.h"

#include <gtest/gtest.h>

namespace ui::terminal {
namespace {

TEST(TerminalMouseEncode, ReportTexts)
{
    using E = MouseEncoding;
    const QString esc = QStringLiteral("\x1b");
    // Takes the three characters as sent, with 32 already added, so the cell (0, 0) is 33, 33.
    const auto x10 = [&](char16_t b, char16_t x, char16_t y) { return esc + "[M" + QChar(b) + QChar(x) + QChar(y); };
    struct Case
    {
        const char* name;
        E encoding;
        int code;
        MouseCell cell;
        bool release;
        QString expected;
    };
    // Shift's release is (4 & 28) | 3 = 7, sent as 39. Motion with Ctrl is 16 + 32 = 48, sent as
    // 80. Column index 300 is coordinate 301, which UTF-8 mode sends as 333, or 0x14D, while the
    // normal encoding is past its cap and sends NUL. The pairs at 223 and 224, and at 2015 and
    // 2016, hold both sides of each cap.
    const Case cases[] = {
        {"sgr press at (0, 0)", E::Sgr, 0, {0, 0}, false, esc + "[<0;1;1M"},
        {"sgr release keeps the code", E::Sgr, 0, {0, 0}, true, esc + "[<0;1;1m"},
        {"sgr keeps large coordinates", E::Sgr, 64, {299, 2999}, false, esc + "[<64;300;3000M"},
        {"urxvt press", E::Urxvt, 0, {0, 0}, false, esc + "[32;1;1M"},
        {"urxvt release", E::Urxvt, 0, {0, 0}, true, esc + "[35;1;1M"},
        {"normal release with Shift", E::Normal, kMouseShift, {0, 0}, true, x10(39, 33, 33)},
        {"normal motion with Ctrl", E::Normal, kMouseCtrl + kMouseMotion, {1, 2}, false, x10(80, 34, 35)},
        {"normal at column 300 is NUL", E::Normal, 0, {300, 0}, false, x10(32, 0, 33)},
        {"utf at column 300", E::Utf8, 0, {300, 0}, false, x10(32, 0x14D, 33)},
        {"normal cap 223", E::Normal, 0, {222, 222}, false, x10(32, 255, 255)},
        {"normal past the cap: 224", E::Normal, 0, {223, 223}, false, x10(32, 0, 0)},
        {"utf cap 2015", E::Utf8, 0, {2014, 0}, false, x10(32, 2047, 33)},
        {"utf past the cap: 2016", E::Utf8, 0, {2015, 0}, false, x10(32, 0, 33)},
        {"release keeps the modifier bits only",
         E::Normal,
         2 + kMouseAlt + kMouseCtrl,
         {0, 0},
         true,
         x10(32 + 27, 33, 33)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeTerminalMouseReport(c.encoding, c.code, c.cell, c.release), c.expected) << c.name;
    }
}

// The view's own reports per mode: X10 presses only and no modifier bits, 1000 presses and
// releases, the primary button's drags left to the drag reporter in 1002 and 1003.
TEST(TerminalMouseEncode, DefaultReportsPerMode)
{
    using B = MouseButton;
    using S = MouseButtonState;
    using T = MouseTracking;
    struct Case
    {
        const char* name;
        T mode;
        TerminalMouseEvent event;
        std::optional<QString> expected;
    };
    // The texts are in the SGR form, which the loop below turns on for each case. Buttonless
    // motion with Alt is 32 + 3 + 8 = 43, and column index 4 becomes 5.
    const Case cases[] = {
        {"none reports nothing", T::None, {B::Primary, S::Down, {0, 0}, 0}, std::nullopt},
        {"X10 press without modifier bits", T::X10, {B::Primary, S::Down, {0, 0}, kMouseShift}, "\x1b[<0;1;1M"},
        {"X10 no release", T::X10, {B::Primary, S::Up, {0, 0}, 0}, std::nullopt},
        {"X10 no wheel", T::X10, {B::WheelUp, S::Down, {0, 0}, 0}, std::nullopt},
        {"1000 press with Shift", T::Click, {B::Primary, S::Down, {2, 3}, kMouseShift}, "\x1b[<4;3;4M"},
        {"1000 release", T::Click, {B::Secondary, S::Up, {2, 3}, 0}, "\x1b[<2;3;4m"},
        {"1000 no motion", T::Click, {B::None, S::Move, {2, 3}, 0}, std::nullopt},
        {"1002 primary is the reporter's", T::Drag, {B::Primary, S::Down, {0, 0}, 0}, std::nullopt},
        {"1002 middle press", T::Drag, {B::Middle, S::Down, {0, 0}, 0}, "\x1b[<1;1;1M"},
        {"1002 no buttonless motion", T::Drag, {B::None, S::Move, {0, 0}, 0}, std::nullopt},
        {"1003 buttonless motion", T::Any, {B::None, S::Move, {4, 0}, kMouseAlt}, "\x1b[<43;5;1M"},
        {"1003 wheel down", T::Any, {B::WheelDown, S::Down, {0, 0}, 0}, "\x1b[<65;1;1M"},
    };
    for (const auto& c : cases) {
        // A new terminal for each case, since modes set by one would otherwise still be on in the
        // next.
        TerminalEmulator terminal;
        // At most one of these three writes sets a tracking mode; the others are empty and change
        // nothing.
        terminal.write(c.mode == T::X10 ? "\x1b[?9h" : "");
        terminal.write(c.mode == T::Click ? "\x1b[?1000h" : c.mode == T::Drag ? "\x1b[?1002h" : "");
        terminal.write(c.mode == T::Any ? "\x1b[?1003h" : "");
        terminal.write("\x1b[?1006h");
        // Stops at a mode that was not taken up, as the report checks after it would then fail for
        // the wrong reason.
        ASSERT_EQ(terminal.modes().mouse, c.mode) << c.name;
        std::string sent;
        terminal.onOutput = [&](std::string_view bytes) { sent += bytes; };
        // The return value must agree with the output: true with a report, false with nothing
        // sent.
        EXPECT_EQ(terminal.mouseInput(c.event), c.expected.has_value()) << c.name;
        EXPECT_EQ(QString::fromStdString(sent), c.expected.value_or(QString())) << c.name;
    }
}

TEST(TerminalWheel, ReportsAtTheCellUnderThePointer)
{
    TerminalEmulator terminal;
    // The handler's function reads this variable by reference, so changing it later moves the
    // pointer without installing a new handler.
    std::optional<MouseCell> pointer = MouseCell{4, 9};
    auto handler = std::make_shared<WheelButtonFixMouseHandler>([&] { return pointer; });
    terminal.setMouseHandler(handler);
    std::string sent;
    terminal.onOutput = [&](std::string_view bytes) { sent += bytes; };
    // The event's cell differs from the pointer's and Shift is held, so the report shows which
    // cell was used and that the modifier is dropped.
    const TerminalMouseEvent up{MouseButton::WheelUp, MouseButtonState::Down, {1, 1}, kMouseShift};

    // No wheel reports without a mode that reports them.
    for (const char* mode : {"", "\x1b[?9h"}) {
        terminal.write(mode);
        EXPECT_FALSE(terminal.mouseInput(up)) << mode;
    }
    terminal.write("\x1b[?1000h\x1b[?1006h");
    EXPECT_TRUE(terminal.mouseInput(up));
    // Pointer cell {4, 9} is sent as 5;10, and the code stays 64, not 68 with Shift.
    EXPECT_EQ(sent, "\x1b[<64;5;10M");
    sent.clear();
    // Up is no wheel notch.
    EXPECT_FALSE(terminal.mouseInput({MouseButton::WheelDown, MouseButtonState::Up, {1, 1}, 0}));
    // Without a pointer position, the event's own cell.
    pointer.reset();
    EXPECT_TRUE(terminal.mouseInput({MouseButton::WheelDown, MouseButtonState::Down, {1, 1}, 0}));
    EXPECT_EQ(sent, "\x1b[<65;2;2M");
    sent.clear();
    // Other buttons as the default reports.
    EXPECT_TRUE(terminal.mouseInput({MouseButton::Primary, MouseButtonState::Down, {1, 1}, 0}));
    EXPECT_EQ(sent, "\x1b[<0;2;2M");
}

} // namespace
} // namespace ui::terminal
