/*
 * Hands the selection to the emulator, keeps the suspension flag, and calls onChanged after either
 * setter, even for an unchanged value.
 */
#include "terminal_controller.h"

namespace ui::terminal {

void TerminalController::setSelection(std::optional<Selection> selection)
{
    m_terminal.setSelection(selection);
    if (onChanged) {
        onChanged();
    }
}

void TerminalController::setSuspended(bool suspended)
{
    m_suspended = suspended;
    if (onChanged) {
        onChanged();
    }
}

} // namespace ui::terminal
