/*
 * Turns the local option and the session's state into one answer. A session without clipboard
 * access is refused first, whatever the option says; then "Y" allows, and an empty option leaves
 * the question open where the user can be asked.
 */
#include "terminal_clipboard_permission.h"

namespace ui::terminal {

TerminalClipboardWritePermission terminalClipboardWritePermission(std::string_view optionValue, bool canPrompt,
                                                                  bool clipboardAllowed)
{
    if (!clipboardAllowed) {
        return TerminalClipboardWritePermission::denied;
    }
    if (optionValue == "Y") {
        return TerminalClipboardWritePermission::allowed;
    }
    if (optionValue.empty()) {
        return canPrompt ? TerminalClipboardWritePermission::unconfigured : TerminalClipboardWritePermission::denied;
    }
    // "N" ends here, as do "y" and " Y".
    return TerminalClipboardWritePermission::denied;
}

bool canHandleTerminalClipboardWriteRequest(bool canConfigure, std::string_view optionValue)
{
    return canConfigure || optionValue == "Y";
}

} // namespace ui::terminal
