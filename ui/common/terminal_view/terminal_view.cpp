/*
 * Draws a terminal's cell grid and turns keys, mouse and wheel into terminal input, local
 * selection or scrolling. Emulator damage and controller changes mark rows dirty and arm one frame
 * tick, which updates the scroll range and asks Qt for a repaint; paintEvent then draws the lines
 * and the cursor. Positions come in two kinds: buffer lines, which count the history, and screen
 * rows, which start at lineCount() - height(). The vertical scroll bar holds the first visible
 * buffer line, and m_followBottom decides whether it moves with new output.
 */
#include "terminal_view.h"

#include <clipboard.h>

#include <QFontMetrics>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

using terminal::Cell;
using terminal::CellColor;
using terminal::MouseButton;
using terminal::MouseButtonState;
using terminal::TerminalKey;

// Keys found here are sent as named keys before their text is looked at, which matters because
// Enter, Tab and Backspace carry text as well.
std::optional<TerminalKey> namedKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TerminalKey::Enter;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; it becomes Tab here, and the Shift flag travels separately
    // in the key modifiers.
    case Qt::Key_Backtab:
        return TerminalKey::Tab;
    case Qt::Key_Backspace:
        return TerminalKey::Backspace;
    case Qt::Key_Escape:
        return TerminalKey::Escape;
    case Qt::Key_Up:
        return TerminalKey::Up;
    case Qt::Key_Down:
        return TerminalKey::Down;
    case Qt::Key_Left:
        return TerminalKey::Left;
    case Qt::Key_Right:
        return TerminalKey::Right;
    case Qt::Key_Insert:
        return TerminalKey::Insert;
    case Qt::Key_Delete:
        return TerminalKey::Delete;
    case Qt::Key_Home:
        return TerminalKey::Home;
    case Qt::Key_End:
        return TerminalKey::End;
    case Qt::Key_PageUp:
        return TerminalKey::PageUp;
    case Qt::Key_PageDown:
        return TerminalKey::PageDown;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Needs F1 to F12 to be consecutive in TerminalKey: F5 is Qt::Key_F1 + 4 and so maps to
        // TerminalKey::F1 + 4.
        return TerminalKey(int(TerminalKey::F1) + (key - Qt::Key_F1));
    }
    return std::nullopt;
}

// Letters, digits and "_-./~" make a word for a double click.
bool isWordCharacter(char32_t c)
{
    // An empty cell holds 0, which is neither alphanumeric nor in the list (a view of a literal
    // leaves out its terminator), so blanks end a word.
    return c > 127 ? QChar::isLetterOrNumber(c)
                   : (std::isalnum(int(c)) != 0 || std::u32string_view(U"_-./~").find(c) != std::u32string_view::npos);
}

// Expects an index from 16 to 255; colorOf takes the first 16 from the theme.
QColor xtermColor(int index)
{
    if (index < 232) {
        const int cube = index - 16;
        // The cube has six levels per channel: 0, 95, 135, 175, 215, 255. Index 208 gives cube
        // 192, digits 5, 2, 0, and so the colour (255, 135, 0).
        const auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
        return QColor(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    // The 24 grays run from 8 at index 232 to 238 at index 255, in steps of 10.
    const int gray = 8 + (index - 232) * 10;
    return QColor(gray, gray, gray);
}

QString cellText(const Cell& cell)
{
    if (cell.chars[0] == 0) {
        return QStringLiteral(" ");
    }
    QString out;
    // The base character and its combining marks fill the array from the front; the first 0 ends
    // them, and a full array has no terminator.
    for (char32_t c : cell.chars) {
        if (c == 0) {
            break;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

int terminalMouseModifiers(Qt::KeyboardModifiers modifiers, KeyPlatform platform)
{
    return (modifiers.testFlag(Qt::ShiftModifier) ? terminal::kMouseShift : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? terminal::kMouseAlt : 0) |
           (isControlHeld(modifiers, platform) ? terminal::kMouseCtrl : 0);
}

TerminalView::TerminalView(terminal::TerminalController& controller, Scheduler& scheduler, Clipboard& clipboard,
                           Options options, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_controller(controller)
    , m_scheduler(scheduler)
    , m_clipboard(clipboard)
    , m_options(std::move(options))
{
    // Bit 0 of the index is bold and bit 1 italic. paintLine builds its face number the same way,
    // so the two must change together.
    for (int k = 0; k < 4; ++k) {
        QFont& font = m_fonts[k];
        font.setFamilies(m_options.textStyle.families);
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(m_options.textStyle.fontSizePx);
        font.setBold((k & 1) != 0);
        font.setItalic((k & 2) != 0);
    }
    const QFontMetrics metrics(m_fonts[0]);
    // The regular face sets the grid for the four faces. The width is a divisor in the layout and
    // hit tests, so it stays at least 1.
    m_cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    for (int k = 0; k < 4; ++k) {
        m_rawFonts[k] = QRawFont::fromFont(m_fonts[k]);
    }
    m_cellHeight = int(std::ceil(m_options.textStyle.lineHeight * m_options.textStyle.fontSizePx));
    // Centres the font's own height in the row: with a 20 px row, a 15 px font height and an
    // ascent of 12, the baseline lies 14 px below the row's top.
    m_ascent = metrics.ascent() + (m_cellHeight - metrics.height()) / 2;

    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // Without tracking, Qt delivers moves only while a button is held, and programs that follow
    // the bare pointer would get none.
    viewport()->setMouseTracking(true);
    // paintEvent fills the background itself, possibly translucent, so Qt must not put an opaque
    // fill underneath.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);

    terminal().onDamage = [this](const terminal::Damage& damage) { markDirty(damage.startRow, damage.endRow); };
    // Both rows need a repaint: the old one to erase the block, the new one to draw it.
    terminal().onCursorMoved = [this](int oldRow, int newRow) {
        markDirty(oldRow, oldRow + 1);
        markDirty(newRow, newRow + 1);
    };
    // This notice carries no row range, so the whole viewport is repainted.
    m_controller.onChanged = [this] {
        m_dirtyAll = true;
        scheduleFrame();
    };
}

TerminalView::~TerminalView()
{
    // The tick and the three callbacks capture this, while the terminal and controller are only
    // referenced and can outlive the view, so they are all unhooked here.
    m_frameTick.cancel();
    terminal().onDamage = nullptr;
    terminal().onCursorMoved = nullptr;
    m_controller.onChanged = nullptr;
}

void TerminalView::setPadding(QMargins padding)
{
    // Padding takes space from the grid, so the column and row counts are worked out again.
    m_options.padding = padding;
    layoutTerminal();
}

void TerminalView::setFocusAllowed(bool allowed)
{
    setFocusPolicy(allowed ? Qt::StrongFocus : Qt::NoFocus);
}

TerminalView::CellPosition TerminalView::cellAt(QPointF point) const
{
    // At least 1, because std::clamp needs its upper bound, columns - 1, not to be below 0.
    const int columns = std::max(1, terminal().width());
    const int column =
        std::clamp(int(std::floor((point.x() - m_options.padding.left()) / m_cellWidth)), 0, columns - 1);
    const int row = int(std::floor((point.y() - m_options.padding.top()) / m_cellHeight));
    const int line = std::clamp(scrollTop() + row, 0, std::max(0, terminal().lineCount() - 1));
    return {line, column};
}

terminal::MouseCell TerminalView::reportCellAt(QPointF point) const
{
    const CellPosition cell = cellAt(point);
    const int history = terminal().lineCount() - terminal().height();
    return {cell.column, std::clamp(cell.line - history, 0, std::max(0, terminal().height() - 1))};
}

int TerminalView::scrollTop() const
{
    return verticalScrollBar()->value();
}

void TerminalView::setScrollTop(int line)
{
    // A changed value comes back through scrollContentsBy, which repaints and settles
    // m_followBottom.
    verticalScrollBar()->setValue(std::clamp(line, 0, maxScrollTop()));
}

int TerminalView::maxScrollTop() const
{
    return std::max(0, terminal().lineCount() - std::max(1, terminal().height()));
}

void TerminalView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    // With signals blocked, moves made here do not reach scrollContentsBy, so a range change
    // cannot be mistaken for the user scrolling and alter m_followBottom.
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maxScrollTop());
    bar->setPageStep(std::max(1, terminal().height()));
    if (m_followBottom) {
        bar->setValue(bar->maximum());
    }
}

void TerminalView::scrollContentsBy(int, int)
{
    // Scrolling up stops the view following output; returning to the last position starts it
    // again.
    m_followBottom = scrollTop() >= maxScrollTop();
    m_dirtyAll = true;
    viewport()->update();
}

void TerminalView::markDirty(int firstScreenRow, int endScreenRow)
{
    const int history = terminal().lineCount() - terminal().height();
    // Turns screen rows into viewport rows. With 976 history lines and scrollTop 966, screen row 0
    // shows at viewport row 10; at the bottom the two numbers are equal.
    const int first = history + firstScreenRow - scrollTop();
    const int end = history + endScreenRow - scrollTop();
    // An end not above the first means nothing is pending. Otherwise the ranges merge into one
    // span that also covers the rows between: row 2 and row 20 become [2, 21).
    if (m_dirtyEnd <= m_dirtyFirst) {
        m_dirtyFirst = first;
        m_dirtyEnd = end;
    } else {
        m_dirtyFirst = std::min(m_dirtyFirst, first);
        m_dirtyEnd = std::max(m_dirtyEnd, end);
    }
    scheduleFrame();
}

void TerminalView::scheduleFrame()
{
    // While a tick is pending, further damage only widens the dirty state that this tick will
    // read.
    if (!m_frameTick.active()) {
        // The next 60 Hz boundary after now, so a flood never paints more than 60 times a second.
        const std::int64_t now = m_scheduler.nowMs();
        // The frame number rounds down and its due time rounds up, so the delay is at least 1 ms.
        // At now = 100 the frame is 7, due at 117, a wait of 17; at 117 the frame is 8, due at
        // 134. Rounding the due time down to 116 would let a tick arrive before its own boundary.
        const std::int64_t frame = now * kFramesPerSecond / 1000 + 1;
        const std::int64_t due = (frame * 1000 + kFramesPerSecond - 1) / kFramesPerSecond;
        m_frameTick = m_scheduler.singleShot(due - now, [this] { frameTick(); });
    }
}

void TerminalView::frameTick()
{
    const int lines = terminal().lineCount();
    if (lines != m_lastLineCount) {
        // New lines scrolled everything shown.
        m_lastLineCount = lines;
        m_dirtyAll = true;
        // The anchor names its line by id; once that id cannot be found in the buffer, the drag
        // has no fixed end left.
        if (m_dragAnchor && !terminal().lineIndexOf(m_dragAnchor->lineId)) {
            endSelectionDrag();
        }
    }
    // Comes before the repaint request so that painting uses the new scroll position when
    // following the bottom.
    updateScrollRange();
    if (m_dirtyAll) {
        viewport()->update();
    } else if (m_dirtyEnd > m_dirtyFirst) {
        // Rows [2, 5) with 16 px cells and 2 px padding give a strip from y = 34, 48 px high. Rows
        // outside the viewport are clipped by Qt.
        viewport()->update(QRect(0, m_options.padding.top() + m_dirtyFirst * m_cellHeight, viewport()->width(),
                                 (m_dirtyEnd - m_dirtyFirst) * m_cellHeight));
    }
    // Can be cleared before anything is drawn, because update() has already queued the region with
    // Qt.
    m_dirtyAll = false;
    m_dirtyFirst = m_dirtyEnd = 0;
}

void TerminalView::afterNextFrame(std::function<void()> callback)
{
    // Runs once, at the end of the next paint event. Queuing asks for no paint; requestFrame does
    // that.
    m_frameCallbacks.push_back(std::move(callback));
}

void TerminalView::requestFrame()
{
    // Goes straight to Qt without waiting for the scheduler's tick.
    viewport()->update();
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutTerminal();
}

void TerminalView::layoutTerminal()
{
    const QRect area = viewport()->rect().marginsRemoved(m_options.padding);
    // Integer division leaves the remainder as extra margin: 813 px less 10 px of padding gives
    // 100 columns of 8 px, with 3 px unused.
    const int columns = area.width() / m_cellWidth;
    const int rows = area.height() / m_cellHeight;
    if (columns != terminal().width() || rows != terminal().height()) {
        // A resize moves every cell under the pointer.
        endSelectionDrag();
    }
    terminal().resize(columns, rows, m_cellWidth, m_cellHeight);
    // Recorded after the resize, which may change the line count, so that the next tick does not
    // take the difference for new output.
    m_lastLineCount = terminal().lineCount();
    updateScrollRange();
    m_dirtyAll = true;
    viewport()->update();
}

QColor TerminalView::colorOf(const CellColor& color, bool foreground) const
{
    switch (color.kind) {
    case CellColor::Kind::Default:
        // A default background is transparent and gets no fill in paintLine, which leaves the page
        // background from paintEvent visible.
        return foreground ? m_options.theme.foreground : QColor(Qt::transparent);
    case CellColor::Kind::Palette:
        return color.index < 16 ? m_options.theme.ansi[color.index] : xtermColor(color.index);
    case CellColor::Kind::Rgb:
        return QColor(color.red, color.green, color.blue);
    }
    return m_options.theme.foreground;
}

void TerminalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    // Source mode replaces the pixels, alpha included. Blending a translucent background over the
    // previous frame would let old text show through and build up opacity.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QColor background = m_options.theme.background;
    background.setAlphaF(float(background.alphaF() * m_options.backgroundOpacity));
    painter.fillRect(dirty, background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    auto selection = terminal().selectedRange();
    // A selection dragged backwards has its end before its start. The pairs compare line first,
    // then column, and the swap gives paintLine the ordered range it relies on.
    if (selection &&
        std::pair(selection->endLine, selection->endColumn) < std::pair(selection->startLine, selection->startColumn)) {
        selection = terminal::TerminalEmulator::SelectedRange{selection->endLine, selection->endColumn,
                                                              selection->startLine, selection->startColumn};
    }
    const int top = m_options.padding.top();
    // Undoes the strip computed in frameTick: y 34 to 81 gives rows 2 up to, not including, 5.
    // QRect::bottom() is the last pixel inside, hence the + 1.
    const int firstRow = std::max(0, (dirty.top() - top) / m_cellHeight);
    const int endRow = (dirty.bottom() - top) / m_cellHeight + 1;
    for (int row = firstRow; row < endRow; ++row) {
        const int lineIndex = scrollTop() + row;
        if (lineIndex >= terminal().lineCount()) {
            break;
        }
        paintLine(painter, lineIndex, top + row * m_cellHeight, selection);
    }

    // The block cursor.
    const int history = terminal().lineCount() - terminal().height();
    // While the view is scrolled up the cursor's row moves down and may fall below the painted
    // rows, where it is skipped.
    const int cursorRow = history + terminal().cursorRow() - scrollTop();
    if (terminal().height() > 0 && terminal().cursorVisible() && cursorRow >= 0 && cursorRow < endRow) {
        painter.fillRect(QRect(m_options.padding.left() + terminal().cursorColumn() * m_cellWidth,
                               top + cursorRow * m_cellHeight, m_cellWidth, m_cellHeight),
                         m_options.theme.cursor);
    }
    // The painter is finished before callbacks run, since they are free to touch the widget.
    painter.end();
    ++m_paintCount;
    // The list is taken out first, so a callback that queues another one adds it for the next
    // paint and does not disturb this loop.
    for (auto& callback : std::exchange(m_frameCallbacks, {})) {
        callback();
    }
}

void TerminalView::paintLine(QPainter& painter, int lineIndex, int y,
                             const std::optional<terminal::TerminalEmulator::SelectedRange>& selection)
{
    const terminal::TerminalLine line = terminal().line(lineIndex);
    // A stored line can be shorter or longer than the current width; cells beyond either are not
    // drawn.
    const int columns = std::min(int(line.cells.size()), terminal().width());
    const int left = m_options.padding.left();
    const auto selected = [&](int column) {
        if (!selection || lineIndex < selection->startLine || lineIndex > selection->endLine) {
            return false;
        }
        return (lineIndex > selection->startLine || column >= selection->startColumn) &&
               (lineIndex < selection->endLine || column <= selection->endColumn);
    };
    // Backgrounds first, so wide glyphs are not cut by their neighbours' fills.
    for (int column = 0; column < columns; ++column) {
        const Cell& cell = line.cells[std::size_t(column)];
        const QColor fill = cell.reverse ? colorOf(cell.foreground, true) : colorOf(cell.background, false);
        const QRect rect(left + column * m_cellWidth, y, m_cellWidth, m_cellHeight);
        if (fill.alpha() > 0) {
            painter.fillRect(rect, fill);
        }
        // Laid over the cell's fill but before any text, so the selection tints the background and
        // not the characters.
        if (selected(column)) {
            painter.fillRect(rect, m_options.theme.selection);
        }
    }
    // Text: the glyphs of the main font gathered per colour and face into one positioned glyph
    // run each, with no shaping; wide, combined and fallback characters drawn cell by cell.
    struct Batch
    {
        QRgb color;
        int face;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Batch> batches;
    const int baseline = y + m_ascent;
    for (int column = 0; column < columns; ++column) {
        const Cell& cell = line.cells[std::size_t(column)];
        // The right half of a wide character; the cell before it draws the glyph and lines across
        // both columns.
        if (cell.chars[0] == Cell::kWideContinuation) {
            continue;
        }
        QColor color = cell.reverse ? colorOf(cell.background, false) : colorOf(cell.foreground, true);
        // A reversed default background would be transparent text on a solid fill, so the theme's
        // background colour stands in.
        if (cell.reverse && color.alpha() == 0) {
            color = m_options.theme.background;
        }
        const int x = left + column * m_cellWidth;
        const int width = cell.width * m_cellWidth;
        // Lines are drawn before blanks are skipped, so underlined or struck spaces show them.
        if (cell.underline != 0) {
            painter.fillRect(QRect(x, baseline + 1, width, 1), color);
        }
        if (cell.strike) {
            painter.fillRect(QRect(x, y + m_cellHeight / 2, width, 1), color);
        }
        if (cell.chars[0] == 0 || cell.chars[0] == U' ') {
            continue;
        }
        const int face = (cell.bold ? 1 : 0) | (cell.italic ? 2 : 0);
        // Only a single-width character without combining marks can use the direct lookup; 0 sends
        // the cell to drawText, which can shape it and fall back to other fonts.
        const quint32 glyph = cell.width == 1 && cell.chars[1] == 0 ? glyphOf(face, cell.chars[0]) : 0;
        if (glyph == 0) {
            painter.setFont(m_fonts[face]);
            painter.setPen(color);
            painter.drawText(QPointF(x, baseline), cellText(cell));
            continue;
        }
        // A run has one pen and one font, so colour and face together form the key.
        auto batch = std::find_if(batches.begin(), batches.end(),
                                  [&](const Batch& b) { return b.color == color.rgba() && b.face == face; });
        if (batch == batches.end()) {
            batch = batches.insert(batches.end(), Batch{color.rgba(), face, {}, {}});
        }
        batch->glyphs.push_back(glyph);
        // Positions are absolute baselines taken from the column, so glyph advances cannot pull
        // the text off the grid; the run is therefore drawn at origin (0, 0).
        batch->positions.push_back(QPointF(x, baseline));
    }
    for (const Batch& batch : batches) {
        QGlyphRun run;
        run.setRawFont(m_rawFonts[batch.face]);
        run.setGlyphIndexes(batch.glyphs);
        run.setPositions(batch.positions);
        painter.setPen(QColor::fromRgba(batch.color));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
}

quint32 TerminalView::glyphOf(int face, char32_t c)
{
    auto& cache = m_glyphs[face];
    if (const auto it = cache.find(c); it != cache.end()) {
        return it->second;
    }
    quint32 glyph = 0;
    // Characters above 0xFFFF need two UTF-16 units and are left to the drawText path.
    if (c < 0x10000) {
        const QChar unit{char16_t(c)};
        int count = 1;
        if (!m_rawFonts[face].glyphIndexesForChars(&unit, 1, &glyph, &count) || count != 1) {
            glyph = 0;
        }
    }
    // Misses are cached as 0 too, so a missing character is looked up once per face. Entries stay
    // valid because the fonts are set only in the constructor.
    cache.emplace(c, glyph);
    return glyph;
}

std::optional<terminal::TerminalMouseEvent> TerminalView::mouseEvent(QMouseEvent* event, MouseButtonState state) const
{
    MouseButton button = MouseButton::None;
    // A move has no button of its own; the held buttons are read below, left before middle before
    // right.
    const Qt::MouseButton which = state == MouseButtonState::Move ? Qt::NoButton : event->button();
    switch (which) {
    case Qt::LeftButton:
        button = MouseButton::Primary;
        break;
    case Qt::MiddleButton:
        button = MouseButton::Middle;
        break;
    case Qt::RightButton:
        button = MouseButton::Secondary;
        break;
    case Qt::NoButton:
        if (state != MouseButtonState::Move) {
            return std::nullopt;
        }
        button = event->buttons().testFlag(Qt::LeftButton)     ? MouseButton::Primary
                 : event->buttons().testFlag(Qt::MiddleButton) ? MouseButton::Middle
                 : event->buttons().testFlag(Qt::RightButton)  ? MouseButton::Secondary
                                                               : MouseButton::None;
        break;
    default:
        // Other buttons, such as back and forward, produce no report.
        return std::nullopt;
    }
    return terminal::TerminalMouseEvent{button, state, reportCellAt(event->position()),
                                        terminalMouseModifiers(event->modifiers(), m_keyPlatform)};
}

void TerminalView::mousePressEvent(QMouseEvent* event)
{
    // Runs before the suspended and mouse-tracking checks, so the page hears of a right press in
    // those states as well.
    if (event->button() == Qt::RightButton && onSecondaryTapDown) {
        onSecondaryTapDown();
    }
    if (m_controller.suspended()) {
        return;
    }
    // When the program tracks the mouse, the press is its own and no local selection starts.
    if (auto report = mouseEvent(event, MouseButtonState::Down);
        report && terminal().modes().mouse != terminal::MouseTracking::None) {
        terminal().mouseInput(*report);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const CellPosition cell = cellAt(event->position());
    // An anchor holds a line id, not an index, so the drag's start stays on its text while the
    // buffer scrolls.
    m_dragAnchor = terminal().anchorAt(cell.line, cell.column);
    m_dragAltScreen = terminal().altScreenActive();
    m_controller.clearSelection();
}

void TerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_controller.suspended()) {
        return;
    }
    // With no local drag the move is offered to the emulator, without the tracking check that
    // presses and releases make.
    if (!m_dragAnchor) {
        if (auto report = mouseEvent(event, MouseButtonState::Move)) {
            terminal().mouseInput(*report);
        }
        return;
    }
    // The anchor's buffer or line is gone: the drag ends.
    if (terminal().altScreenActive() != m_dragAltScreen || !terminal().lineIndexOf(m_dragAnchor->lineId)) {
        endSelectionDrag();
        return;
    }
    selectTo(*m_dragAnchor, event->position());
}

void TerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_controller.suspended()) {
        return;
    }
    // Checked before reporting: if a program turns tracking on during a drag, it gets no release
    // for a press it never saw.
    if (m_dragAnchor) {
        endSelectionDrag();
        return;
    }
    if (auto report = mouseEvent(event, MouseButtonState::Up);
        report && terminal().modes().mouse != terminal::MouseTracking::None) {
        terminal().mouseInput(*report);
    }
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press, so it is handed on as a press; otherwise a
    // tracking program would miss every second click.
    if (m_controller.suspended() || event->button() != Qt::LeftButton ||
        terminal().modes().mouse != terminal::MouseTracking::None) {
        mousePressEvent(event);
        return;
    }
    endSelectionDrag();
    const CellPosition cell = cellAt(event->position());
    const terminal::TerminalLine line = terminal().line(cell.line);
    const auto isWord = [&](int column) {
        return column >= 0 && column < int(line.cells.size()) &&
               isWordCharacter(line.cells[std::size_t(column)].chars[0]);
    };
    if (!isWord(cell.column)) {
        return;
    }
    int start = cell.column;
    int end = cell.column;
    // Grows from the clicked cell in both directions, within this one line. In "cat ~/a.txt" a
    // double click on the "a" of the file name selects columns 4 to 10.
    while (isWord(start - 1)) {
        --start;
    }
    while (isWord(end + 1)) {
        ++end;
    }
    m_controller.setSelection(
        terminal::Selection{terminal().anchorAt(cell.line, start), terminal().anchorAt(cell.line, end)});
}

void TerminalView::endSelectionDrag()
{
    m_dragAnchor.reset();
}

void TerminalView::selectTo(const terminal::Anchor& anchor, QPointF point)
{
    const CellPosition cell = cellAt(point);
    m_controller.setSelection(terminal::Selection{anchor, terminal().anchorAt(cell.line, cell.column)});
}

void TerminalView::selectAll()
{
    // To the last line with text or the cursor, not the blank rows below them.
    const int cursorLine = terminal().lineCount() - terminal().height() + terminal().cursorRow();
    int last = terminal().lineCount() - 1;
    while (last > cursorLine && terminal().line(last).text().empty()) {
        --last;
    }
    if (last < 0) {
        return;
    }
    m_controller.setSelection(
        terminal::Selection{terminal().anchorAt(0, 0), terminal().anchorAt(last, std::max(0, terminal().width() - 1))});
}

void TerminalView::copySelection()
{
    // Without a selection the clipboard keeps what it has.
    if (!m_controller.selection()) {
        return;
    }
    m_clipboard.setText(QString::fromStdString(terminal().selectedText()));
}

void TerminalView::pasteClipboard()
{
    const QString text = m_clipboard.text();
    if (!text.isEmpty()) {
        // The named array owns the bytes that the string_view points to during the call.
        const QByteArray bytes = text.toUtf8();
        terminal().paste(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    // The selection goes even when the clipboard had no text.
    m_controller.clearSelection();
}

void TerminalView::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units, and finer devices send less. Three deltas of 50 add up to 150:
    // one notch, with 30 carried over. Division truncates toward zero, so -150 likewise gives -1
    // and leaves -30.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    const MouseButton button = notches > 0 ? MouseButton::WheelUp : MouseButton::WheelDown;
    for (int k = 0; k < std::abs(notches); ++k) {
        const terminal::TerminalMouseEvent report{button, MouseButtonState::Down, reportCellAt(event->position()), 0};
        // The program gets first claim on a notch; if the report is not taken, the notch becomes
        // one arrow key on the alternate screen or three lines of scrolling on the main one.
        if (!m_controller.suspended() && terminal().mouseInput(report)) {
            continue;
        }
        if (terminal().altScreenActive()) {
            // Programs on the alternate screen that take no wheel reports read arrow keys.
            terminal().sendKey(button == MouseButton::WheelUp ? TerminalKey::Up : TerminalKey::Down);
        } else {
            setScrollTop(scrollTop() + (button == MouseButton::WheelUp ? -kWheelLines : kWheelLines));
        }
    }
    // Accepted even when no full notch was reached, so a parent widget does not scroll on the
    // leftovers.
    event->accept();
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (isCmdHeld(modifiers, m_keyPlatform)) {
        // Copy, paste and select-all are Cmd alone: Cmd+Shift+V and the like are no paste.
        const bool cmdAlone = !modifiers.testFlag(Qt::ShiftModifier) && !modifiers.testFlag(Qt::AltModifier) &&
                              !isControlHeld(modifiers, m_keyPlatform);
        // Any extra modifier turns the key into Key_unknown, which falls to the default and does
        // nothing.
        switch (cmdAlone ? event->key() : Qt::Key_unknown) {
        case Qt::Key_C:
            copySelection();
            break;
        case Qt::Key_V:
            pasteClipboard();
            break;
        case Qt::Key_A:
            selectAll();
            break;
        default:
            break;
        }
        // Cmd chords are the window's, never the remote program's.
        event->accept();
        return;
    }
    const terminal::KeyModifiers keyModifiers{modifiers.testFlag(Qt::ShiftModifier),
                                              modifiers.testFlag(Qt::AltModifier),
                                              isControlHeld(modifiers, m_keyPlatform)};
    if (auto key = namedKey(event->key())) {
        terminal().sendKey(*key, keyModifiers);
    } else if (keyModifiers.ctrl && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        terminal().sendText(std::u32string(1, char32_t(U'a' + (event->key() - Qt::Key_A))),
                            {false, keyModifiers.alt, true});
    } else if (!event->text().isEmpty()) {
        // Shift is passed as false because the text already reflects it.
        terminal().sendText(event->text().toStdU32String(), {false, keyModifiers.alt, keyModifiers.ctrl});
    } else {
        // Keys without text, such as a lone modifier, go to the base class and do not move the
        // view to the bottom.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Typing shows the end of the buffer.
    m_followBottom = true;
    // Moves the bar only if m_followBottom is set, so the flag has to come first.
    updateScrollRange();
    event->accept();
}

void TerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is sent; the preedit string is neither sent nor drawn.
    if (!event->commitString().isEmpty()) {
        terminal().sendText(event->commitString().toStdU32String());
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const int history = terminal().lineCount() - terminal().height();
        // Same cell as the cursor block in paintEvent, scroll offset included, so that an input
        // method can place its candidate window there.
        return QRect(m_options.padding.left() + terminal().cursorColumn() * m_cellWidth,
                     m_options.padding.top() + (history + terminal().cursorRow() - scrollTop()) * m_cellHeight,
                     m_cellWidth, m_cellHeight);
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

} // namespace ui
