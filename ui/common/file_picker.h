#pragma once

// Choosing folders and files without a nested event loop: each pick is a task that answers the
// choice, or none when the user cancelled or the dialog failed. The Qt form opens a QFileDialog
// with open() and resumes on its answer; tests register a scripted picker instead.

#include <task.h>
#include <ui_instance.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace ui {

class FilePicker
{
public:
    virtual ~FilePicker() = default;
    virtual Task<std::optional<QString>> pickFolder(QString title, QString start) = 0;
    virtual Task<std::optional<QStringList>> pickFiles(QString title) = 0;
    virtual Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName) = 0;
};

class QtFilePicker final : public FilePicker
{
public:
    // Dialogs are window-modal over the instance's window and resume on its scheduler.
    explicit QtFilePicker(UiInstance& instance)
        : m_instance(instance)
    {}

    Task<std::optional<QString>> pickFolder(QString title, QString start) override;
    Task<std::optional<QStringList>> pickFiles(QString title) override;
    Task<std::optional<QString>> pickSaveFile(QString title, QString suggestedName) override;

private:
    UiInstance& m_instance;
};

// The instance's picker: a QtFilePicker unless one was registered before the first use.
FilePicker& filePicker(UiInstance& instance);

} // namespace ui
