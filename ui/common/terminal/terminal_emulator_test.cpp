/*
 * Feeds an emulator bytes as a remote program would and checks what a view would see: line texts,
 * cells, sizes, the cursor row and what the callbacks deliver. The tests build their own
 * emulators, mostly through a fixture that lays one out and collects its output, so no state
 * passes between tests. Main-screen lines are indexed from the oldest scrollback line, so a screen
 * row is found by counting back from the end. Expected numbers follow from the screen height, the
 * scrollback bound and the empty row the cursor holds after a final line break.
 */
#include "terminal_emulator.h"
#include "terminal_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace ui::terminal {
namespace {

// The line break after the last number leaves the cursor on an empty row, which the line counts
// below include.
std::string numberedLines(int first, int last)
{
    std::string out;
    for (int n = first; n <= last; ++n) {
        out += std::to_string(n) + "\r\n";
    }
    return out;
}

// The callback captures `this`, so the object has to stay where it was built; the emulator's
// deleted copy constructor rules out copies.
struct Laidout
{
    TerminalEmulator terminal;
    std::string output;
    Laidout(int columns = 80, int rows = 24)
    {
        terminal.onOutput = [this](std::string_view bytes) { output.append(bytes); };
        terminal.resize(columns, rows, 8, 16);
    }
};

TEST(TerminalEmulator, SizeIsZeroUntilTheFirstValidResize)
{
    TerminalEmulator terminal;
    std::vector<std::array<int, 4>> reported;
    terminal.onResize = [&](int c, int r, int w, int h) { reported.push_back({c, r, w, h}); };
    EXPECT_EQ(terminal.width(), 0);
    EXPECT_EQ(terminal.height(), 0);
    // Zero columns make this size invalid: it is still reported, but the terminal stays not laid
    // out.
    terminal.resize(0, 30, 8, 16);
    EXPECT_EQ(terminal.width(), 0);
    terminal.resize(100, 30, 8, 16);
    EXPECT_EQ(terminal.width(), 100);
    EXPECT_EQ(terminal.height(), 30);
    EXPECT_EQ(terminal.lineCount(), 30);
    EXPECT_EQ(reported, (std::vector<std::array<int, 4>>{{0, 30, 8, 16}, {100, 30, 8, 16}}));
}

TEST(TerminalEmulator, MainScreenKeepsScrollbackAndTheAlternateScreenHasNone)
{
    Laidout t;
    t.terminal.write(numberedLines(1, 600));
    // 600 lines and the cursor's empty row: 577 went above the 24 rows.
    EXPECT_EQ(t.terminal.lineCount(), 601);
    EXPECT_EQ(t.terminal.scrollbackLength(), 577u);
    EXPECT_EQ(t.terminal.line(0).text(), "1");
    // Index 599 is screen row 22 (577 + 22); row 23 is the cursor's empty one.
    EXPECT_EQ(t.terminal.line(599).text(), "600");
    EXPECT_EQ(t.terminal.cursorRow(), 23);

    t.terminal.write("\x1b[?1049h\x1b[Halt");
    EXPECT_TRUE(t.terminal.altScreenActive());
    EXPECT_EQ(t.terminal.lineCount(), 24);
    EXPECT_EQ(t.terminal.line(0).text(), "alt");
    t.terminal.write("\x1b[?1049l");
    EXPECT_FALSE(t.terminal.altScreenActive());
    EXPECT_EQ(t.terminal.lineCount(), 601);
    EXPECT_EQ(t.terminal.line(599).text(), "600");
}

TEST(TerminalEmulator, ScrollbackIsBounded)
{
    Laidout t(20, 5);
    t.terminal.write(numberedLines(1, int(kScrollbackLines) + 100));
    EXPECT_EQ(t.terminal.scrollbackLength(), kScrollbackLines);
    // 10,100 lines and the empty row make 10,101; 5 are on screen, so 10,096 went up and the
    // oldest 96 were dropped. The first one left is 97.
    EXPECT_EQ(t.terminal.line(0).text(), std::to_string(100 - 5 + 2));
}

TEST(TerminalEmulator, AnchorsFollowTheirLinesAndAreLostWithThem)
{
    Laidout t(20, 5);
    t.terminal.write(numberedLines(1, 3));
    const Anchor first = t.terminal.anchorAt(0, 0);
    const Anchor third = t.terminal.anchorAt(2, 1);
    t.terminal.setSelection(Selection{first, third});
    // 41 rows on a 5-row screen push 36 into the scrollback, the three anchored ones among them;
    // their ids must go with them.
    t.terminal.write(numberedLines(4, 40));
    auto range = t.terminal.selectedRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(t.terminal.line(range->startLine).text(), "1");
    EXPECT_EQ(t.terminal.line(range->endLine).text(), "3");
    EXPECT_EQ(range->endColumn, 1);

    // A line scrolled inside a region (not into the scrollback) is gone.
    t.terminal.write("\x1b[2;4r\x1b[2Hkeep\x1b[4H");
    // The screen is the last 5 of 41 lines, so its second row, the top of the region, is index 37.
    const int row = t.terminal.lineCount() - 5 + 1;
    const Anchor inRegion = t.terminal.anchorAt(row, 0);
    ASSERT_EQ(t.terminal.line(row).text(), "keep");
    // The cursor is on the region's bottom row, so the line feed scrolls only rows 2 to 4 and
    // "keep" falls off the region's top.
    t.terminal.write("\n");
    EXPECT_FALSE(t.terminal.lineIndexOf(inRegion.lineId));

    t.terminal.write("\x1b[r" + numberedLines(41, int(kScrollbackLines) + 50));
    EXPECT_FALSE(t.terminal.selectedRange());
}

TEST(TerminalEmulator, AnchorsFollowAResize)
{
    Laidout t(20, 10);
    t.terminal.write(numberedLines(1, 30));
    // Of 31 lines this is index 28, holding "29": near enough to the bottom to stay on screen when
    // only 4 rows are left.
    const int index = t.terminal.lineCount() - 3;
    const std::string text = t.terminal.line(index).text();
    const Anchor anchor = t.terminal.anchorAt(index, 0);
    t.terminal.resize(20, 4, 8, 16);
    ASSERT_TRUE(t.terminal.lineIndexOf(anchor.lineId));
    EXPECT_EQ(t.terminal.line(*t.terminal.lineIndexOf(anchor.lineId)).text(), text);
    // Growing brings scrollback lines back above the anchored row, so its id has to survive the
    // move in that direction too, with a change of width.
    t.terminal.resize(30, 20, 8, 16);
    ASSERT_TRUE(t.terminal.lineIndexOf(anchor.lineId));
    EXPECT_EQ(t.terminal.line(*t.terminal.lineIndexOf(anchor.lineId)).text(), text);
}

TEST(TerminalEmulator, CellsKeepTheirPaletteIndexAndAttributes)
{
    Laidout t;
    t.terminal.write("\x1b[31;1mR\x1b[38;5;200;44mS\x1b[0mT\x1b[38;2;1;2;3mU");
    const auto cells = t.terminal.line(0).cells;
    // Bold must not turn index 1 into its bright counterpart 9; the attribute is kept apart from
    // the color.
    EXPECT_EQ(cells[0].foreground, (CellColor{CellColor::Kind::Palette, 1}));
    EXPECT_TRUE(cells[0].bold);
    EXPECT_EQ(cells[1].foreground, (CellColor{CellColor::Kind::Palette, 200}));
    EXPECT_EQ(cells[1].background, (CellColor{CellColor::Kind::Palette, 4}));
    EXPECT_EQ(cells[2].foreground, CellColor{});
    EXPECT_FALSE(cells[2].bold);
    EXPECT_EQ(cells[3].foreground, (CellColor{CellColor::Kind::Rgb, 0, 1, 2, 3}));
}

TEST(TerminalEmulator, QueriesAreAnsweredThroughTheOutputCallback)
{
    Laidout t;
    t.terminal.write("\x1b[c");
    EXPECT_EQ(t.output, "\x1b[?1;2c");
    t.output.clear();
    // The cursor report is 1-based: after two characters the cursor is at column index 2, sent as
    // 3.
    t.terminal.write("ab\x1b[6n");
    EXPECT_EQ(t.output, "\x1b[1;3R");
}

TEST(TerminalEmulator, KeysAndPastes)
{
    Laidout t;
    t.terminal.sendKey(TerminalKey::Up);
    t.terminal.sendText(U"é");
    t.terminal.sendText(U"c", KeyModifiers{.ctrl = true});
    t.terminal.sendKey(TerminalKey::Enter);
    // In order: Up, é as two UTF-8 bytes, Ctrl+C as byte 3, and Enter as a bare carriage return.
    EXPECT_EQ(t.output, "\x1b[A\xc3\xa9\x03\r");
    t.output.clear();
    t.terminal.paste("one\ntwo");
    EXPECT_EQ(t.output, "one\ntwo");
    t.output.clear();
    t.terminal.write("\x1b[?2004h");
    t.terminal.paste("one\ntwo");
    EXPECT_EQ(t.output, "\x1b[200~one\ntwo\x1b[201~");
    t.output.clear();
    t.terminal.write("\x1b[?2004l");
    t.terminal.paste("x");
    EXPECT_EQ(t.output, "x");
}

// libvterm drops a character cut at the end of a write; the tap holds the start for the next.
TEST(TerminalEmulator, CharactersSplitAcrossWritesStayWhole)
{
    const std::string text = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z";
    // The 11 bytes hold characters of one to four bytes, so the cuts fall both between and inside
    // them. A new terminal for each cut keeps held bytes from reaching the next.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        Laidout t;
        t.terminal.write(text.substr(0, cut));
        t.terminal.write(text.substr(cut));
        EXPECT_EQ(t.terminal.line(0).text(), text) << "split at " << cut;
    }
    Laidout t;
    for (char c : text) {
        t.terminal.write(std::string(1, c));
    }
    EXPECT_EQ(t.terminal.line(0).text(), text);
    // A cut character that never completes, or a malformed one just before the cut, shows as
    // in one write.
    Laidout broken;
    // Two bytes of a three-byte character, then a letter that cannot continue it: one U+FFFD
    // stands for the pair.
    broken.terminal.write("x\xe4\xb8");
    broken.terminal.write("y");
    EXPECT_EQ(broken.terminal.line(0).text(), "x\xef\xbf\xbdy");
    // A truncated character, the same one complete, then two lone lead bytes. The single write
    // sets the expected text, so the test asks for equal results, not for a certain number of
    // replacement characters.
    const std::string malformed = "a\xe4\xb8\xe4\xb8\xad\xec\xec z";
    Laidout whole;
    whole.terminal.write(malformed);
    for (std::size_t cut = 1; cut < malformed.size(); ++cut) {
        Laidout split;
        split.terminal.write(malformed.substr(0, cut));
        split.terminal.write(malformed.substr(cut));
        EXPECT_EQ(split.terminal.line(0).text(), whole.terminal.line(0).text()) << "split at " << cut;
    }
}

TEST(TerminalEmulator, DamageIsReportedAndTitlesArriveWhole)
{
    Laidout t;
    std::vector<Damage> damage;
    std::string title;
    t.terminal.onDamage = [&](const Damage& d) { damage.push_back(d); };
    t.terminal.onTitle = [&](const std::string& text) { title = text; };
    t.terminal.write("\x1b[3Hhello");
    ASSERT_FALSE(damage.empty());
    // CSI 3 H counts rows from 1, damage from 0.
    EXPECT_EQ(damage.front().startRow, 2);
    t.terminal.write("\x1b]2;a remote title\x07");
    EXPECT_EQ(title, "a remote title");
}

} // namespace
} // namespace ui::terminal
