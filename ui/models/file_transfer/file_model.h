#pragma once

// The file-transfer side of one session root: the directory fetcher, the job table, the two
// panes and the loop that asks the core's overwrite questions one at a time, with one remembered
// answer per conflict batch. The session root's dispatcher hands it the file-transfer events;
// the root is held weakly and nothing is sent or asked once it is gone. GUI thread.

#include "file_controller.h"
#include "file_fetcher.h"
#include "file_session.h"
#include "job_controller.h"

#include <base_event_loop.h>
#include <task.h>
#include <ui_instance.h>

#include <memory>
#include <optional>
#include <string>

namespace ui::ft {

class FileModel;

enum class FileDialogType
{
    overwrite,
};

// One queued overwrite question, with the answer the loop carries into it just before it is asked.
class FileDialogEvent : public BaseEvent<FileDialogType, EventMap>
{
public:
    FileDialogEvent(EventMap data, std::weak_ptr<FileModel*> model)
        : BaseEvent(FileDialogType::overwrite, std::move(data))
        , model(std::move(model))
    {}

    Callback findCallback(FileDialogType type) const override;

    std::weak_ptr<FileModel*> model;
    std::optional<bool> overrideConfirm;
    bool skip = false;
};

class FileDialogEventLoop : public BaseEventLoop<FileDialogType, EventMap>
{
public:
    using BaseEventLoop::BaseEventLoop;

    std::optional<std::int64_t> currentBatchId;
    std::optional<bool> overrideConfirm;
    bool skip = false;

protected:
    Task<void> onPreConsume(Event& event) override;
    Task<void> onEventsClear() override;
};

class FileModel
{
public:
    // A session root makes its own without a parent and sets it once it is shared.
    FileModel(UiInstance& instance, std::weak_ptr<FFI> parent = {}, FileSessionLinks links = {});
    ~FileModel();
    FileModel(const FileModel&) = delete;
    FileModel& operator=(const FileModel&) = delete;

    UiInstance& instance;

private:
    FileSession m_session;
    // Events hold this weakly: a question outliving its model is dropped.
    std::shared_ptr<FileModel*> m_self;

public:
    FileFetcher fileFetcher;
    JobController jobController;
    FileController localController;
    FileController remoteController;
    FileDialogEventLoop evtLoop;
    bool doForAllConflicts = false;

    void setParent(std::weak_ptr<FFI> parent) { m_session.setParent(std::move(parent)); }
    // The window showing the session hands in its dialog widgets.
    void setLinks(FileSessionLinks links) { m_session.setLinks(std::move(links)); }
    std::optional<bridge::SessionId> sessionId() const { return m_session.sessionId(); }
    const FileSession& session() const { return m_session; }

    Task<void> onReady();
    void receiveFileDir(const EventMap& evt);
    void receiveEmptyDirs(const EventMap& evt);
    void handleJobError(const EventMap& evt);
    void postOverrideFileConfirm(const EventMap& evt);
    Task<void> overrideFileConfirm(EventMap evt, std::optional<bool> overrideConfirm, bool skip);
    Task<std::optional<bool>> showFileConfirmDialog(std::string title, std::string content, bool showCheckbox,
                                                    bool isIdentical);
    Task<void> refreshAll();
    Task<void> close();
};

} // namespace ui::ft
