#pragma once

// Message boxes: the standard way a session, a transfer or another screen tells the user
// something. The box type's words decide icon and buttons (msgbox_text.h); title and text are
// translated, web links in the text are clickable, and OK or Reconnect can count down.

#include <dialog_manager.h>
#include <session_id.h>
#include <ui_instance.h>

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct MsgBoxOptions
{
    // Runs on OK (after every dialog is dismissed) in place of closing the session.
    std::function<void()> onSubmit;
    // Reconnect, offered for the title "Connection Error" with a reconnectTimeout.
    std::function<void(OverlayDialogManager& manager, const bridge::SessionId& sessionId, bool forceRelay)> reconnect;
    std::optional<int> reconnectTimeout;
    // OK counts down this many seconds and then presses itself.
    std::optional<int> submitTimeout;
    // Computed from the type when absent.
    std::optional<bool> hasCancel;
};

void msgBox(UiInstance& instance, const bridge::SessionId& sessionId, const std::string& type, const std::string& title,
            const std::string& text, const std::string& link, OverlayDialogManager& manager,
            MsgBoxOptions options = {});

// Session id, type, title, text and link joined with "-".
std::string msgBoxTag(const bridge::SessionId& sessionId, const std::string& type, const std::string& title,
                      const std::string& text, const std::string& link);

// The box body: icon row, translated title, translated text with its links.
QWidget* msgboxContent(UiInstance& instance, const std::string& type, const std::string& title,
                       const std::string& text);
// The type's icon, or an empty hidden widget.
QWidget* msgboxIcon(UiInstance& instance, const std::string& type);
// Selectable text; every web link is a span that opens without its trailing punctuation.
QLabel* createDialogContent(UiInstance& instance, const std::string& text);

// A plain box: translated title, the caller's body and buttons (made by the builders on each
// build of the dialog), Esc closes it.
void msgBoxCommon(UiInstance& instance, OverlayDialogManager& manager, const std::string& title,
                  std::function<QWidget*()> body, std::function<std::vector<QWidget*>()> buttons);

} // namespace ui
