#pragma once

// The terminal emulator component: libvterm behind our SequenceTap, with our own scrollback.
// The main screen keeps kScrollbackLines above its rows; the alternate screen has none. Lines
// carry ids so a selection's anchors follow their lines as they scroll, and are lost when their
// line goes. Cells keep their palette index, so a view's theme applies. No widget here: the
// view draws `line(i)` and reports its size through `resize`.

#include "sequence_tap.h"
#include "terminal_mouse.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace ui::terminal {

struct CellColor
{
    enum class Kind : std::uint8_t
    {
        Default,
        Palette,
        Rgb,
    };
    Kind kind = Kind::Default;
    std::uint8_t index = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const CellColor&) const = default;
};

struct Cell
{
    static constexpr int kMaxChars = 6;
    // The right half of a wide character.
    static constexpr char32_t kWideContinuation = 0xFFFFFFFFu;
    std::array<char32_t, kMaxChars> chars{};
    std::uint8_t width = 1;
    bool bold = false, italic = false, blink = false, reverse = false, strike = false;
    std::uint8_t underline = 0;
    CellColor foreground, background;
};

struct TerminalLine
{
    std::uint64_t id = 0;
    std::vector<Cell> cells;
    // The line's characters, blanks at its end removed.
    std::string text() const;
};

struct Anchor
{
    std::uint64_t lineId = 0;
    int column = 0;
};

// From one anchor's cell to the other's, both included, in either order.
struct Selection
{
    Anchor start, end;
};

// Keys that are not text, as libvterm knows them.
enum class TerminalKey
{
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct KeyModifiers
{
    bool shift = false, alt = false, ctrl = false;
};

struct Damage
{
    int startRow = 0, endRow = 0, startColumn = 0, endColumn = 0;
};

class TerminalEmulator : private SequenceTap::Sink
{
public:
    // Not laid out: width and height read 0 until the first valid resize; libvterm works at
    // 80 x 24 meanwhile.
    TerminalEmulator();
    virtual ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // Output of the remote program.
    void write(std::string_view bytes);

    // What the terminal sends: keys, pastes, answers to queries.
    std::function<void(std::string_view)> onOutput;
    // Every resize the view reports (columns, rows, cell width and height in pixels), also
    // invalid ones, which change nothing else.
    std::function<void(int, int, int, int)> onResize;
    std::function<void(const Damage&)> onDamage;
    // The cursor left one screen row for another (the same one when only its visibility changed).
    std::function<void(int oldRow, int newRow)> onCursorMoved;
    std::function<void(const std::string&)> onTitle;
    std::function<void()> onBell;

    void resize(int columns, int rows, int cellWidth, int cellHeight);
    int width() const { return m_laidOut ? m_columns : 0; }
    int height() const { return m_laidOut ? m_rows : 0; }

    // The current buffer's lines: scrollback then screen (main), or the screen (alternate).
    int lineCount() const;
    TerminalLine line(int index) const;
    bool altScreenActive() const { return m_altScreen; }
    int cursorRow() const;
    int cursorColumn() const;
    // Hidden by DECTCEM (CSI ? 25 l).
    bool cursorVisible() const { return m_cursorVisible; }
    std::size_t scrollbackLength() const { return m_scrollback.size(); }

    void sendKey(TerminalKey key, KeyModifiers modifiers = {});
    void sendText(std::u32string_view text, KeyModifiers modifiers = {});
    // Wrapped in ESC [200~ and ESC [201~ while the program asked for bracketed paste.
    void paste(std::string_view text);

    const TerminalModes& modes() const { return m_tap.modes(); }
    // Asked for every mouse input; none: the default reports.
    void setMouseHandler(std::shared_ptr<TerminalMouseHandler> handler) { m_mouseHandler = std::move(handler); }
    const std::shared_ptr<TerminalMouseHandler>& mouseHandler() const { return m_mouseHandler; }
    // Sends the handler's report through onOutput; false when there was none.
    bool mouseInput(const TerminalMouseEvent& event);
    // A mouse report, sent as typed text is.
    void sendReport(const QString& report);

    void setSelection(std::optional<Selection> selection) { m_selection = selection; }
    std::optional<Selection> selection() const { return m_selection; }
    // The selected characters, lines joined by "\n", blanks at each line's end removed.
    std::string selectedText() const;
    // The selection as line indices of the current buffer; none when an anchor's line is gone.
    struct SelectedRange
    {
        int startLine, startColumn, endLine, endColumn;
    };
    std::optional<SelectedRange> selectedRange() const;
    Anchor anchorAt(int lineIndex, int column) const;
    std::optional<int> lineIndexOf(std::uint64_t lineId) const;

protected:
    // An OSC string libvterm does not handle (every code but 0, 1 and 2).
    virtual void handlePrivateOsc(std::string_view code, const std::vector<std::string_view>& params);
    // An OSC 52 string past its bound.
    virtual void handleOversizedOsc52() {}
    // CSI 3 J; the component itself leaves the scrollback alone.
    virtual void handleEraseScrollback() {}
    // Rows of the screen libvterm works at, laid out or not.
    int screenRows() const { return m_rows; }
    // Drops the oldest `count` lines of the scrollback.
    void removeOldestLines(std::size_t count);

private:
    void passThrough(std::string_view bytes) override;
    void privateOsc(std::string_view code, const std::vector<std::string_view>& params) override;
    void oversizedOsc52() override { handleOversizedOsc52(); }
    void eraseScrollback() override { handleEraseScrollback(); }
    void modesChanged(const TerminalModes&) override {}

    struct Callbacks;
    friend struct Callbacks;
    Cell cellAt(int row, int column) const;
    TerminalLine screenLine(int row) const;
    std::uint64_t nextId() { return ++m_lastId; }
    void emit(std::string_view bytes);

    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    VTermState* m_state = nullptr;
    SequenceTap m_tap;
    int m_columns = 80;
    int m_rows = 24;
    bool m_laidOut = false;
    bool m_altScreen = false;
    bool m_cursorVisible = true;
    std::deque<TerminalLine> m_scrollback;
    // Ids of the visible rows of the active screen, and of the main screen while the alternate
    // one shows.
    std::vector<std::uint64_t> m_rowIds;
    std::vector<std::uint64_t> m_mainRowIds;
    std::uint64_t m_lastId = 0;
    // Lines popped back from the scrollback during one libvterm resize.
    // Lines pushed by the scroll under way, before libvterm reports the rows it moved.
    int m_pendingPushes = 0;
    std::vector<std::uint64_t> m_resizePopped;
    bool m_resizing = false;
    std::optional<Selection> m_selection;
    std::shared_ptr<TerminalMouseHandler> m_mouseHandler;
};

} // namespace ui::terminal
