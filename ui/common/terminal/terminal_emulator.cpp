/*
 * Wraps a libvterm instance and adds a scrollback and line ids, by which a selection stays with
 * its text when lines move. Written bytes go to m_tap, passThrough feeds libvterm, and libvterm
 * answers through Callbacks, which keep the scrollback, the row ids and the screen state and tell
 * the view. Keys, text, pastes and mouse reports go the other way and leave through emit. Lines
 * share one index, scrollback first and screen rows after it. m_rowIds holds one id per screen
 * row, so code that moves or resizes rows has to move the ids in step.
 */
#include "terminal_emulator.h"

#include "terminal_limits.h"

#include <vterm.h>

#include <algorithm>

namespace ui::terminal {

namespace {

// The size libvterm is created with; it stands until resize brings one from the view.
constexpr int kUnlaidRows = 24;
constexpr int kUnlaidColumns = 80;

CellColor toColor(const VTermColor& color, bool background)
{
    CellColor out;
    // The default mark is a flag beside the colour's kind, so it is tested first: otherwise a
    // default colour would be stored as a fixed RGB or palette value and no longer follow the
    // view's theme.
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) {
        return out;
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        out.kind = CellColor::Kind::Palette;
        out.index = color.indexed.idx;
    } else {
        out.kind = CellColor::Kind::Rgb;
        out.red = color.rgb.red;
        out.green = color.rgb.green;
        out.blue = color.rgb.blue;
    }
    return out;
}

Cell toCell(const VTermScreenCell& in)
{
    Cell out;
    for (int k = 0; k < Cell::kMaxChars && k < VTERM_MAX_CHARS_PER_CELL; ++k) {
        out.chars[std::size_t(k)] = in.chars[k];
        // A zero ends the cell's characters. It is copied before the loop stops, so an empty cell
        // has chars[0] == 0, which text and pushline test for.
        if (in.chars[k] == 0) {
            break;
        }
    }
    out.width = std::uint8_t(in.width);
    out.bold = in.attrs.bold;
    out.italic = in.attrs.italic;
    out.blink = in.attrs.blink;
    out.reverse = in.attrs.reverse;
    out.strike = in.attrs.strike;
    out.underline = std::uint8_t(in.attrs.underline);
    out.foreground = toColor(in.fg, false);
    out.background = toColor(in.bg, true);
    return out;
}

// The way back from toCell, for lines returning from the scrollback to the screen. Attributes that
// Cell does not hold come back as zero.
void fromCell(const Cell& in, VTermScreenCell& out)
{
    out = VTermScreenCell{};
    for (int k = 0; k < Cell::kMaxChars && k < VTERM_MAX_CHARS_PER_CELL; ++k) {
        out.chars[k] = in.chars[std::size_t(k)];
    }
    out.width = char(in.width);
    out.attrs.bold = in.bold;
    out.attrs.italic = in.italic;
    out.attrs.blink = in.blink;
    out.attrs.reverse = in.reverse;
    out.attrs.strike = in.strike;
    out.attrs.underline = in.underline;
    auto color = [](const CellColor& c, VTermColor& v, bool background) {
        if (c.kind == CellColor::Kind::Palette) {
            vterm_color_indexed(&v, c.index);
        } else {
            vterm_color_rgb(&v, c.red, c.green, c.blue);
            // The flag is added after vterm_color_rgb, because that call sets the type anew and
            // would wipe it out.
            if (c.kind == CellColor::Kind::Default) {
                v.type |= background ? VTERM_COLOR_DEFAULT_BG : VTERM_COLOR_DEFAULT_FG;
            }
        }
    };
    color(in.foreground, out.fg, false);
    color(in.background, out.bg, true);
}

// Encodes one code point in one to four bytes by its size. U+00E9 takes the second branch: 0xE9 >>
// 6 is 3, giving 0xC3, and the low six bits are 0x29, giving 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

VTermModifier toModifier(KeyModifiers m)
{
    int out = VTERM_MOD_NONE;
    if (m.shift) {
        out |= VTERM_MOD_SHIFT;
    }
    if (m.alt) {
        out |= VTERM_MOD_ALT;
    }
    if (m.ctrl) {
        out |= VTERM_MOD_CTRL;
    }
    return VTermModifier(out);
}

VTermKey toKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter:
        return VTERM_KEY_ENTER;
    case TerminalKey::Tab:
        return VTERM_KEY_TAB;
    case TerminalKey::Backspace:
        return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape:
        return VTERM_KEY_ESCAPE;
    case TerminalKey::Up:
        return VTERM_KEY_UP;
    case TerminalKey::Down:
        return VTERM_KEY_DOWN;
    case TerminalKey::Left:
        return VTERM_KEY_LEFT;
    case TerminalKey::Right:
        return VTERM_KEY_RIGHT;
    case TerminalKey::Insert:
        return VTERM_KEY_INS;
    case TerminalKey::Delete:
        return VTERM_KEY_DEL;
    case TerminalKey::Home:
        return VTERM_KEY_HOME;
    case TerminalKey::End:
        return VTERM_KEY_END;
    case TerminalKey::PageUp:
        return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        // Function keys are numbered by their distance from F1, so F1 gives 1 and F5 gives 5. This
        // needs the F keys to be consecutive in TerminalKey; another key added without a case of
        // its own would also end up here.
        return VTermKey(VTERM_KEY_FUNCTION(int(key) - int(TerminalKey::F1) + 1));
    }
}

} // namespace

// Builds the line's text without its trailing empty cells. Empty cells become spaces at first, and
// keep remembers where the last written cell ended: "a", empty, "b", empty, empty gives "a b". A
// space that the program wrote is a character like others and stays.
std::string TerminalLine::text() const
{
    std::string out;
    std::size_t keep = 0;
    for (const Cell& cell : cells) {
        // The second half of a wide character, whose text the cell before it has already given.
        if (cell.chars[0] == Cell::kWideContinuation) {
            continue;
        }
        if (cell.chars[0] == 0) {
            out.push_back(' ');
            continue;
        }
        for (char32_t c : cell.chars) {
            if (c == 0) {
                break;
            }
            appendUtf8(out, c);
        }
        keep = out.size();
    }
    out.resize(keep);
    return out;
}

// The C functions libvterm calls, with the emulator as user pointer. Returning 1 reports the event
// as handled.
struct TerminalEmulator::Callbacks
{
    static TerminalEmulator& self(void* user) { return *static_cast<TerminalEmulator*>(user); }

    static void output(const char* bytes, std::size_t length, void* user)
    {
        self(user).emit(std::string_view(bytes, length));
    }
    static int damage(VTermRect rect, void* user)
    {
        auto& t = self(user);
        if (t.onDamage) {
            t.onDamage(Damage{rect.start_row, rect.end_row, rect.start_col, rect.end_col});
        }
        return 1;
    }
    static int moverect(VTermRect dest, VTermRect src, void* user)
    {
        auto& t = self(user);
        // pushline takes its ids from the top rows by this count, so the move that follows a
        // scroll's pushes starts it again at 0 for the next scroll.
        t.m_pendingPushes = 0;
        // Ids belong to whole rows, so sideways moves and moves of part of the width leave them
        // alone. While resizing, m_columns already holds the new width and cannot be compared with
        // the rectangle. Returning 0 lets libvterm report the destination as damaged, so the view
        // redraws it.
        if (src.start_col != 0 || (!t.m_resizing && src.end_col != t.m_columns) || dest.start_row == src.start_row) {
            return 0;
        }
        // Whole rows moved: their ids move with them; rows left behind will be erased.
        std::vector<std::uint64_t> ids = t.m_rowIds;
        auto valid = [&](int r) { return r >= 0 && std::size_t(r) < ids.size(); };
        // Rows left and not covered by the destination get new ids. Scrolling 24 rows up by one
        // moves rows 1 to 23 onto 0 to 22, so row 23 alone is new.
        for (int r = src.start_row; r < src.end_row; ++r) {
            if ((r < dest.start_row || r >= dest.end_row) && valid(r)) {
                ids[std::size_t(r)] = t.nextId();
            }
        }
        for (int k = 0; k < src.end_row - src.start_row; ++k) {
            if (valid(dest.start_row + k) && valid(src.start_row + k)) {
                // Reads from the untouched m_rowIds and writes to the copy, as source and
                // destination usually overlap.
                ids[std::size_t(dest.start_row + k)] = t.m_rowIds[std::size_t(src.start_row + k)];
            }
        }
        t.m_rowIds = std::move(ids);
        return 0;
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user)
    {
        auto& t = self(user);
        if (prop == VTERM_PROP_ALTSCREEN) {
            const bool alt = value->boolean != 0;
            if (alt != t.m_altScreen) {
                t.m_altScreen = alt;
                if (alt) {
                    // The main screen's ids are put aside and the alternate rows get new ones, so
                    // an anchor on the main screen finds no line meanwhile and fits again on
                    // return.
                    t.m_mainRowIds = t.m_rowIds;
                    for (auto& id : t.m_rowIds) {
                        id = t.nextId();
                    }
                } else {
                    t.m_rowIds = t.m_mainRowIds;
                }
            }
        } else if (prop == VTERM_PROP_CURSORVISIBLE) {
            t.m_cursorVisible = value->boolean != 0;
            if (t.onCursorMoved) {
                // The cursor has not moved, but its row needs drawing again, so the same row is
                // passed as old and new.
                t.onCursorMoved(t.cursorRow(), t.cursorRow());
            }
        } else if (prop == VTERM_PROP_TITLE && t.onTitle && value->string != nullptr) {
            t.onTitle(value->string);
        }
        return 1;
    }
    static int movecursor(VTermPos pos, VTermPos oldpos, int, void* user)
    {
        auto& t = self(user);
        if (t.onCursorMoved) {
            t.onCursorMoved(oldpos.row, pos.row);
        }
        return 1;
    }
    static int bell(void* user)
    {
        auto& t = self(user);
        if (t.onBell) {
            t.onBell();
        }
        return 1;
    }
    // Takes a line that leaves the top of the screen into the scrollback, converted to Cell.
    static int pushline(int columns, const VTermScreenCell* cells, void* user)
    {
        auto& t = self(user);
        TerminalLine line;
        // A full scrollback hands its oldest line's storage to the new one.
        if (t.m_scrollback.size() >= kScrollbackLines) {
            line.cells = std::move(t.m_scrollback.front().cells);
            line.cells.clear();
            t.m_scrollback.pop_front();
        }
        const auto pushed = std::size_t(t.m_pendingPushes++);
        // The line keeps the id it had on the screen, so a selection follows it into the
        // scrollback. Two lines pushed by one scroll take the ids of rows 0 and 1.
        line.id = pushed < t.m_rowIds.size() ? t.m_rowIds[pushed] : t.nextId();
        int used = columns;
        // Trailing empty cells are not stored, so a scrollback line may be shorter than the screen
        // is wide; popline fills it up again.
        while (used > 0 && cells[used - 1].chars[0] == 0) {
            --used;
        }
        line.cells.reserve(std::size_t(used));
        for (int c = 0; c < used; ++c) {
            line.cells.push_back(toCell(cells[c]));
        }
        t.m_scrollback.push_back(std::move(line));
        return 1;
    }
    // Gives the newest scrollback line back to the screen; returning 0 says there is none.
    static int popline(int columns, VTermScreenCell* cells, void* user)
    {
        auto& t = self(user);
        if (t.m_scrollback.empty()) {
            return 0;
        }
        const TerminalLine& line = t.m_scrollback.back();
        const Cell blank;
        for (int c = 0; c < columns; ++c) {
            fromCell(std::size_t(c) < line.cells.size() ? line.cells[std::size_t(c)] : blank, cells[c]);
        }
        // The row it lands in is not known here, so the id is kept for resize to place.
        if (t.m_resizing) {
            t.m_resizePopped.push_back(line.id);
        }
        t.m_scrollback.pop_back();
        return 1;
    }
    static constexpr VTermScreenCallbacks kScreen = {
        .damage = &damage,
        .moverect = &moverect,
        .movecursor = &movecursor,
        .settermprop = &settermprop,
        .bell = &bell,
        .resize = nullptr,
        .sb_pushline = &pushline,
        .sb_popline = &popline,
    };
};

TerminalEmulator::TerminalEmulator()
    : m_vterm(vterm_new(kUnlaidRows, kUnlaidColumns))
    , m_columns(kUnlaidColumns)
    , m_rows(kUnlaidRows)
{
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &Callbacks::output, this);
    m_screen = vterm_obtain_screen(m_vterm);
    m_state = vterm_obtain_state(m_vterm);
    vterm_screen_set_callbacks(m_screen, &Callbacks::kScreen, this);
    // Damage is gathered by row and held back until a flush, which is why write, privateOsc and
    // resize end or begin with one.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_ROW);
    // Without this libvterm ignores requests for the alternate screen, and settermprop would not
    // see the switch.
    vterm_screen_enable_altscreen(m_screen, 1);
    // Comes after the callbacks are set, as a reset initialises the screen they report on;
    // m_rowIds is filled afterwards.
    vterm_screen_reset(m_screen, 1);
    m_rowIds.resize(std::size_t(m_rows));
    for (auto& id : m_rowIds) {
        id = nextId();
    }
}

TerminalEmulator::~TerminalEmulator()
{
    // Frees the screen and the state too, which belong to the instance.
    vterm_free(m_vterm);
}

void TerminalEmulator::write(std::string_view bytes)
{
    m_tap.feed(bytes, *this);
    // Without the flush the last rows changed by these bytes would stay unreported until later
    // output.
    vterm_screen_flush_damage(m_screen);
}

void TerminalEmulator::passThrough(std::string_view bytes)
{
    vterm_input_write(m_vterm, bytes.data(), bytes.size());
}

void TerminalEmulator::privateOsc(std::string_view code, const std::vector<std::string_view>& params)
{
    // Its effect follows what came before it on screen.
    vterm_screen_flush_damage(m_screen);
    handlePrivateOsc(code, params);
}

void TerminalEmulator::handlePrivateOsc(std::string_view, const std::vector<std::string_view>&) {}

// The common way out for libvterm's replies, pastes and mouse reports. The view lasts for the
// call, so a handler that needs the bytes later has to copy them.
void TerminalEmulator::emit(std::string_view bytes)
{
    if (onOutput && !bytes.empty()) {
        onOutput(bytes);
    }
}

void TerminalEmulator::resize(int columns, int rows, int cellWidth, int cellHeight)
{
    // A size below 1 leaves the screen as it is, but onResize is still told the numbers.
    if (columns >= 1 && rows >= 1 && cellWidth >= 1 && cellHeight >= 1) {
        m_laidOut = true;
        if (columns != m_columns || rows != m_rows) {
            // Rows scroll (their ids move in `moverect`) and lines go to and come back from the
            // scrollback while libvterm resizes; the ids are sized for both sizes meanwhile.
            m_resizing = true;
            m_pendingPushes = 0;
            m_resizePopped.clear();
            // 0 marks a row without an id; what is still 0 after the resize gets a new one.
            m_rowIds.resize(std::size_t(std::max(rows, m_rows)), 0);
            // Set before libvterm resizes; m_rows keeps the old height until the ids are settled.
            m_columns = columns;
            vterm_set_size(m_vterm, rows, columns);
            m_resizing = false;
            // Popped lines came back into the rows vacated at the top, the last one popped topmost.
            std::vector<std::uint64_t> ids = m_rowIds;
            ids.resize(std::size_t(rows), 0);
            for (std::size_t k = 0; k < m_resizePopped.size() && k < ids.size(); ++k) {
                // Lines pop newest first. If ids 9 and then 8 were popped, row 0 gets 8 and row 1
                // gets 9, the order they had in the scrollback.
                ids[k] = m_resizePopped[m_resizePopped.size() - 1 - k];
            }
            for (auto& id : ids) {
                if (id == 0) {
                    id = nextId();
                }
            }
            m_rowIds = std::move(ids);
            // The ids put aside follow the new height as well, since leaving the alternate screen
            // copies them back into m_rowIds.
            if (m_altScreen) {
                m_mainRowIds.resize(std::size_t(rows), 0);
                for (auto& id : m_mainRowIds) {
                    if (id == 0) {
                        id = nextId();
                    }
                }
            }
            // Before the flush, so that a damage handler asking for lines already sees the new
            // height.
            m_rows = rows;
            vterm_screen_flush_damage(m_screen);
        }
    }
    if (onResize) {
        onResize(columns, rows, cellWidth, cellHeight);
    }
}

// The alternate screen has no history: while it is shown the scrollback is kept but not counted,
// and index 0 is its top row.
int TerminalEmulator::lineCount() const
{
    return m_rows + (m_altScreen ? 0 : int(m_scrollback.size()));
}

Cell TerminalEmulator::cellAt(int row, int column) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
    return toCell(cell);
}

// The row must lie on the screen, as m_rowIds is read without a check; line tests the index before
// calling.
TerminalLine TerminalEmulator::screenLine(int row) const
{
    TerminalLine line;
    line.id = m_rowIds[std::size_t(row)];
    line.cells.reserve(std::size_t(m_columns));
    for (int c = 0; c < m_columns; ++c) {
        line.cells.push_back(cellAt(row, c));
    }
    return line;
}

// An index outside gives an empty line. With 500 lines of history, 499 is the newest of them and
// 500 the screen's top row.
TerminalLine TerminalEmulator::line(int index) const
{
    const int history = m_altScreen ? 0 : int(m_scrollback.size());
    if (index < 0 || index >= history + m_rows) {
        return {};
    }
    if (index < history) {
        return m_scrollback[std::size_t(index)];
    }
    return screenLine(index - history);
}

int TerminalEmulator::cursorRow() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(m_state, &pos);
    return pos.row;
}

int TerminalEmulator::cursorColumn() const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(m_state, &pos);
    return pos.col;
}

// A count beyond the scrollback empties it. Screen rows and their ids stay, and an anchor in a
// removed line finds nothing from then on.
void TerminalEmulator::removeOldestLines(std::size_t count)
{
    count = std::min(count, m_scrollback.size());
    m_scrollback.erase(m_scrollback.begin(), m_scrollback.begin() + std::ptrdiff_t(count));
}

// libvterm chooses the bytes by the modes the program has set and returns them through the output
// callback.
void TerminalEmulator::sendKey(TerminalKey key, KeyModifiers modifiers)
{
    vterm_keyboard_key(m_vterm, toKey(key), toModifier(modifiers));
}

void TerminalEmulator::sendText(std::u32string_view text, KeyModifiers modifiers)
{
    for (char32_t c : text) {
        vterm_keyboard_unichar(m_vterm, c, toModifier(modifiers));
    }
}

void TerminalEmulator::paste(std::string_view text)
{
    if (!modes().bracketedPaste) {
        emit(text);
        return;
    }
    std::string wrapped;
    // The two markers around the text take six bytes each.
    wrapped.reserve(text.size() + 12);
    wrapped.append("\x1b[200~").append(text).append("\x1b[201~");
    emit(wrapped);
}

std::optional<int> TerminalEmulator::lineIndexOf(std::uint64_t lineId) const
{
    const int history = m_altScreen ? 0 : int(m_scrollback.size());
    if (history > 0) {
        auto it = std::lower_bound(m_scrollback.begin(), m_scrollback.end(), lineId,
                                   [](const TerminalLine& l, std::uint64_t id) { return l.id < id; });
        if (it != m_scrollback.end() && it->id == lineId) {
            return int(it - m_scrollback.begin());
        }
    }
    for (std::size_t r = 0; r < m_rowIds.size(); ++r) {
        if (m_rowIds[r] == lineId) {
            // Screen rows come after the history in the index: with 500 lines above, row 3 is 503.
            return history + int(r);
        }
    }
    return std::nullopt;
}

// Keeps the line's id and not its index, because indexes shift when old lines are dropped.
Anchor TerminalEmulator::anchorAt(int lineIndex, int column) const
{
    return Anchor{line(lineIndex).id, column};
}

// No range when either anchor's line is gone. Start and end come as they were set, so the end may
// lie before the start.
std::optional<TerminalEmulator::SelectedRange> TerminalEmulator::selectedRange() const
{
    if (!m_selection) {
        return std::nullopt;
    }
    auto start = lineIndexOf(m_selection->start.lineId);
    auto end = lineIndexOf(m_selection->end.lineId);
    if (!start || !end) {
        return std::nullopt;
    }
    return SelectedRange{*start, m_selection->start.column, *end, m_selection->end.column};
}

std::string TerminalEmulator::selectedText() const
{
    const auto range = selectedRange();
    if (!range) {
        return {};
    }
    // Both anchors' cells are selected, in either order.
    auto [startLine, startColumn, endLine, endColumn] = *range;
    if (std::pair(endLine, endColumn) < std::pair(startLine, startColumn)) {
        std::swap(startLine, endLine);
        std::swap(startColumn, endColumn);
    }
    std::string out;
    for (int index = startLine; index <= endLine; ++index) {
        TerminalLine part = line(index);
        const int size = int(part.cells.size());
        // Columns can lie past a shortened scrollback line. With 3 cells and columns 5 to 9, from
        // and to both become 3 and the part is empty; to is held at from or above, so the range
        // cannot run backwards.
        const int from = std::clamp(index == startLine ? startColumn : 0, 0, size);
        const int to = std::clamp(index == endLine ? endColumn + 1 : size, from, size);
        part.cells = std::vector<Cell>(part.cells.begin() + from, part.cells.begin() + to);
        // Put before each line after the first, so the text does not end in an extra line break.
        if (index > startLine) {
            out.push_back('\n');
        }
        out += part.text();
    }
    return out;
}

// A handler that is set replaces the default report altogether. False means that nothing was sent,
// so the caller can use the event itself.
bool TerminalEmulator::mouseInput(const TerminalMouseEvent& event)
{
    const auto report =
        m_mouseHandler ? m_mouseHandler->call(event, *this) : defaultTerminalMouseReport(event, modes());
    if (!report) {
        return false;
    }
    sendReport(*report);
    return true;
}

void TerminalEmulator::sendReport(const QString& report)
{
    // A coordinate above 127 in the normal form travels UTF-8 encoded, as the text it is.
    const QByteArray bytes = report.toUtf8();
    emit(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace ui::terminal
