#pragma once

// The dialogs of a session's end and of its elevation: the peer's Windows sessions to pick from,
// the end-of-connection audit note (sent to the API server's "/api/audit" within 6 s), the note
// input, the elevation request, the UAC wait, the box shown while the peer sits on a UAC prompt
// or an elevated window, and the elevation error.

#include <dialog_manager.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;

inline constexpr std::int64_t kAuditNoteTimeoutMs = 6000;
inline constexpr int kNoteMaxLength = 256;

// Dismisses every dialog, then offers the sessions; "Connect" sends the chosen one. Without
// entries the text shows alone and only Escape closes it.
void showWindowsSessionsDialog(const std::string& title, const std::string& text, OverlayDialogManager& dialogManager,
                               const bridge::SessionId& sessionId, const std::string& sessions);

// True when the close was cancelled or a reconnection started. No `type`: this side closes.
Task<bool> showConnEndAuditDialogCloseCanceled(std::shared_ptr<FFI> ffi, std::optional<std::string> type = {},
                                               std::optional<std::string> title = {},
                                               std::optional<std::string> text = {});

// PUT "/api/audit" {"guid", "note"} to the API server; every outcome is logged only.
Task<void> updateAuditNoteByGuid(UiInstance& instance, std::string guid, std::string note);

// The multi-line note input: at most 256 characters, Enter breaks the line at the caret, Escape
// runs `onEscape`.
class NoteTextField : public QPlainTextEdit
{
public:
    NoteTextField(UiInstance& instance, std::function<void()> onEscape, QWidget* parent = nullptr);

    // A line break at the caret, within the length limit.
    void breakLine();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void limitLength();

    std::function<void()> m_onEscape;
    bool m_focusTaken = false;
};

NoteTextField* buildNoteTextField(UiInstance& instance, std::function<void()> onEscape);

void showElevationError(const bridge::SessionId& sessionId, const std::string& type, const std::string& title,
                        const std::string& text, OverlayDialogManager& dialogManager);
void showRequestElevationDialog(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager);
void showWaitUacDialog(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager,
                       const std::string& type);
// Nothing while the UAC wait or the request dialog of the session is open.
void showOnBlockDialog(const bridge::SessionId& sessionId, const std::string& type,
                       OverlayDialogManager& dialogManager);

// What the session's "msgbox" rows of the elevation types open.
void showElevationBox(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager, const std::string& type,
                      const std::string& title, const std::string& text);

} // namespace ui
