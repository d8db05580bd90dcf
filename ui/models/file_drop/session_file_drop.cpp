/*
 * Carries files between this computer and a session's peer in both directions, driven by session
 * events. A local drop is parked in m_pending until the peer names a folder; then each path
 * becomes a job and a send request. An offer is decoded, put to the user in a dialog and, once
 * accepted, given free local paths before its jobs are made. Both directions end in the same watch
 * on the job table, held by m_watcher, so starting a new transfer replaces the report of the one
 * before. The session root is held weakly and locked again at each step, because it may go while a
 * task waits.
 */
#include "session_file_drop.h"

#include "../ffi.h"
#include "../fire_core.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <file_picker.h>
#include <file_revealer.h>
#include <job_controller.h>
#include <path_util.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QLabel>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

namespace ui {

namespace {

constexpr std::string_view kLog = "ui::file_drop";

// The instances of one window by session id text: a session of another window never meets them.
struct SessionFileDrops
{
    // The pointers are not owned: each instance enters itself in its constructor and takes itself
    // out in dispose, so an entry does not outlive its object.
    std::map<std::string, SessionFileDrop*> bySession;
};

SessionFileDrops& registered(UiInstance& instance)
{
    return instance.registry().permanent<SessionFileDrops>("session_file_drops");
}

SessionFileDrop* find(UiInstance& instance, const bridge::SessionId& session)
{
    auto& drops = registered(instance).bySession;
    const auto it = drops.find(session.toString());
    return it == drops.end() ? nullptr : it->second;
}

// The last component of a local path; a folder's trailing separators are not part of it.
std::string lastComponent(std::string path)
{
    // Stopping at one character keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // "/home/me/photos/" has become "/home/me/photos" by now and gives "photos". Without any
    // separator find_last_of returns npos, and adding 1 wraps to 0, so the whole text is returned.
    return path.substr(path.find_last_of('/') + 1);
}

// A dropped path as a job entry: a folder (links followed) has size 0, a file its length. None
// when the path cannot be read.
std::optional<ft::Entry> droppedEntry(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // Because status follows links, a dangling link counts as missing here and gives none.
    if (ec || !fs::exists(status)) {
        return std::nullopt;
    }
    ft::Entry entry;
    entry.path = path;
    entry.name = lastComponent(path);
    if (fs::is_directory(status)) {
        entry.entryKind = 1;
        return entry;
    }
    // The file may vanish or become unreadable after the status call, so this error is checked
    // separately.
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    entry.size = std::int64_t(size);
    return entry;
}

std::string countText(std::size_t count)
{
    return std::to_string(count);
}

QLabel* plainLabel(const std::string& text)
{
    auto* label = new QLabel(QString::fromStdString(text));
    // File names in these texts come from the peer. Qt's automatic format detection could render a
    // name such as "<b>one<i>.txt" as markup; plain text shows it as it is.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The offer's question; true when accepted.
QWidget* offerDialog(UiInstance& instance, DialogContext<bool>& context, const std::vector<OfferedFile>& files)
{
    const std::size_t count = files.size();
    std::string names;
    for (std::size_t i = 0; i < count && i < 3; ++i) {
        names += (i ? ", " : "") + files[i].name;
    }
    // Three names at most are listed. With 5 files the text ends in "and {2} more"; with exactly 3
    // nothing is added.
    if (count >= 4) {
        names += " " + translate(instance, "and {" + countText(count - 3) + "} more");
    }
    const bool one = count == 1;
    auto* title = plainLabel(one ? translate(instance, "Accept the file")
                                 : translate(instance, "Accept {" + countText(count) + "} files"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    AlertDialogSpec spec;
    spec.title = title;
    spec.content =
        plainLabel(translateWith(instance, one ? "varno-save-file" : "varno-save-files", {{"names", names}}));
    spec.contentBoxConstraints = BoxConstraints::upTo(SessionFileDrop::kOfferDialogMaxWidth);
    spec.actions = {
        dialogButton(
            instance, "Dismiss", [context]() mutable { context.close(false); }, DialogButtonOptions::outline()),
        dialogButton(instance, "Accept", [context]() mutable { context.close(true); })};
    // Submitting and cancelling close the context with the same values as the two buttons, so each
    // way of answering reaches offer() as a plain true or false.
    spec.onSubmit = [context]() mutable { context.close(true); };
    spec.onCancel = [context]() mutable { context.close(false); };
    auto* dialog = new CustomAlertDialog(instance, std::move(spec));
    // The wrapper carries the object name by which the dialog is looked up in the window; its zero
    // margins add nothing to the dialog's size.
    auto* wrapper = new QWidget;
    wrapper->setObjectName(SessionFileDrop::kOfferDialogName);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    return wrapper;
}

} // namespace

SessionFileDrop::SessionFileDrop(const std::shared_ptr<FFI>& sessionRoot)
    : m_instance(sessionRoot->instance)
    , m_root(sessionRoot)
    , m_sessionKey(sessionRoot->sessionId.toString())
{
    // Assignment, not insertion: an older instance of the same session loses its entry here, and
    // its later dispose sees a different pointer and leaves this one alone.
    registered(m_instance).bySession[m_sessionKey] = this;
    m_registered = true;
}

SessionFileDrop::~SessionFileDrop()
{
    dispose();
    // The coroutines in m_tasks use this object's members, so the set is closed while those
    // members still exist.
    m_tasks.close();
}

void SessionFileDrop::dispose()
{
    // Comes before the registration test, so a repeated call still ends a watch that was started
    // after the first one.
    m_watcher.reset();
    if (!m_registered) {
        return;
    }
    m_registered = false;
    auto& drops = registered(m_instance).bySession;
    // A newer instance of the same session keeps its entry.
    if (const auto it = drops.find(m_sessionKey); it != drops.end() && it->second == this) {
        drops.erase(it);
    }
}

void SessionFileDrop::drop(std::vector<std::string> paths)
{
    auto root = m_root.lock();
    if (paths.empty() || !root) {
        return;
    }
    // Only the last components go into the request. The full local paths stay in m_pending until
    // the answer comes.
    std::vector<std::string> names;
    for (const auto& path : paths) {
        names.push_back(lastComponent(path));
    }
    // Replaces a drop that still waits for its folder, whose files are then not sent. It is set
    // before the request is spawned, so the answer cannot find it empty.
    m_pending = std::move(paths);
    m_instance.spawn(fireCore(m_instance, "sessionRequestFileDropTarget",
                              [session = root->sessionId, names](bridge::TarnwickImpl& core) {
                                  return core.sessionRequestFileDropTarget(session, names);
                              }),
                     "fileDropTarget");
    showToast(m_instance, translate(m_instance, "Choose a folder on the remote PC"));
}

void SessionFileDrop::onTarget(UiInstance& instance, const bridge::SessionId& session, const std::string& dir)
{
    if (auto* drop = find(instance, session)) {
        drop->m_tasks.spawn(drop->sendToTarget(dir), "fileDropSend");
    }
}

void SessionFileDrop::onOffer(UiInstance& instance, const bridge::SessionId& session, const std::string& files)
{
    if (auto* drop = find(instance, session)) {
        drop->m_tasks.spawn(drop->offer(files), "fileOffer");
    }
}

Task<void> SessionFileDrop::sendToTarget(std::string dir)
{
    // Emptied before any of the early returns: every answer uses up the drop, and a second target
    // event finds nothing to send.
    const auto paths = std::exchange(m_pending, {});
    auto root = m_root.lock();
    if (paths.empty() || !root) {
        co_return;
    }
    UiInstance& instance = m_instance;
    // An empty folder is the peer's way of saying that none was chosen.
    if (dir.empty()) {
        showToast(instance, translate(instance, "The files were not copied"));
        co_return;
    }
    // Read whole before anything is sent: one unreadable path sends nothing.
    std::vector<ft::Entry> entries;
    for (const auto& path : paths) {
        auto entry = droppedEntry(path);
        if (!entry) {
            log::warn(kLog, "Cannot retrieve length of file " + path);
            showToast(instance, translate(instance, "The files were not copied"));
            co_return;
        }
        entries.push_back(std::move(*entry));
    }
    // The target path is built by the peer's rules, not this computer's: "C:\Users\bob" and
    // "notes.txt" need a backslash between them.
    const bool windows = root->ffiModel.pi().platform == "Windows";
    auto& jobs = root->fileModel.jobController;
    std::vector<std::int32_t> ids;
    // Ids are pushed in the order of the entries; the send loop below relies on ids[i] belonging
    // to entries[i].
    for (const auto& entry : entries) {
        ids.push_back(jobs.addTransferJob(entry, false));
    }
    // Groups all jobs of this drop into one conflict batch. receive() has no such step, as its
    // targets are already free names.
    jobs.registerTransferConflictBatch(ids);
    const auto total = ids.size();
    // Starts after the jobs are added, since the check takes an id without a job for an ended one,
    // and before the sends are spawned, so that no change they cause is missed. The callback holds
    // the window's instance rather than this object.
    watch(jobs, ids, [&instance, dir, total](int failed) {
        if (failed > 0) {
            showToast(instance,
                      translateWith(instance, "varno-copy-failed",
                                    {{"failed", countText(std::size_t(failed))}, {"total", countText(total)}}));
        } else {
            showToast(instance, translateWith(instance, "varno-copied-to", {{"path", dir}}));
        }
    });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const auto to = ft::PathUtil::join(dir, entry.name, windows);
        // The closure takes copies of the id and both paths, so it does not depend on this
        // coroutine's locals, which are gone once the loop ends.
        instance.spawn(fireCore(instance, "sessionSendFiles",
                                [session = root->sessionId, id = ids[i], path = entry.path, to,
                                 isDir = entry.isDirectory()](bridge::TarnwickImpl& core) {
                                    return core.sessionSendFiles(session, id, path, to, 0, false, false, isDir);
                                }),
                       "fileDropSend");
    }
}

Task<void> SessionFileDrop::offer(std::string files)
{
    // Elements refused by the decoding are dropped silently. If none is left there is neither a
    // sound nor a dialog.
    const auto kept = decodeFileOffer(files);
    auto root = m_root.lock();
    if (kept.empty() || !root) {
        co_return;
    }
    UiInstance& instance = m_instance;
    instance.spawn(
        fireCore(instance, "mainPlaySound", [](bridge::TarnwickImpl& core) { return core.mainPlaySound("message"); }),
        "offerSound");
    auto future = root->dialogManager().show<bool>(
        [&instance, kept](DialogContext<bool>& context) { return offerDialog(instance, context, kept); });
    // Released before the wait: a strong reference held here would keep the session root alive for
    // as long as the dialog is open. receive() locks it anew.
    root.reset();
    const auto answer = co_await future;
    // A dialog that ends without a value counts as a refusal, just like an explicit false.
    if (answer && answer->value_or(false)) {
        receive(kept);
    }
}

void SessionFileDrop::receive(const std::vector<OfferedFile>& files)
{
    // The session may have ended while the user was deciding; then nothing is received.
    auto root = m_root.lock();
    if (!root) {
        return;
    }
    UiInstance& instance = m_instance;
    const std::string folder = downloadsFolder();
    // Every target is chosen before any job is added: a folder that cannot be checked adds none.
    std::set<std::string> taken;
    std::vector<std::string> targets;
    for (const auto& file : files) {
        // The shared set separates equal names within one offer. Two files "photo.jpg" become
        // "photo.jpg" and "photo (2).jpg", although neither is on disk yet when the second is
        // checked.
        auto target = uniqueTarget(folder, file.name, taken);
        if (!target) {
            log::warn(kLog, "Exists failed: " + folder);
            return;
        }
        targets.push_back(std::move(*target));
    }
    auto& jobs = root->fileModel.jobController;
    std::vector<std::int32_t> ids;
    for (const auto& file : files) {
        ft::Entry entry;
        entry.name = file.name;
        entry.path = file.path;
        entry.entryKind = file.isDir ? 1 : 4;
        entry.size = file.size;
        // The true makes this a remote job, where sendToTarget passes false. The ids again follow
        // the order of the files, which the send loop needs.
        ids.push_back(jobs.addTransferJob(entry, true));
    }
    const auto total = ids.size();
    // The targets are copied into the callback because the toast's action needs them long after
    // this method has returned.
    watch(jobs, ids, [&instance, targets, folder, total](int failed) {
        if (failed > 0) {
            showToast(instance,
                      translateWith(instance, "varno-receive-failed",
                                    {{"failed", countText(std::size_t(failed))}, {"total", countText(total)}}));
            return;
        }
        // For one file the name is taken from its target, so a renamed file is reported as saved,
        // such as "report (3).pdf". Several files are reported by their number.
        const std::string name = targets.size() == 1 ? lastComponent(targets.front()) : countText(targets.size());
        showActionToast(instance, translateWith(instance, "varno-received", {{"name", name}}),
                        translate(instance, "Show in Finder"),
                        [&instance, targets, folder] { fileRevealer(instance).reveal(targets, folder); });
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The roles are the reverse of a drop: `path` lies on the peer and `to` is the local
        // target.
        instance.spawn(fireCore(instance, "sessionSendFiles",
                                [session = root->sessionId, id = ids[i], path = files[i].path, to = targets[i],
                                 isDir = files[i].isDir](bridge::TarnwickImpl& core) {
                                    return core.sessionSendFiles(session, id, path, to, 0, false, true, isDir);
                                }),
                       "offerReceive");
    }
}

void SessionFileDrop::watch(ft::JobController& jobs, std::vector<std::int32_t> ids, std::function<void(int)> onDone)
{
    // A report still waiting is never shown.
    m_watcher = std::make_unique<QObject>();
    // The check is not run here, only on a change of the job table, so the jobs must still have a
    // change ahead of them when the watch starts. Each run counts from zero, which makes repeated
    // and unrelated table signals harmless.
    auto check = [this, &jobs, ids = std::move(ids), onDone = std::move(onDone)] {
        int failed = 0;
        for (const auto id : ids) {
            const auto job = jobs.job(id);
            // A job that was removed from the table counts as ended but not as failed; otherwise
            // removing it would leave the report waiting forever.
            if (!job) {
                continue;
            }
            // One unfinished job ends the run without a report. With one job failed and one
            // running nothing happens; when the second ends well, the next run reports 1 failure.
            if (job->state == ft::JobState::none || job->state == ft::JobState::inProgress) {
                return;
            }
            failed += job->state == ft::JobState::error ? 1 : 0;
        }
        // The check runs inside one of the watcher's own connections: none calls it again, and the
        // watcher goes after this change.
        const auto done = onDone;
        // Giving up ownership first makes watching() false by the time `done` runs, while the
        // object itself stays alive until the event loop deletes it.
        QObject* ending = m_watcher.release();
        QObject::disconnect(&jobs.jobTable, nullptr, ending, nullptr);
        ending->deleteLater();
        done(failed);
    };
    auto& table = jobs.jobTable;
    QObject* watcher = m_watcher.get();
    // The watcher is the context object of all four connections, so resetting m_watcher cuts them
    // together. A job can end through a changed row, a removed row or a reset of the whole model,
    // hence the several signals.
    QObject::connect(&table, &QAbstractItemModel::dataChanged, watcher, check);
    QObject::connect(&table, &QAbstractItemModel::rowsInserted, watcher, check);
    QObject::connect(&table, &QAbstractItemModel::rowsRemoved, watcher, check);
    QObject::connect(&table, &QAbstractItemModel::modelReset, watcher, check);
}

Task<void> chooseDropFolderOnHost(UiInstance& instance, nlohmann::ordered_json evt)
{
    // A missing or unreadable id stays 0 and the request still goes through, so "8" gives 8 and
    // "x" gives 0.
    std::int32_t id = 0;
    if (const auto text = ft::eventText(evt, "id")) {
        id = ft::parseInt32(*text).value_or(0);
    }
    std::vector<std::string> names;
    if (const auto list = evt.find("names"); list != evt.end() && list->is_array()) {
        for (const auto& name : *list) {
            names.push_back(name.is_string() ? name.get<std::string>() : name.dump());
        }
    }
    // Only a single name is shown. An empty or malformed list takes the counted form with {0}.
    const std::string title = names.size() == 1
                                  ? translateWith(instance, "varno-where-to-save", {{"name", names.front()}})
                                  : translate(instance, "Where to save {" + countText(names.size()) + "} files?");
    QString start;
    // Without a usable HOME the start folder stays an empty string.
    if (const char* home = std::getenv("HOME"); home && *home) {
        start = QString::fromStdString((std::filesystem::path(home) / "Desktop").string());
    }
    // A picker that fails answers none, as a cancelled one does.
    const auto chosen = co_await filePicker(instance).pickFolder(QString::fromStdString(title), start);
    // A cancelled choice is sent back too, as an empty folder. Without that answer the dropping
    // side would keep its files pending and show no result.
    const std::string dir = chosen ? chosen->toStdString() : std::string();
    instance.spawn(fireCore(instance, "cmDropFolderChosen",
                            [id, dir](bridge::TarnwickImpl& core) { return core.cmDropFolderChosen(id, dir); }),
                   "dropFolderChosen");
}

} // namespace ui
