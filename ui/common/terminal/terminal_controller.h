#pragma once

// The view controller of one terminal: its selection (kept by the emulator, anchored to lines)
// and the state of the view's pointer input, which the drag reporter suspends while it reports
// a drag itself. GUI thread.

#include "terminal_emulator.h"

#include <functional>
#include <optional>

namespace ui::terminal {

class TerminalController
{
public:
    explicit TerminalController(TerminalEmulator& terminal)
        : m_terminal(terminal)
    {}

    TerminalEmulator& terminal() const { return m_terminal; }

    std::optional<Selection> selection() const { return m_terminal.selection(); }
    void setSelection(std::optional<Selection> selection);
    void clearSelection() { setSelection(std::nullopt); }

    // Suspended: the view neither selects nor reports pointer input.
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended);
    bool tapsReported() const { return m_tapsReported; }
    void setTapsReported(bool reported) { m_tapsReported = reported; }
    bool acceptsTapPointerInput() const { return !m_suspended && m_tapsReported; }

    // After a selection or suspension change.
    std::function<void()> onChanged;

private:
    TerminalEmulator& m_terminal;
    bool m_suspended = false;
    bool m_tapsReported = true;
};

} // namespace ui::terminal
