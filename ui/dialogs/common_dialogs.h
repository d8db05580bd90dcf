#pragma once

// The small dialogs many screens share: rename, delete confirmation, a one-sentence
// confirmation and the notice that the remote user ended the session. They show through the
// given dialog manager, else the window-wide session root's.

#include <dialog_manager.h>
#include <task.h>
#include <ui_instance.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace ui {

struct RenameOptions
{
    // An error message for the input text, or none when it passes.
    std::function<std::optional<QString>(const QString&)> validator{};
    std::optional<int> maxLength{};
    std::function<void()> onCancel{};
    OverlayDialogManager* manager = nullptr;
};

inline constexpr int kRenameDialogWidth = 400;

// Shows "Rename" with the old name; Save passes the trimmed name to `onRename` (not awaited)
// once the validator passes, then closes. Returns once the dialog is shown.
void renameDialog(UiInstance& instance, const QString& oldName, std::function<void(const QString&)> onRename,
                  RenameOptions options = {});

// "OK" awaits `onSubmit`, then closes; the dialog stays while it runs. `title` is shown as given.
void deleteConfirmDialog(UiInstance& instance, std::function<Task<void>()> onSubmit, const QString& title,
                         OverlayDialogManager* manager = nullptr);

// "OK" closes first, then calls `onSubmit`. `message` is shown as given.
void CommonConfirmDialog(OverlayDialogManager& manager, const QString& message, std::function<void()> onSubmit);

// Dismisses every dialog of the session's manager, then shows the notice under
// sessionId + "-closed-by-peer"; its one button, Enter and Escape close the connection.
void showSessionEndedByPeerDialog(const std::string& sessionId, OverlayDialogManager& manager);

} // namespace ui
