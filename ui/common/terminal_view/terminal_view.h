#pragma once

// The widget of one terminal: paints the emulator's cells with a theme, scrolls the scrollback,
// selects text from an anchor, turns keys and input-method text into emulator input, offers
// Cmd+C, Cmd+V and Cmd+A, and reports clicks to remote programs through the emulator's mouse
// handler. Repaints are coalesced: damage marks rows dirty, and one paint per frame tick of the
// scheduler (at most 60 a second) draws them. Implements FrameNotifier on its paint events.
// GUI thread.

#include "terminal_theme.h"

#include <frame_notifier.h>
#include <key_modifiers.h>
#include <scheduler.h>
#include <terminal_controller.h>
#include <terminal_emulator.h>

#include <QAbstractScrollArea>
#include <QFont>
#include <QMargins>
#include <QRawFont>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ui {

class Clipboard;

// The modifier bits of a mouse report: Shift, Alt and the physical Control key; never Cmd.
int terminalMouseModifiers(Qt::KeyboardModifiers modifiers, KeyPlatform platform);

class TerminalView : public QAbstractScrollArea, public terminal::FrameNotifier
{
    Q_OBJECT

public:
    // Frame ticks fall on the scheduler's 60 Hz boundaries, 16 or 17 ms apart; kFrameMs is the
    // longest wait for the next one.
    static constexpr std::int64_t kFramesPerSecond = 60;
    static constexpr std::int64_t kFrameMs = 17;
    static constexpr int kWheelLines = 3;

    struct Options
    {
        TerminalTheme theme = terminalPageTheme();
        TerminalTextStyle textStyle = terminalPageTextStyle();
        double backgroundOpacity = 1.0;
        QMargins padding{5, 2, 5, 2};
    };

    TerminalView(terminal::TerminalController& controller, Scheduler& scheduler, Clipboard& clipboard, Options options,
                 QWidget* parent = nullptr);
    ~TerminalView() override;

    terminal::TerminalEmulator& terminal() const { return m_controller.terminal(); }
    terminal::TerminalController& controller() const { return m_controller; }
    QSize cellSize() const { return {m_cellWidth, m_cellHeight}; }
    void setPadding(QMargins padding);
    // The mapping the key rules follow (the host's by default).
    void setKeyPlatform(KeyPlatform platform) { m_keyPlatform = platform; }
    KeyPlatform keyPlatform() const { return m_keyPlatform; }
    // No focus until the page allows it (the view has a size then).
    void setFocusAllowed(bool allowed);

    // The cell under a viewport point: the line index of the current buffer and the column,
    // clamped to the buffer's lines and the width.
    struct CellPosition
    {
        int line = 0;
        int column = 0;
    };
    CellPosition cellAt(QPointF point) const;
    // The same point as a report's cell: the screen row.
    terminal::MouseCell reportCellAt(QPointF point) const;

    // The first line shown (scroll bar value, in lines).
    int scrollTop() const;
    void setScrollTop(int line);
    int maxScrollTop() const;

    // Character-wise, from the anchor's cell to the cell under the point.
    void selectTo(const terminal::Anchor& anchor, QPointF point);
    void selectAll();
    void copySelection();
    void pasteClipboard();

    // Secondary button down (the page's right-click).
    std::function<void()> onSecondaryTapDown;

    void afterNextFrame(std::function<void()> callback) override;
    void requestFrame() override;
    int paintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void markDirty(int firstScreenRow, int endScreenRow);
    void scheduleFrame();
    void frameTick();
    void updateScrollRange();
    void layoutTerminal();
    void endSelectionDrag();
    std::optional<terminal::TerminalMouseEvent> mouseEvent(QMouseEvent* event, terminal::MouseButtonState state) const;
    QColor colorOf(const terminal::CellColor& color, bool foreground) const;
    void paintLine(QPainter& painter, int lineIndex, int y,
                   const std::optional<terminal::TerminalEmulator::SelectedRange>& selection);

    terminal::TerminalController& m_controller;
    Scheduler& m_scheduler;
    Clipboard& m_clipboard;
    Options m_options;
    KeyPlatform m_keyPlatform = kHostKeyPlatform;
    // The main font's glyph of a character (0: not in it), per face.
    quint32 glyphOf(int face, char32_t c);

    // Regular, bold, italic, bold italic.
    QFont m_fonts[4];
    QRawFont m_rawFonts[4];
    std::unordered_map<char32_t, quint32> m_glyphs[4];
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    bool m_followBottom = true;
    // Dirty screen rows, [first, end), to draw at the next frame tick.
    int m_dirtyFirst = 0;
    int m_dirtyEnd = 0;
    bool m_dirtyAll = false;
    int m_lastLineCount = 0;
    TimerHandle m_frameTick;
    int m_paintCount = 0;
    std::vector<std::function<void()>> m_frameCallbacks;
    int m_wheelRemainder = 0;
    // The view's own selection drag.
    std::optional<terminal::Anchor> m_dragAnchor;
    bool m_dragAltScreen = false;
};

} // namespace ui
