#pragma once

// What a session's event handling asks of the layers above the models: the boxes and login
// dialogs (their widgets), the session toasts, closing a session tab, links and the window. The
// App's start-up fills it; an empty entry does nothing, so the models also run headless and tests
// record what would be shown.

#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FFI;
class OverlayDialogManager;

// The core's "msgbox" types that become a login dialog.
enum class LoginPrompt
{
    waitForApproval,
    enterPassword,
    wrongPassword,
    enterUserLogin,
    enterUserLoginAndPassword,
    enter2Fa,
};

// The generic message box of a session, with the session's actions.
struct SessionMsgBox
{
    std::string type;
    std::string title;
    std::string text;
    std::string link;
    // With a reconnect count-down of this many seconds; the reconnection itself is the caller's.
    std::optional<int> reconnectTimeout;
    std::function<void(bool forceRelay)> reconnect;
    // OK runs this in place of closing the tab.
    std::function<void()> onOk;
};

struct BoxAction
{
    std::string label;
    bool outlined = true;
    // ARGB; the theme's colour when none.
    std::optional<std::uint32_t> color;
    std::function<void()> press;
};

// A box of the standard message content (type icon, translated title and text) with its own
// actions; each closes the box, then runs.
struct SessionContentBox
{
    std::string tag;
    std::string type;
    std::string title;
    std::string text;
    std::optional<int> maxWidth;
    std::vector<BoxAction> actions;
    // Esc and the dialog's own cancel.
    std::function<void()> onCancel;
};

enum class SessionToastKind
{
    loading,
    error,
    plain,
};

struct SessionShell
{
    std::function<void(const bridge::SessionId&, OverlayDialogManager&, SessionMsgBox)> msgBox;
    std::function<void(OverlayDialogManager&, SessionContentBox)> contentBox;
    std::function<void(const bridge::SessionId&, OverlayDialogManager&)> sessionEndedByPeer;
    // Completes once the dialog is shown.
    std::function<Task<void>(LoginPrompt, bridge::SessionId, OverlayDialogManager&)> loginDialog;
    // One toast of each kind at a time; a click closes it. The text is translated already.
    std::function<void(SessionToastKind, std::string text, std::int64_t ms)> toast;
    // Closes the session tab of the peer.
    std::function<Task<void>(std::string peerId)> closeConnection;
    // True when the link handler took the link.
    std::function<bool(std::string link)> handleUriLink;
    std::function<void()> windowOnTop;
    // Closes every sub-window, then this window.
    std::function<Task<void>()> closeAllWindows;
    // The end-of-connection note of a box that ends the session (its type, title and text);
    // true when the close was cancelled or a reconnection started.
    std::function<Task<bool>(std::shared_ptr<FFI>, std::string type, std::string title, std::string text)> connEndNote;
    // The boxes "on-uac", "on-foreground-elevated", "wait-uac" and "elevation-error".
    std::function<void(const bridge::SessionId&, OverlayDialogManager&, std::string type, std::string title,
                       std::string text)>
        elevationBox;
    // The peer's Windows sessions to pick from (the JSON text of the event).
    std::function<void(const bridge::SessionId&, OverlayDialogManager&, std::string sessions)> windowsSessions;
    // The screenshot's answer: empty when it is ready, else the error text.
    std::function<void(const bridge::SessionId&, OverlayDialogManager&, std::string msg)> screenshot;
    // The "printer_request" event as it came ("id", "path").
    std::function<Task<void>(bridge::SessionId, OverlayDialogManager&, nlohmann::ordered_json job)> printerRequest;
};

// The instance's entries, made empty on first use.
SessionShell& sessionShell(UiInstance& instance);

} // namespace ui
