#pragma once

// The dialogs the file-transfer models ask through: the overwrite question, the removal question
// and the rename box, and the session's loading notice and message box. The widgets behind it
// open overlay dialogs of the session root's dialog manager; the models stay headless. Peer texts
// (paths, names, core errors) are shown as plain text.

#include <task.h>

#include <functional>
#include <optional>
#include <string>

namespace ui::ft {

struct FileConfirmRequest
{
    std::string title;
    std::string content;
    bool showCheckbox = false;
    // The overwrite question only: the file on both sides is the same.
    bool isIdentical = false;
    // "Do this for all conflicts": its state when the dialog opens, and every change of it.
    bool forAll = false;
    std::function<void(bool)> onForAllChanged;
};

struct RenameRequest
{
    // "Rename" and the entry's name, translated.
    std::string label;
    std::string name;
    // Called with each submitted text: the error to show (the box stays), or none to close.
    std::function<Task<std::optional<std::string>>(std::string text)> submit;
};

class FileTransferDialogs
{
public:
    virtual ~FileTransferDialogs() = default;

    // True "OK", none "Skip" (or dismissed), false "Cancel".
    virtual Task<std::optional<bool>> confirmOverwrite(FileConfirmRequest request) = 0;
    // True "OK", false "Cancel", none dismissed.
    virtual Task<std::optional<bool>> confirmRemove(FileConfirmRequest request) = 0;
    // Ends when the box closes.
    virtual Task<void> askRename(RenameRequest request) = 0;
    virtual void showLoading(const std::string& text) = 0;
    virtual void dismissAll() = 0;
    virtual void msgBox(const std::string& type, const std::string& title, const std::string& text,
                        const std::string& link) = 0;
};

} // namespace ui::ft
