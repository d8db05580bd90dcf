#pragma once

// The file-transfer dialogs as overlay dialogs of a session root's dialog manager: the overwrite
// question, the removal question and the rename box, plus the loading notice and message box the
// models ask for. Peer texts (paths, names, core errors) are shown as plain text.

#include <dialog_manager.h>
#include <file_transfer_dialogs.h>
#include <session_id.h>
#include <ui_instance.h>

#include <functional>
#include <string>

class QLabel;

namespace ui::ft {

// The dialogs' object names, for tests and screenshots.
inline constexpr const char* kOverwriteDialogName = "ftOverwriteDialog";
inline constexpr const char* kRemoveDialogName = "ftRemoveDialog";
inline constexpr const char* kRenameDialogName = "ftRenameDialog";
inline constexpr const char* kRenameFieldName = "ftRenameField";
inline constexpr const char* kCreateFolderDialogName = "ftCreateFolderDialog";
inline constexpr const char* kCreateFolderFieldName = "ftCreateFolderField";

inline constexpr int kConfirmDialogWidth = 400;
inline constexpr int kConfirmDialogMinHeight = 100;
inline constexpr int kRenameDialogMaxWidth = 500;

class OverlayFileTransferDialogs : public FileTransferDialogs
{
public:
    OverlayFileTransferDialogs(UiInstance& instance, OverlayDialogManager& manager, bridge::SessionId sessionId);

    Task<std::optional<bool>> confirmOverwrite(FileConfirmRequest request) override;
    Task<std::optional<bool>> confirmRemove(FileConfirmRequest request) override;
    Task<void> askRename(RenameRequest request) override;
    void showLoading(const std::string& text) override;
    void dismissAll() override;
    void msgBox(const std::string& type, const std::string& title, const std::string& text,
                const std::string& link) override;

private:
    UiInstance& m_instance;
    OverlayDialogManager& m_manager;
    bridge::SessionId m_sessionId;
};

// The pane's create-folder dialog: a name joined to `currentPath` by the pane's rules goes to
// `createDir` and closes it; an empty name keeps it; an invalid one shows "Invalid folder name"
// until the next edit. Ends when it closes.
Task<void> showCreateFolderDialog(UiInstance& instance, OverlayDialogManager& manager, std::string currentPath,
                                  bool isWindows, std::function<void(const std::string& path)> createDir);

// A label showing `text` as plain text, wrapped; paths also break after their separators.
QLabel* plainTextLabel(const std::string& text);

} // namespace ui::ft
