#pragma once

// Whether a remote program may write this user's clipboard through OSC 52.

#include <string_view>

namespace ui::terminal {

enum class TerminalClipboardWritePermission
{
    allowed,
    denied,
    unconfigured,
};

// optionValue: the local option "allow-terminal-clipboard-write"; canPrompt: the user can be
// asked; clipboardAllowed: the session's clipboard permission is not off.
TerminalClipboardWritePermission terminalClipboardWritePermission(std::string_view optionValue, bool canPrompt,
                                                                  bool clipboardAllowed);

bool canHandleTerminalClipboardWriteRequest(bool canConfigure, std::string_view optionValue);

} // namespace ui::terminal
