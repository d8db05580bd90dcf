/*
 * Builds one peer's file-transfer session with the widgets over it, and takes both apart again.
 * The constructor starts and registers the session root, then sets the overlay and the dialog
 * links, and last builds the two panes and the job list on the session's file model. An event
 * filter catches the page's first show, which brings up the loading box, and drops on the panes,
 * whose paths become entries for the model's local controller. Destruction closes the page's own
 * tasks, deletes the views and hands the session to a coroutine that can outlive the page.
 */
#include "file_manager_page.h"

#include <app_lifecycle.h>
#include <overlay_host.h>
#include <pane_session_links.h>
#include <theme.h>
#include <ui_log.h>
#include <wakelock_manager.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::page";

std::string rootTag(const std::string& id)
{
    return "ft_" + id;
}

// The local files among the dropped URLs; other URLs are ignored.
std::vector<std::string> droppedPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    return paths;
}

// Ends the session once the panes' folders are stored: the root's close, its dialogs, the wake
// lock and its registration, in that order. Holds the root until then.
Task<void> disposeSession(UiInstance& instance, std::shared_ptr<FFI> ffi, std::string wakelockKey, std::string id)
{
    // The page may be gone while this waits: the by-value parameters keep the root and both
    // strings alive in the coroutine's frame.
    co_await ffi->fileModel.close();
    co_await ffi->close();
    ffi->dialogManager().dismissAll();
    wakelockManager(instance).disable(wakelockKey);
    instance.registry().remove<FFI>(rootTag(id));
}

} // namespace

FileManagerPage::FileManagerPage(UiInstance& instance, FileManagerPageArgs args, DesktopTabController* tabController,
                                 QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_args(std::move(args))
    , m_tabController(tabController)
    , m_overlayKey(std::make_shared<OverlayKeyState>(instance))
    , m_wakelockKey("ft_page_" + bridge::SessionId::randomV4().toString())
{
    setObjectName("fileManagerPage");
    m_ffi = FFI::create(instance);
    SessionStart start;
    start.session.password = m_args.password;
    start.session.isSharedPassword = m_args.isSharedPassword;
    start.session.forceRelay = m_args.forceRelay;
    start.connToken = m_args.connToken;
    start.isFileTransfer = true;
    // A failed start is only logged. The page is still built and the root still registered, so the
    // end of the page takes the same path in both cases.
    if (auto started = m_ffi->start(m_args.id, start); !started) {
        log::warn(kLog, "Failed to start the file transfer with " + m_args.id + ": " + started.error().message);
    }
    instance.registry().put<FFI>(rootTag(m_args.id), m_ffi);
    wakelockManager(instance).enable(m_wakelockKey);
    log::debug(kLog, "File manager page init success with id " + m_args.id);

    // Every dialog of this session opens inside this tab.
    auto* overlay = new OverlayHost(this);
    m_overlayKey->bind(overlay);
    m_ffi->dialogManager().setOverlayState(m_overlayKey);
    m_dialogs = std::make_unique<OverlayFileTransferDialogs>(instance, m_ffi->dialogManager(), m_ffi->sessionId);
    FileSessionLinks links;
    // The link holds a bare pointer to the dialogs this page owns, while the model can outlive the
    // page; the destructor therefore clears the links before the dialogs go.
    links.dialogs = [dialogs = m_dialogs.get()](FFI&) -> FileTransferDialogs* { return dialogs; };
    model().setLinks(std::move(links));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto& local = model().localController;
    auto& remote = model().remoteController;
    m_local =
        new FileManagerView(instance, local, m_ffi->dialogManager(), sessionPaneLinks(instance, model(), local, *this));
    m_remote = new FileManagerView(instance, remote, m_ffi->dialogManager(),
                                   sessionPaneLinks(instance, model(), remote, *this));
    m_jobs = new JobListView(instance, model().jobController);
    for (auto* pane : {m_local, m_remote}) {
        pane->setAcceptDrops(true);
        // Drags over a pane and drops on it reach this page's eventFilter before the pane itself
        // sees them.
        pane->installEventFilter(this);
    }
    row->addWidget(m_local, 3);
    row->addWidget(m_remote, 3);
    auto* jobsBox = new QWidget;
    auto* jobsColumn = new QHBoxLayout(jobsBox);
    jobsColumn->setContentsMargins(8, 8, 8, 8);
    jobsColumn->addWidget(m_jobs);
    row->addWidget(jobsBox, 2);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MyTheme::current(instance).scheme.surface);
    setPalette(palette);
    installEventFilter(this);
    // Back in the foreground, the job list shows the table as it is now.
    connect(&appLifecycle(instance), &AppLifecycle::resumed, this,
            [this] { model().jobController.jobTable.refresh(); });
}

FileManagerPage::~FileManagerPage()
{
    // Closed first, because the first-frame task and the drop tasks work on this page through a
    // bare pointer.
    m_tasks.close();
    // The views go before the models they show; the models ask no dialog of this page any more.
    delete m_local;
    delete m_remote;
    delete m_jobs;
    model().setLinks({});
    // Spawned on the instance and not in the page's task set, which is closed by now and dies with
    // the page.
    m_instance.spawn(disposeSession(m_instance, m_ffi, m_wakelockKey, m_args.id), "ftPageDispose");
}

void FileManagerPage::afterFirstFrame()
{
    // Cancel closes this page's own tab, whichever tab is selected.
    m_ffi->dialogManager().showLoading("Connecting...", [tabs = m_tabController, id = m_args.id] {
        if (tabs) {
            tabs->closeBy(id);
        }
    });
    if (m_tabController && m_tabController->onSelected) {
        m_tabController->onSelected(m_args.id);
    }
}

Task<void> FileManagerPage::handleDragDone(std::vector<std::string> paths, bool isLocal)
{
    if (isLocal || paths.empty()) {
        co_return;
    }
    namespace fs = std::filesystem;
    // Read whole before anything is sent: one unreadable path sends nothing.
    SelectedItems items(true);
    for (const auto& path : paths) {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        auto entry = std::make_shared<Entry>();
        entry->path = path;
        // Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole path
        // becomes the name.
        entry->name = path.substr(path.find_last_of('/') + 1);
        if (!ec && fs::is_directory(status)) {
            entry->entryKind = 1;
        } else if (!ec && fs::exists(status)) {
            // A failure to read the size lands in the same ec, so a path that exists but has no
            // size to read also ends the whole drop below.
            entry->size = std::int64_t(fs::file_size(path, ec));
        }
        if (ec || !fs::exists(status)) {
            log::warn(kLog, "Cannot retrieve length of file " + path);
            co_return;
        }
        items.add(entry);
    }
    auto& model = this->model();
    // The local controller is the sender; the remote pane's current folder is the target.
    co_await model.localController.sendFiles(items, model.remoteController.directoryData());
}

bool FileManagerPage::eventFilter(QObject* watched, QEvent* event)
{
    // The first frame follows the first show; the two actions wait one turn for it.
    if (watched == this && event->type() == QEvent::Show && !m_shown) {
        // Set before the task starts, so that hiding and showing the page again, as a change of
        // tabs does, brings no second loading box.
        m_shown = true;
        // The page is passed as a parameter and not captured: the lambda object is gone when the
        // coroutine resumes, while its parameters live on in the frame.
        m_tasks.spawn(
            [](FileManagerPage* self) -> Task<void> {
                co_await self->m_instance.delay(0);
                self->afterFirstFrame();
            }(this),
            "ftFirstFrame");
    }
    const bool pane = watched == m_local || watched == m_remote;
    if (pane && event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Only a drag that carries URLs is accepted here; any other goes on to the pane's own
        // handling.
        if (enter->mimeData() && enter->mimeData()->hasUrls()) {
            enter->acceptProposedAction();
            return true;
        }
    }
    if (pane && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        // The paths are copied out now, since the mime data need not outlast the event, while the
        // task may still be running after it.
        m_tasks.spawn(handleDragDone(droppedPaths(drop->mimeData()), watched == m_local), "ftDrop");
        drop->acceptProposedAction();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui::ft
