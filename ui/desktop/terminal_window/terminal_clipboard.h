#pragma once

// The terminal's clipboard writes: the plain-text writer every terminal of the window uses, and
// the one-time copy a clipboard notice makes on the user's click.

#include <task.h>
#include <ui_instance.h>

#include <QString>

#include <functional>
#include <optional>

namespace ui {

// Puts the text on the clipboard and reads it back: a refused write, a different text or an
// empty one after a non-empty write answers false with "[Terminal] Failed to write clipboard: "
// and the reason (never the text).
Task<bool> writeTerminalClipboardPlatform(UiInstance& instance, QString text);
// The writer given to every terminal model of the window.
std::function<Task<bool>(QString)> terminalClipboardWriter(UiInstance& instance);

// False when `canWrite` says no (asked now) or the write fails; else `afterWrite` (when given) is
// awaited and the answer is true. What `afterWrite` throws goes to the caller.
Task<bool> completeTerminalClipboardWrite(UiInstance& instance, std::function<bool()> canWrite, QString text,
                                          std::function<Task<void>()> afterWrite = {});

} // namespace ui
