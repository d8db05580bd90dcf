#pragma once

// Reports drags of the primary button to remote programs that asked for button-event (1002) or
// any-event (1003) tracking: the press, one motion report per move event, the release. While it
// reports, the view's own pointer input is suspended, so the view neither selects nor reports
// the same drag; its clean-ups run after the current event, once every handler saw it.

#include <scheduler.h>
#include <terminal_controller.h>
#include <terminal_mouse.h>

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace ui {

class TerminalView;

struct TerminalPointerEvent
{
    int pointer = 0;
    bool isMouse = true;
    bool primaryHeld = false;
    // In the view's viewport.
    QPointF position;
    Qt::KeyboardModifiers modifiers;
};

class TerminalMouseDragReporter
{
public:
    explicit TerminalMouseDragReporter(Scheduler& scheduler);
    ~TerminalMouseDragReporter();

    // `finish` takes whether the reported cell changed; `cancelGesture` ends the gesture.
    using Finish = std::function<void(bool moved)>;
    using Cancel = std::function<void()>;

    bool handleDown(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal, TerminalView* view);
    bool handleMove(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal, TerminalView* view,
                    const Finish& finish, const Cancel& cancelGesture);
    bool handleEnd(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal, TerminalView* view,
                   const Finish& finish, const Cancel& cancelGesture);
    void cancel();
    // The view got a new controller during a drag.
    void updateController(terminal::TerminalController* controller);

    bool active() const { return m_pointer.has_value(); }

private:
    static bool dragMode(const terminal::TerminalEmulator& terminal);
    void report(terminal::TerminalEmulator& terminal, TerminalView& view, const TerminalPointerEvent& event, int extra,
                terminal::MouseCell cell, bool release = false);
    void record(terminal::MouseCell cell);
    void finishRelease(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal, TerminalView& view,
                       const Finish& finish);
    void afterEvent(std::function<void()> task);

    Scheduler& m_scheduler;
    std::optional<int> m_pointer;
    terminal::TerminalController* m_controller = nullptr;
    terminal::MouseCell m_lastReportedPosition;
    bool m_suspendedInput = false;
    bool m_releasePending = false;
    bool m_reportingMotion = false;
    bool m_moved = false;
    // Counts drags, so a clean-up knows whether a new one began.
    int m_drag = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
