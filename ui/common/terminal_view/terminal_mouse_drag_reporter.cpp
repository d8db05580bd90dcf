/*
 * Turns the press, moves and release of one pointer into mouse reports sent through the terminal.
 * handleDown claims the pointer and suspends the view's controller; handleMove and handleEnd then
 * answer true for that pointer and leave others alone. Clean-up after the release is posted to the
 * scheduler, and cancel() is the common way back to the idle state. Separate flags track the
 * suspension, the motion reports and the release still owed, because a mode or controller change
 * in mid-drag can end one without the others.
 */
#include "terminal_mouse_drag_reporter.h"

#include "terminal_view.h"

namespace ui {

TerminalMouseDragReporter::TerminalMouseDragReporter(Scheduler& scheduler)
    : m_scheduler(scheduler)
{}

TerminalMouseDragReporter::~TerminalMouseDragReporter()
{
    *m_alive = false;
}

bool TerminalMouseDragReporter::dragMode(const terminal::TerminalEmulator& terminal)
{
    const auto mode = terminal.modes().mouse;
    return mode == terminal::MouseTracking::Drag || mode == terminal::MouseTracking::Any;
}

void TerminalMouseDragReporter::afterEvent(std::function<void()> task)
{
    // The task holds only a weak pointer to the flag, so it does nothing once the reporter is
    // destroyed.
    m_scheduler.post([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (const auto live = alive.lock(); live && *live) {
            task();
        }
    });
}

void TerminalMouseDragReporter::report(terminal::TerminalEmulator& terminal, TerminalView& view,
                                       const TerminalPointerEvent& event, int extra, terminal::MouseCell cell,
                                       bool release)
{
    const int modifiers = terminalMouseModifiers(event.modifiers, view.keyPlatform());
    // The button code is the modifier bits plus `extra`. An unmodified press has code 0, and a
    // motion report adds kMouseMotion.
    terminal.sendReport(
        terminal::encodeTerminalMouseReport(terminal.modes().encoding, modifiers + extra, cell, release));
}

void TerminalMouseDragReporter::record(terminal::MouseCell cell)
{
    // Once set, m_moved stays set for the drag, even if the pointer returns to the first cell.
    if (cell != m_lastReportedPosition) {
        m_moved = true;
    }
    m_lastReportedPosition = cell;
}

bool TerminalMouseDragReporter::handleDown(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal,
                                           TerminalView* view)
{
    if (!event.isMouse || !event.primaryHeld || !dragMode(terminal) || view == nullptr ||
        !view->controller().acceptsTapPointerInput()) {
        return false;
    }
    // Must run before m_controller is replaced: an ended drag may still await its posted clean-up,
    // and this resumes the controller it suspended.
    cancel();
    // The new number makes a clean-up posted by an earlier drag return without ending this one.
    ++m_drag;
    m_pointer = event.pointer;
    m_controller = &view->controller();
    m_suspendedInput = m_releasePending = m_reportingMotion = true;
    m_moved = false;
    m_controller->setSuspended(true);
    m_controller->clearSelection();
    // Assigned directly and not through record(), so the press itself does not count as a move.
    m_lastReportedPosition = view->reportCellAt(event.position);
    report(terminal, *view, event, 0, m_lastReportedPosition);
    return true;
}

bool TerminalMouseDragReporter::handleMove(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal,
                                           TerminalView* view, const Finish& finish, const Cancel& cancelGesture)
{
    // Also true when no drag runs, because an empty optional differs from any number.
    if (m_pointer != event.pointer) {
        return false;
    }
    // Without a view there is no cell to report, so the drag ends with no release report.
    if (view == nullptr) {
        cancelGesture();
        cancel();
        return true;
    }
    const bool drag = dragMode(terminal);
    const auto clearLater = [this, controller = m_controller] {
        afterEvent([controller] { controller->clearSelection(); });
    };
    if (event.primaryHeld && m_reportingMotion && drag) {
        const terminal::MouseCell cell = view->reportCellAt(event.position);
        record(cell);
        report(terminal, *view, event, terminal::kMouseMotion, cell);
        clearLater();
    } else if (event.primaryHeld) {
        // The program turned drag tracking off in mid-drag, so it gets no release. Motion stays
        // off until the next press, even if the mode comes back, but the pointer remains claimed.
        if (!drag && m_releasePending) {
            m_releasePending = false;
            cancelGesture();
        }
        m_reportingMotion = false;
        clearLater();
    } else if (m_releasePending && drag) {
        // A move without the button held means the release was not seen. The program is still owed
        // one, so it is sent from this move.
        finishRelease(event, terminal, *view, finish);
        cancel();
    } else {
        cancelGesture();
        cancel();
    }
    return true;
}

bool TerminalMouseDragReporter::handleEnd(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal,
                                          TerminalView* view, const Finish& finish, const Cancel& cancelGesture)
{
    if (m_pointer != event.pointer) {
        return false;
    }
    if (view != nullptr && m_releasePending && dragMode(terminal)) {
        finishRelease(event, terminal, *view, finish);
    } else {
        cancelGesture();
    }
    terminal::TerminalController* controller = m_controller;
    if (controller != nullptr) {
        controller->clearSelection();
    }
    // The drag counts as over from here, while the suspension lasts until the posted task.
    m_pointer.reset();
    // The suspension lifts only after the view saw the end of the pointer.
    afterEvent([this, drag = m_drag, controller] {
        // A new press changes the number, and a cancel() in between clears m_controller. In both
        // cases the clean-up has already been done.
        if (m_drag != drag || m_pointer || m_controller != controller) {
            return;
        }
        if (controller != nullptr) {
            controller->clearSelection();
        }
        cancel();
    });
    return true;
}

void TerminalMouseDragReporter::finishRelease(const TerminalPointerEvent& event, terminal::TerminalEmulator& terminal,
                                              TerminalView& view, const Finish& finish)
{
    // If motion reports stopped, the release goes to the last cell the program heard of; otherwise
    // it goes to the event's cell, which is recorded first so that `finish` counts it as a move.
    terminal::MouseCell position = m_lastReportedPosition;
    if (m_reportingMotion) {
        position = view.reportCellAt(event.position);
        record(position);
    }
    finish(m_moved);
    m_releasePending = false;
    report(terminal, view, event, 0, position, true);
}

void TerminalMouseDragReporter::cancel()
{
    if (m_suspendedInput && m_controller != nullptr) {
        m_controller->setSuspended(false);
    }
    m_pointer.reset();
    m_controller = nullptr;
    m_suspendedInput = m_releasePending = m_reportingMotion = m_moved = false;
}

void TerminalMouseDragReporter::updateController(terminal::TerminalController* controller)
{
    // With no pointer claimed, this also resumes a controller that still waits for its posted
    // clean-up.
    if (!m_pointer || m_controller == nullptr) {
        cancel();
        return;
    }
    if (controller == m_controller) {
        return;
    }
    // The old controller is called here, so it must still exist when the new one is announced.
    if (m_suspendedInput) {
        m_controller->setSuspended(false);
    }
    const bool accepted = controller != nullptr && controller->acceptsTapPointerInput();
    m_controller = controller;
    m_suspendedInput = accepted;
    // Motion can only be turned off here, not on again. m_releasePending is left alone, so a drag
    // that the new controller does not accept can still send its release.
    m_reportingMotion = m_reportingMotion && accepted;
    if (controller != nullptr) {
        if (accepted) {
            controller->setSuspended(true);
        }
        controller->clearSelection();
    }
}

} // namespace ui
