/*
 * Drives one side of a file transfer: it lists folders, walks between them, and sends, creates,
 * renames and removes entries through the core. Navigation funnels into openDirectoryPath, which
 * fetches a listing, formats it, reconciles the selection and then publishes it in the observable
 * directory. Coroutines that a caller awaits return a Task, while button-like actions spawn
 * detached work into m_tasks and return at once. Options are read as a whole, changed in a copy
 * and set back, so a new flag must be set before the open that depends on it. onReady has to run
 * once the session can answer, and close stores the path and hidden flag before clearing the pane.
 */
#include "file_controller.h"

#include "path_util.h"

#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

#include <algorithm>
#include <numeric>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::file_transfer";

// Strips leading and trailing blanks and line breaks. For "\n\n/w/f" first is 2 and last is 5, so
// the length is 5 - 2 + 1 = 4 and "/w/f" remains.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Without this check, text made of nothing but blanks would pass npos to substr as the start,
    // which throws.
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// The instance, fetcher, session and job controller are held by reference and not owned, so they
// must outlive the pane.
FileController::FileController(UiInstance& instance, FileFetcher& fileFetcher,
                               std::function<DirectoryData()> otherSideData, const FileSession& session, bool isLocal,
                               JobController& jobController)
    : instance(instance)
    , isLocal(isLocal)
    , m_fileFetcher(fileFetcher)
    , m_otherSideData(std::move(otherSideData))
    , m_session(session)
    , m_jobController(jobController)
{}

FileController::~FileController()
{
    // Detached tasks hold references to this pane, so the set is closed while the other members
    // still exist.
    m_tasks.close();
}

// Creates the selection on first use and tags it with this pane's side. Sending and removing
// compare that tag with isLocal to refuse a selection from the other pane.
SelectedItems& FileController::selectedItems()
{
    if (!m_selectedItems) {
        m_selectedItems = std::make_unique<SelectedItems>(isLocal);
    }
    return *m_selectedItems;
}

std::string FileController::tr(const std::string& text)
{
    return translate(instance, text);
}

template <class Call>
void FileController::fire(const char* what, Call call)
{
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies its
    // parameters into its frame while captures would die with the temporary lambda. The text in
    // what is passed as a bare pointer, so callers must give a string that outlives the task, such
    // as a literal.
    m_tasks.spawn(
        [](UiInstance& instance, const char* what, Call call) -> Task<void> {
            auto done = co_await callCore(instance, call);
            if (!done) {
                log::warn(kLog, std::string("Failed to ") + what + ": " + done.error().message);
            }
        }(instance, what, std::move(call)),
        what);
}

// Records the folder being left, not the one being opened, and skips it if it equals the newest
// entry. Refreshing or failing twice from the same folder therefore does not pile up duplicates.
void FileController::pushHistory()
{
    const auto& path = directory.get()->path;
    if (history.empty() || history.get().back() != path) {
        history.append(path);
    }
}

// Opens a path and returns false only if the fetch failed while this was still the newest open.
// With isBack set, the history stays untouched, which refreshes, back steps and the startup
// attempts rely on.
Task<bool> FileController::openDirectoryPath(std::string path, bool isBack)
{
    // This runs before the first suspension, while directory still holds the folder being left.
    // The entry stays in the history even if the open fails later.
    if (!isBack) {
        pushHistory();
    }
    // Both flags are taken before the wait, so the listing is formatted by the same path rules it
    // was requested with. The sort key is read after the wait, so a key changed meanwhile applies.
    const auto showHidden = options.get().showHidden;
    const auto isWindows = options.get().isWindows;
    // Turns a drive picked from the drive list into a drive root: "/C:" becomes "C:" and then
    // "C:\". The size check leaves a plain "/" alone, since that is the path of the drive list
    // itself.
    if (isWindows && path.size() > 1 && path.front() == '/') {
        path.erase(0, 1);
        if (!path.ends_with('\\')) {
            path += '\\';
        }
    }
    // Takes a number for this open. If another open starts during the wait, the member moves on
    // and the local copy no longer matches.
    const auto generation = ++m_openGeneration;
    auto listing = co_await m_fileFetcher.fetchDirectory(path, isLocal, showHidden);
    // A superseded open drops its result before looking at success or failure, so a late listing
    // cannot replace a newer one and a late error is not logged. It reports true, which means that
    // nothing is left to retry, not that this path is shown.
    if (m_openGeneration != generation) {
        co_return true;
    }
    if (!listing) {
        log::info(kLog, "Failed to openDirectory " + path + ": " + listing.error().message);
        co_return false;
    }
    auto shown = std::move(listing).value();
    shown->format(isWindows, sortBy.get());
    // The selection is reconciled while the new entries are still reachable through shown; the
    // next statement moves the pointer away and publishes the listing.
    selectedItems().reconcile(shown->entries);
    directory.set(std::move(shown));
    co_return true;
}

// Lists the current folder again with the current options. It passes isBack, so a refresh adds
// nothing to the history.
Task<bool> FileController::refresh()
{
    return openDirectoryPath(directory.get()->path, true);
}

// Resolves the two relative names and passes on other paths unchanged.
Task<bool> FileController::openDirectory(std::string path)
{
    if (path == ".") {
        return refresh();
    }
    if (path == "..") {
        return goToParent();
    }
    return openDirectoryPath(std::move(path));
}

// Opens the parent through the normal path, so the folder being left is recorded in the history.
// At a POSIX root the parent equals the current path and the root is simply listed again.
Task<bool> FileController::goToParent()
{
    const auto isWindows = options.get().isWindows;
    const auto current = directory.get()->path;
    const auto parent = PathUtil::dirname(current, isWindows);
    // A drive root's parent is the drive list.
    if (parent == current && isWindows) {
        co_return co_await openDirectoryPath("/");
    }
    co_return co_await openDirectoryPath(parent);
}

// Detached form of goToParent for callers that do not wait; the result is dropped.
void FileController::goToParentDirectory()
{
    m_tasks.spawn([](FileController& self) -> Task<void> { co_await self.goToParent(); }(*this), "parent directory");
}

// Pops entries until one differs from the folder shown, then opens it. With "/a/b/c" shown and a
// history ending in "/a/b", "/a/b/c", the first pop is skipped and "/a/b" is opened.
void FileController::goBack()
{
    while (!history.empty()) {
        // The path is copied because the next line removes the element it comes from.
        const auto path = history.get().back();
        history.removeAt(history.size() - 1);
        // An empty entry was recorded before a first folder was shown, so there is nothing to
        // return to. The entry has already been used up.
        if (path.empty()) {
            return;
        }
        if (path != directory.get()->path) {
            m_tasks.spawn(
                [](FileController& self, std::string path) -> Task<void> {
                    // Passing true keeps the back step out of the history; otherwise the next
                    // goBack would return to the folder just left.
                    co_await self.openDirectoryPath(std::move(path), true);
                }(*this, path),
                "back");
            return;
        }
    }
}

// The local pane opens its known home. The remote pane forgets its home and asks with an empty
// path, so the peer chooses the folder; clearing the option first lets initDirAndHome store the
// home from the reply.
void FileController::goToHomeDirectory()
{
    std::string path = options.get().home;
    if (!isLocal) {
        auto cleared = options.get();
        cleared.home.clear();
        options.set(cleared);
        path.clear();
    }
    m_tasks.spawn([](FileController& self,
                     std::string path) -> Task<void> { co_await self.openDirectory(std::move(path)); }(*this, path),
                  "home directory");
}

// The flag is set before the refresh is spawned because openDirectoryPath reads it from the
// options when it asks for the listing.
void FileController::toggleShowHidden()
{
    auto flipped = options.get();
    flipped.showHidden = !flipped.showHidden;
    options.set(flipped);
    m_tasks.spawn([](FileController& self) -> Task<void> { co_await self.refresh(); }(*this), "refresh");
}

void FileController::changeSortStyle(SortBy by, bool ascending)
{
    sortBy.set(by);
    sortAscending = ascending;
    // This sorts the shared listing in place, so the pointer in directory does not change and the
    // change signal has to be sent by hand. The direction applies to this sort; a later open
    // passes just the key to format.
    directory.get()->changeSortStyle(by, ascending);
    announceDirectory();
}

// A missing session and a failed read give the same result, so callers cannot tell them from an
// option that was not set. The name is taken by reference, so the task must be awaited in the
// expression that calls it, while a temporary name still lives.
Task<std::string> FileController::peerOption(const std::string& name)
{
    const auto session = m_session.sessionId();
    if (!session) {
        co_return "";
    }
    auto value = co_await callCore(
        instance, [&](bridge::TarnwickImpl& core) { return core.sessionGetPeerOption(*session, name); });
    if (!value) {
        log::warn(kLog, "Failed to read peer option " + name + ": " + value.error().message);
        co_return "";
    }
    co_return std::move(value).value();
}

// Tries the folder already shown, then the stored one, then the home, and stops at the first that
// opens. Duplicates are dropped, so a stored folder equal to the home is requested once per pass.
Task<bool> FileController::tryOpenReadyDirs(std::string stored)
{
    std::vector<std::string> candidates;
    const auto addOnce = [&](const std::string& path) {
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) {
            candidates.push_back(path);
        }
    };
    if (!directory.get()->path.empty()) {
        addOnce(directory.get()->path);
    }
    if (!stored.empty()) {
        addOnce(stored);
    }
    // The home is added even when it is not known yet: the remote pane then sends a request
    // without a path and the peer answers with its home.
    addOnce(options.get().home);
    for (const auto& path : candidates) {
        // Startup attempts pass isBack so that failed candidates leave no trace in the history.
        if (co_await openDirectoryPath(path, true)) {
            co_return true;
        }
    }
    co_return false;
}

// Prepares the options first, then opens the first folder, since the open reads the hidden flag
// and path rules from them. The stored folder is read after the short wait and reused for the
// second pass.
Task<void> FileController::onReady()
{
    auto ready = options.get();
    if (isLocal) {
        auto home = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetHomeDir(); });
        if (home) {
            ready.home = std::move(home).value();
        } else {
            log::warn(kLog, "Failed to read the home directory: " + home.error().message);
        }
    }
    // Any stored text counts as on. This pairs with close, which writes "Y" for on and an empty
    // text for off.
    ready.showHidden = !(co_await peerOption(isLocal ? "local_show_hidden" : "remote_show_hidden")).empty();
    ready.isWindows = isLocal ? ui::isWindows : m_session.peerInfo().platform == "Windows";
    options.set(ready);
    co_await instance.delay(kReadyWaitMs);
    const auto stored = co_await peerOption(isLocal ? "local_dir" : "remote_dir");
    const bool opened = co_await tryOpenReadyDirs(stored);
    // The wait comes before the check, so this task lasts at least 1100 ms even when the first
    // pass succeeded. The second pass builds its candidates again from the pane's current state
    // and is the last one.
    co_await instance.delay(kRetryWaitMs);
    if (!opened) {
        co_await tryOpenReadyDirs(stored);
    }
}

// Handles a listing sent as an event. An id above 0 ties it to a job and just updates that job's
// totals; otherwise it may teach the remote home. The normal display of an opened folder happens
// in openDirectoryPath.
void FileController::initDirAndHome(const EventMap& event)
{
    const auto value = eventText(event, "value");
    if (!value) {
        log::warn(kLog, "initDirAndHome err=the event has no value");
        return;
    }
    auto decoded = FileDirectory::fromJsonText(*value);
    if (!decoded) {
        log::warn(kLog, "initDirAndHome err=" + decoded.error().message);
        return;
    }
    auto listing = std::make_shared<FileDirectory>(std::move(decoded).value());
    const bool likely = m_fileFetcher.isLikelyRemoteHomeResponse(listing->path);
    listing->format(options.get().isWindows, sortBy.get());
    if (listing->id > 0) {
        const int row = m_jobController.getJob(std::int32_t(listing->id));
        if (row >= 0) {
            auto& job = *m_jobController.jobTable.rows()[std::size_t(row)];
            // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
            // Entries of 1, 2 and 3 bytes give a total of 6 and an entry count of 3.
            job.totalSize = std::accumulate(listing->entries.begin(), listing->entries.end(), std::int64_t(0),
                                            [](std::int64_t sum, const EntryPtr& e) { return sum + e->size; });
            job.entryCount = std::int64_t(listing->entries.size());
            log::info(kLog, "update receive details: " + listing->path);
            m_jobController.jobTable.refreshRow(row);
        }
        // A job's listing stops here even when its row is gone, so it cannot be taken for a home
        // folder or shown in the pane.
        return;
    }
    // The home is stored just while none is known, so later listings do not overwrite it.
    if (options.get().home.empty() && likely) {
        auto withHome = options.get();
        withHome.home = listing->path;
        options.set(withHome);
        log::info(kLog, "init remote home: " + listing->path);
        // A generation of 0 means that no open has been started in this pane, so the listing may
        // be shown directly. After that, openDirectoryPath alone decides what is newest.
        if (m_openGeneration == 0) {
            directory.set(std::move(listing));
        }
    }
}

// Adds the jobs, sends the entries, then creates the empty folders of sent trees on the other
// side. The destination is a snapshot passed by the caller, so browsing there during the send does
// not redirect it.
Task<void> FileController::sendEntries(std::vector<EntryPtr> items, bool itemsAreLocal, DirectoryData other)
{
    if (itemsAreLocal != isLocal) {
        co_return;
    }
    const auto session = m_session.sessionId();
    if (!session) {
        co_return;
    }
    const bool isRemote = !isLocal;
    const auto toPath = other.directory ? other.directory->path : std::string();
    const bool toWindows = other.options.isWindows;
    const bool includeHidden = other.options.showHidden;
    // The first loop collects the job ids so that the whole selection is registered as one
    // conflict batch before the first send can start. ids[i] belongs to items[i].
    std::vector<std::int32_t> ids;
    for (const auto& entry : items) {
        ids.push_back(m_jobController.addTransferJob(*entry, isRemote));
    }
    m_jobController.registerTransferConflictBatch(ids);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& entry = *items[i];
        const auto to = PathUtil::join(toPath, entry.name, toWindows);
        // The call runs detached and can outlast this iteration, so it captures copies of the
        // paths and flags and no reference to entry.
        fire("sendFiles", [session = *session, id = ids[i], path = entry.path, to, includeHidden, isRemote,
                           isDir = entry.isDirectory()](bridge::TarnwickImpl& core) {
            return core.sessionSendFiles(session, id, path, to, 0, includeHidden, isRemote, isDir);
        });
        log::info(kLog, "path: " + entry.path + ", toPath: " + toPath + ", to: " + to);
    }
    // Older peers create the empty directories of a sent tree themselves.
    if (!isLocal && versionCmp(instance, m_session.peerInfo().version, "1.3.3") < 0) {
        co_return;
    }
    // Copied before the first wait below, so navigating away while the empty folders are read does
    // not break the mapping of their paths.
    const auto currentPath = directory.get()->path;
    const auto isWindows = options.get().isWindows;
    for (const auto& entry : items) {
        if (!entry->isDirectory()) {
            continue;
        }
        auto emptyDirs = co_await m_fileFetcher.readEmptyDirs(entry->path, isLocal, includeHidden);
        if (!emptyDirs) {
            log::warn(kLog, "Failed to read empty dirs of " + entry->path + ": " + emptyDirs.error().message);
            // A failed read ends this step for the remaining folders as well; the sends above were
            // already started and are not affected.
            co_return;
        }
        for (const auto& emptyDir : *emptyDirs) {
            // Swaps the source folder for the destination: with "/w" shown and "/a" as target,
            // "/w/d/empty" becomes "/a/d/empty". A path that cannot be mapped is skipped and the
            // others go on.
            const auto mapped = PathUtil::getOtherSidePath(currentPath, emptyDir->path, isWindows, toPath, toWindows);
            if (!mapped) {
                log::warn(kLog, "Failed to map empty dir " + emptyDir->path + " below " + currentPath);
                continue;
            }
            // The flag names the side where the folder is made, so sending from the local pane
            // passes true and creates it on the peer.
            createDirWithRemote(*mapped, isLocal);
        }
    }
}

void FileController::createDirWithRemote(const std::string& path, bool isRemote)
{
    const auto session = m_session.sessionId();
    if (!session) {
        return;
    }
    // The job id is drawn here, when the capture is built, and travels with the copied path into
    // the detached call.
    fire("createDir", [session = *session, id = JobID::next(instance), path, isRemote](bridge::TarnwickImpl& core) {
        return core.sessionCreateDir(session, id, path, isRemote);
    });
}

Task<void> FileController::renameAction(EntryPtr entry, bool entryIsLocal)
{
    auto* dialogs = m_session.dialogs();
    if (dialogs == nullptr) {
        co_return;
    }
    RenameRequest request;
    request.label = tr("Rename") + " " + entry->name;
    request.name = entry->name;
    // A returned text is the error shown for the name; nullopt accepts it. Checks run against the
    // listing and options at the moment of submitting, not those from when the dialog was asked
    // for.
    request.submit = [this, entry, entryIsLocal](std::string text) -> Task<std::optional<std::string>> {
        // An unchanged name has to be caught before the duplicate check, which would otherwise
        // find the entry itself and report that it exists.
        if (text.empty() || text == entry->name) {
            co_return std::nullopt;
        }
        const auto& shown = directory.get()->entries;
        if (std::any_of(shown.begin(), shown.end(), [&](const EntryPtr& e) { return e->name == text; })) {
            co_return tr("Already exists");
        }
        if (!PathUtil::validName(text, options.get().isWindows)) {
            co_return tr(entry->isDirectory() ? "Invalid folder name" : "Invalid file name");
        }
        const auto session = m_session.sessionId();
        if (session) {
            const auto id = JobID::next(instance);
            auto renamed = co_await callCore(instance, [&](bridge::TarnwickImpl& core) {
                return core.sessionRenameFile(*session, id, entry->path, text, !entryIsLocal);
            });
            // A failure in the core is logged but not returned, so the submit still ends as
            // accepted.
            if (!renamed) {
                log::warn(kLog, "Failed to rename " + entry->path + ": " + renamed.error().message);
            }
        }
        co_return std::nullopt;
    };
    co_await dialogs->askRename(std::move(request));
}

// Gives nullopt without dialogs. Callers compare the answer with true, so a missing answer counts
// as no.
Task<std::optional<bool>> FileController::showRemoveDialog(std::string title, std::string content, bool showCheckbox)
{
    auto* dialogs = m_session.dialogs();
    if (dialogs == nullptr) {
        co_return std::nullopt;
    }
    FileConfirmRequest request;
    request.title = std::move(title);
    request.content = std::move(content);
    request.showCheckbox = showCheckbox;
    // The checkbox starts with the current choice and writes back through the callback, so
    // removeEntry can read removeForAll once the answer is in.
    request.forAll = removeForAll;
    request.onForAllChanged = [this](bool on) { removeForAll = on; };
    co_return co_await dialogs->confirmRemove(std::move(request));
}

// Starts the removal and returns without its result; the caller learns the outcome from the job
// result listener. fileNum is the file's index within the job.
void FileController::sendRemoveFile(const std::string& path, std::int64_t fileNum, std::int32_t jobId)
{
    const auto session = m_session.sessionId();
    if (!session) {
        return;
    }
    fire("removeFile",
         [session = *session, jobId, path, fileNum = std::int32_t(fileNum), isRemote = !isLocal](
             bridge::TarnwickImpl& core) { return core.sessionRemoveFile(session, jobId, path, fileNum, isRemote); });
}

Task<void> FileController::sendRemoveEmptyDir(std::string path, std::int32_t jobId)
{
    std::vector<std::string> kept;
    for (const auto& entry : history.get()) {
        if (entry.find(path) == std::string::npos) {
            kept.push_back(entry);
        }
    }
    history.set(std::move(kept));
    const auto session = m_session.sessionId();
    if (!session) {
        co_return;
    }
    auto removed = co_await callCore(instance, [&](bridge::TarnwickImpl& core) {
        return core.sessionRemoveAllEmptyDirs(*session, jobId, path, !isLocal);
    });
    if (!removed) {
        log::warn(kLog, "Failed to remove empty dirs of " + path + ": " + removed.error().message);
    }
}

Task<void> FileController::removeEntries(std::vector<EntryPtr> items, bool itemsAreLocal)
{
    // Cleared once per removal and not per entry, so a choice made in one folder carries over to
    // the later entries of the same selection but not to the next removal.
    removeForAll = false;
    if (itemsAreLocal != isLocal) {
        log::warn(kLog, "Failed to removeFile, wrong files");
        co_return;
    }
    // Entries are awaited one after another, so their questions do not overlap and each result
    // wait belongs to the entry in hand.
    for (const auto& entry : items) {
        co_await removeEntry(entry, itemsAreLocal);
    }
    m_tasks.spawn([](FileController& self) -> Task<void> { co_await self.refresh(); }(*this), "refresh");
}

// Asks about one entry and removes it. A file becomes a list of one; a folder is read recursively
// first, and its files share one job in which the index serves as the file number.
Task<void> FileController::removeEntry(EntryPtr entry, bool itemsAreLocal)
{
    // A drive is never removed: a job for it would stay added for ever.
    if (entry->isDrive()) {
        co_return;
    }
    const bool isDirectory = entry->isDirectory();
    std::vector<EntryPtr> files;
    std::string title;
    if (!isDirectory) {
        files.push_back(entry);
        title = tr("Are you sure you want to delete this file?");
    } else {
        title = tr("Not an empty directory");
        auto* dialogs = m_session.dialogs();
        if (dialogs != nullptr) {
            dialogs->showLoading(tr("Waiting"));
        }
        const auto readId = JobID::next(instance);
        auto tree = co_await m_fileFetcher.fetchDirectoryRecursiveToRemove(readId, entry->path, itemsAreLocal);
        // The dialogs are looked up again because they may have changed while the tree was read.
        dialogs = m_session.dialogs();
        if (!tree) {
            if (dialogs != nullptr) {
                dialogs->dismissAll();
                dialogs->msgBox("custom-error-nook-nocancel-hasclose", tr("Error"), tree.error().message, "");
            } else {
                log::warn(kLog, "removeAction error msgbox failed: " + tree.error().message);
            }
            co_return;
        }
        auto listed = std::move(tree).value();
        // The tree may arrive without its own path. It is filled in before format, which builds
        // the paths of the entries from it, as in "/w/d" plus "one" giving "/w/d/one".
        if (listed->path.empty()) {
            listed->path = entry->path;
        }
        listed->format(options.get().isWindows);
        if (dialogs != nullptr) {
            dialogs->dismissAll();
        }
        files = listed->entries;
    }
    // A folder without files has no file results to wait for, so it gets a single question and its
    // own removal. Refusing marks the job done so that it does not stay open.
    if (isDirectory && files.empty()) {
        const auto jobId = m_jobController.addDeleteDirJob(*entry, !isLocal, 0);
        const auto answer =
            co_await showRemoveDialog(tr("Are you sure you want to delete this empty directory?"), entry->name, false);
        if (answer == true) {
            co_await sendRemoveEmptyDir(entry->path, jobId);
        } else {
            m_jobController.updateJobStatus(jobId, std::nullopt, JobState::done);
        }
        co_return;
    }
    // From here n is at least 1: a file gives one item and a folder without files has returned
    // above. So n - 1 is a valid last index.
    const auto n = std::int64_t(files.size());
    const auto jobId = isDirectory ? m_jobController.addDeleteDirJob(*entry, !isLocal, n)
                                   : m_jobController.addDeleteFileJob(*entry, !isLocal);
    const auto lastFileNum = std::to_string(n - 1);
    // Waits for the core's result of one removed file; the last file of a folder removes its
    // empty directories too.
    const auto awaitResult = [this, isDirectory, lastFileNum, entry, jobId]() -> Task<std::optional<std::string>> {
        auto result = co_await m_jobController.jobResultListener.start();
        if (!result) {
            co_return result.error().message;
        }
        // The event carries the number as text, so it is compared as text: with three files, "2"
        // is the last. Folders are removed after that result, when the files before them have been
        // dealt with.
        if (isDirectory && eventText(*result, "file_num") == lastFileNum) {
            co_await sendRemoveEmptyDir(entry->path, jobId);
        }
        co_return std::nullopt;
    };
    const std::string prefix =
        isDirectory ? tr("Are you sure you want to delete the file of this directory?") + "\n" : std::string();
    for (std::int64_t i = 0; i < n; ++i) {
        const auto dialogTitle = n >= 2 ? title + " (" + std::to_string(i + 1) + "/" + std::to_string(n) + ")" : title;
        // For a folder the text has three line breaks before the path. For a single file the
        // prefix is empty and trimming removes the leading breaks, leaving just the path.
        const auto content = trimmed(prefix + "\n\n" + files[std::size_t(i)]->path);
        const auto answer = co_await showRemoveDialog(dialogTitle, content, isDirectory);
        std::optional<std::string> failure;
        if (answer == true) {
            sendRemoveFile(files[std::size_t(i)]->path, i, jobId);
            failure = co_await awaitResult();
        } else {
            // A refused file moves the job on to number i without ending it.
            m_jobController.updateJobStatus(jobId, i);
        }
        if (!failure && removeForAll) {
            if (answer == true) {
                const auto session = m_session.sessionId();
                // Sends the rest without questions but still one at a time: the result of file j
                // is awaited before j + 1 is sent, and a failure stops the loop.
                for (std::int64_t j = i + 1; j < n && session && !failure; ++j) {
                    fire("removeFile", [session = *session, jobId, path = files[std::size_t(j)]->path,
                                        fileNum = std::int32_t(j), isRemote = !isLocal](bridge::TarnwickImpl& core) {
                        return core.sessionRemoveFile(session, jobId, path, fileNum, isRemote);
                    });
                    failure = co_await awaitResult();
                }
            } else {
                // Refusing for all ends the job at once, with its file number set to n, for
                // example 3 of 3.
                m_jobController.updateJobStatus(jobId, n, JobState::done);
            }
            if (!failure) {
                co_return;
            }
        }
        if (failure) {
            // A failure is logged and the loop goes on, so the next file gets its own question.
            log::warn(kLog, "remove error: " + *failure);
        }
    }
}

// Stores the folder and hidden flag while they are still set, then resets the pane. Without a
// session nothing is stored but the reset still happens.
Task<void> FileController::close()
{
    const auto session = m_session.sessionId();
    if (session) {
        const auto dirKey = isLocal ? "local_dir" : "remote_dir";
        const auto hiddenKey = isLocal ? "local_show_hidden" : "remote_show_hidden";
        const auto path = directory.get()->path;
        const auto hidden = options.get().showHidden ? std::string("Y") : std::string();
        for (const auto& [key, value] : {std::pair{dirKey, path}, std::pair{hiddenKey, hidden}}) {
            auto stored = co_await callCore(
                instance, [&](bridge::TarnwickImpl& core) { return core.sessionPeerOption(*session, key, value); });
            // A failed store is logged and does not keep the other option from being written.
            if (!stored) {
                log::warn(kLog, std::string("Failed to store peer option ") + key + ": " + stored.error().message);
            }
        }
    }
    // The listing is cleared in place, so the pointer stays the same and observers must be told by
    // hand. Holders of the same listing see it emptied too.
    directory.get()->clear();
    announceDirectory();
    options.set(DirectoryOptions{});
    selectedItems().clear();
}

} // namespace ui::ft
