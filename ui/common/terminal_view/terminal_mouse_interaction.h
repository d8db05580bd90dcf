#pragma once

// The pointer layer around a terminal view: drags reported to remote programs through the drag
// reporter, wheel reports at the cell under the pointer (WheelButtonFixMouseHandler installed on
// the terminal while the layer lives), and auto-scroll every 50 ms while a selection is dragged
// past the view's top or bottom edge. It sees every pointer event of the view before the view.

#include "terminal_mouse_drag_reporter.h"
#include "terminal_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace ui {

class TerminalMouseInteraction : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::int64_t kAutoScrollMs = 50;

    TerminalMouseInteraction(terminal::TerminalController& controller, Scheduler& scheduler, Clipboard& clipboard,
                             TerminalView::Options options, QWidget* parent = nullptr);
    ~TerminalMouseInteraction() override;

    TerminalView& view() const { return *m_view; }
    TerminalMouseDragReporter& dragReporter() { return m_dragReporter; }
    bool selectionDragActive() const { return m_selectionAnchor.has_value(); }
    bool autoScrolling() const { return m_autoScrollTimer.active(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handlePointerDown(const TerminalPointerEvent& event);
    void handlePointerMove(const TerminalPointerEvent& event);
    void handlePointerEnd(const TerminalPointerEvent& event);
    void scrollSelection(bool scroll = true);
    void setScrollDirection(int direction);
    int directionFor(QPointF point) const;
    void clearSelectionDrag();
    void stopAutoScroll();
    std::optional<terminal::MouseCell> cellAtPointer() const;
    void installMouseHandler();
    void restoreMouseHandler();

    Scheduler& m_scheduler;
    terminal::TerminalEmulator& m_terminal;
    TerminalView* m_view;
    TerminalMouseDragReporter m_dragReporter;
    std::shared_ptr<terminal::WheelButtonFixMouseHandler> m_mouseHandler;
    std::shared_ptr<terminal::TerminalMouseHandler> m_previousMouseHandler;
    std::optional<QPointF> m_lastPointerPosition;
    std::optional<QPointF> m_selectionDragPosition;
    std::optional<terminal::Anchor> m_selectionAnchor;
    std::optional<bool> m_selectionAltScreen;
    TimerHandle m_autoScrollTimer;
    bool m_autoScrolled = false;
    int m_scrollDirection = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
