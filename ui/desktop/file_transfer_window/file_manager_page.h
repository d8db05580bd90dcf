#pragma once

// One tab of the file-transfer window: it owns the session of one peer (a session root started
// for file transfer, registered as "ft_" + the peer id), shows the local and the remote pane at
// 3:3 and the job list at 2, sends files dropped from the desktop onto the remote pane, and at its
// end stores the panes' folders before the session closes.

#include "job_list_view.h"

#include <desktop_tab_controller.h>
#include <ffi.h>
#include <file_manager_view.h>
#include <file_transfer_dialog_views.h>
#include <overlay_key_state.h>
#include <tab_audit_dialog.h>
#include <ui_instance.h>

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::ft {

struct FileManagerPageArgs
{
    std::string id;
    std::optional<std::string> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<std::string> connToken;
};

class FileManagerPage : public QWidget, public SessionRootPage
{
    Q_OBJECT

public:
    FileManagerPage(UiInstance& instance, FileManagerPageArgs args, DesktopTabController* tabController,
                    QWidget* parent = nullptr);
    ~FileManagerPage() override;

    const std::string& id() const { return m_args.id; }
    const std::shared_ptr<FFI>& ffi() const { return m_ffi; }
    std::shared_ptr<FFI> sessionRoot() const override { return m_ffi; }
    FileModel& model() { return m_ffi->fileModel; }
    FileManagerView* localPane() const { return m_local; }
    FileManagerView* remotePane() const { return m_remote; }
    JobListView* jobList() const { return m_jobs; }

    // Local files dropped on a pane: sent into the remote pane's folder when dropped on the remote
    // pane; nothing when any of them cannot be read, or when dropped on the local pane.
    Task<void> handleDragDone(std::vector<std::string> paths, bool isLocal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void afterFirstFrame();

    UiInstance& m_instance;
    FileManagerPageArgs m_args;
    DesktopTabController* m_tabController;
    std::shared_ptr<FFI> m_ffi;
    std::shared_ptr<OverlayKeyState> m_overlayKey;
    std::unique_ptr<OverlayFileTransferDialogs> m_dialogs;
    std::string m_wakelockKey;
    FileManagerView* m_local = nullptr;
    FileManagerView* m_remote = nullptr;
    JobListView* m_jobs = nullptr;
    bool m_shown = false;
    TaskSet m_tasks;
};

} // namespace ui::ft
