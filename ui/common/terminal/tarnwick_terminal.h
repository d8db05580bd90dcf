#pragma once

// The system's terminal: the emulator component plus clipboard writes asked for by remote
// programs (OSC 52, judged afresh for each request by the permission of that moment) and
// CSI 3 J erasing only the scrollback. The clipboard text never reaches a log line.

#include "terminal_clipboard_permission.h"
#include "terminal_emulator.h"

#include <task.h>

#include <QString>

#include <functional>
#include <optional>

namespace ui::terminal {

class TarnwickTerminal : public TerminalEmulator
{
public:
    using PermissionCallback = std::function<TerminalClipboardWritePermission()>;
    using TextCallback = std::function<void(const QString&)>;
    // Writes the system clipboard; false when the system refused.
    using ClipboardWriter = std::function<Task<bool>(QString)>;

    TarnwickTerminal(PermissionCallback clipboardPermission, TextCallback onClipboardWriteBlocked,
                     TextCallback onClipboardWriteSucceeded, ClipboardWriter clipboardWriter);

    // The OSC payload rules: at most 22,369,624 characters of padded standard base64, at most
    // 16 MiB decoded, strict UTF-8. No text when any fails (each logged).
    static std::optional<QString> decodeClipboardPayload(std::string_view payload);

    void eraseScrollbackOnly();

protected:
    void handlePrivateOsc(std::string_view code, const std::vector<std::string_view>& params) override;
    void handleOversizedOsc52() override;
    void handleEraseScrollback() override { eraseScrollbackOnly(); }

private:
    Task<void> writeClipboard(QString text);

    PermissionCallback m_clipboardPermission;
    TextCallback m_onClipboardWriteBlocked;
    TextCallback m_onClipboardWriteSucceeded;
    ClipboardWriter m_clipboardWriter;
    TaskSet m_writes;
};

} // namespace ui::terminal
