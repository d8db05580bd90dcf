/*
 * Turns directory requests into coroutines that wait until a matching event arrives, the time
 * limit passes or the request fails. Pending reads sit in three maps: plain remote listings and
 * empty-directory reads by path, recursive reads by id. A fetch registers its entry, hands the
 * request to the core through callCore, then waits on the entry's shared result. The tryComplete
 * methods look the entry up, take it out of its map, stop its timer and settle that result. Taking
 * the entry out decides between a competing answer, error and timeout, since the later one no
 * longer finds it.
 */
#include "file_fetcher.h"

#include <platform_ffi.h>
#include <ui_log.h>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::file_transfer";

// Timeouts, duplicate registrations, a changed session and errors passed in by the tryComplete
// methods share this code, so only the text tells them apart.
CoreError failure(std::string text)
{
    return CoreError{"FILE_TRANSFER", std::move(text)};
}

// One bad element fails the whole list, so no partial result is returned, while an empty array is
// a success with no directories. Text that could not be parsed arrives here as a discarded json
// value, which is not an array and so ends as kInvalidListing.
CoreResult<std::vector<FileDirectoryPtr>> directoriesOf(const EventMap& array)
{
    if (!array.is_array()) {
        return CoreError{kInvalidListing, "the empty directories are not an array"};
    }
    std::vector<FileDirectoryPtr> out;
    out.reserve(array.size());
    for (const auto& element : array) {
        auto directory = FileDirectory::fromJson(element);
        if (!directory) {
            return directory.error();
        }
        out.push_back(std::make_shared<FileDirectory>(std::move(directory).value()));
    }
    return out;
}

} // namespace

CoreError sessionGoneError()
{
    return CoreError{"GONE", "the session is gone"};
}

FileFetcher::FileFetcher(UiInstance& instance, SessionIdSource getSessionID)
    : m_instance(instance)
    , m_getSessionID(std::move(getSessionID))
{}

// The timer callbacks capture this, so they have to be cancelled before the maps they look into
// are destroyed.
FileFetcher::~FileFetcher()
{
    for (auto& [path, task] : m_remoteReadTasks) {
        task->timer.cancel();
    }
    for (auto& [path, read] : m_readEmptyDirsTasks) {
        read->timer.cancel();
    }
    for (auto& [id, read] : m_readRecursiveTasks) {
        read->timer.cancel();
    }
}

// A path holds at most one pending read, whatever its hidden flag. A second registration is
// refused instead of replacing an entry that others may be waiting on.
CoreResult<FileFetcher::RemoteReadTaskPtr> FileFetcher::registerRemoteReadTask(const std::string& path, bool showHidden)
{
    if (m_remoteReadTasks.contains(path)) {
        return failure("Failed to registerReadTask, already have same read job");
    }
    auto task = std::make_shared<RemoteReadTask>(m_instance.scheduler(), showHidden);
    // The weak pointer keeps a pending timer from prolonging the task's life. The timeout is
    // settled only if removal succeeds, so a callback left from an old read cannot fail a newer
    // one for the same path.
    task->timer = m_instance.scheduler().singleShot(kRemoteReadMs, [this, path, weak = std::weak_ptr(task)] {
        auto task = weak.lock();
        if (task && removeRemoteReadTask(path, task)) {
            task->result.settle(failure("Failed to read dir, timeout"));
        }
    });
    m_remoteReadTasks.emplace(path, task);
    return task;
}

// Compares the task itself as well as the path, and returns false when the entry is gone or
// belongs to a later read. It settles done but not result, so a caller that gets true must settle
// result next or the waiters stay suspended.
bool FileFetcher::removeRemoteReadTask(const std::string& path, const RemoteReadTaskPtr& task)
{
    const auto it = m_remoteReadTasks.find(path);
    if (it == m_remoteReadTasks.end() || it->second != task) {
        return false;
    }
    // The entry goes before done is settled, so a caller waiting to read the path with the other
    // hidden flag finds it free.
    m_remoteReadTasks.erase(it);
    task->timer.cancel();
    task->done.settle(true);
    return true;
}

bool FileFetcher::completeRemoteReadTask(const std::string& path, FileDirectoryPtr listing)
{
    const auto it = m_remoteReadTasks.find(path);
    if (it == m_remoteReadTasks.end()) {
        return false;
    }
    auto task = it->second;
    removeRemoteReadTask(path, task);
    task->result.settle(std::move(listing));
    return true;
}

// A vanished session fails before anything is registered. Local reads finish with the core's reply
// and use neither the map nor a timer.
Task<DirectoryResult> FileFetcher::fetchDirectory(std::string path, bool isLocal, bool showHidden)
{
    const auto session = m_getSessionID();
    if (!session) {
        co_return sessionGoneError();
    }
    if (isLocal) {
        auto text = co_await callCore(m_instance, [&](bridge::TarnwickImpl& core) {
            return core.sessionReadLocalDirSync(*session, path, showHidden);
        });
        if (!text) {
            co_return text.error();
        }
        auto listing = FileDirectory::fromJsonText(*text);
        if (!listing) {
            co_return listing.error();
        }
        co_return std::make_shared<FileDirectory>(std::move(listing).value());
    }
    // Each round registers a read, joins one with the same flag, or waits for one with the other
    // flag and looks again. With a read for hidden=false pending, two callers with hidden=true
    // wait on done; the first to resume registers and the second joins it.
    for (;;) {
        // Taken before the wait, so that a session change during it can be told from a read that
        // simply ended.
        const auto generation = m_generation;
        const auto it = m_remoteReadTasks.find(path);
        if (it == m_remoteReadTasks.end()) {
            auto registered = registerRemoteReadTask(path, showHidden);
            if (!registered) {
                co_return registered.error();
            }
            auto task = std::move(registered).value();
            // Registered first: an answer that comes while the request is handed over finds it.
            auto sent = co_await callCore(m_instance, [&](bridge::TarnwickImpl& core) {
                return core.sessionReadRemoteDir(*session, path, showHidden);
            });
            if (!sent) {
                // Removing the entry at once lets the next call for this path send a new request
                // instead of joining a failed one. Callers that joined meanwhile get the same
                // error through result.
                removeRemoteReadTask(path, task);
                task->result.settle(sent.error());
            }
            co_return co_await task->result.wait();
        }
        auto task = it->second;
        if (task->showHidden == showHidden) {
            co_return co_await task->result.wait();
        }
        // Also wakes when the other read failed or timed out. The caller then starts its own read
        // with a fresh time limit.
        co_await task->done.wait();
        if (m_generation != generation) {
            co_return failure(kSessionChanged);
        }
    }
}

void FileFetcher::beginRemoteSession()
{
    // The generation must change before done is settled; otherwise callers waiting for the other
    // flag would send their request into the new session.
    ++m_generation;
    // The loop runs over a local map, so a read registered as a consequence of settling neither
    // disturbs the iteration nor gets cancelled with the old ones. The clear is needed because a
    // moved-from map has no guaranteed content.
    auto tasks = std::move(m_remoteReadTasks);
    m_remoteReadTasks.clear();
    for (auto& [path, task] : tasks) {
        task->timer.cancel();
        task->done.settle(true);
        task->result.settle(failure(kSessionChanged));
    }
}

// A request for the home directory uses the empty path, but its answer names the real one, so it
// cannot be matched by key. The guess is accepted only if the empty path is the sole pending read;
// with "" and "/x" pending it returns false.
bool FileFetcher::isLikelyRemoteHomeResponse(const std::string& path) const
{
    if (m_remoteReadTasks.empty()) {
        return true;
    }
    return m_remoteReadTasks.size() == 1 && m_remoteReadTasks.contains("") && !m_remoteReadTasks.contains(path);
}

// An answer that cannot be decoded is logged and dropped, leaving its read to the time limit.
void FileFetcher::tryCompleteTask(const std::optional<std::string>& value, const std::optional<std::string>& isLocal)
{
    if (!value || !isLocal) {
        return;
    }
    auto decoded = FileDirectory::fromJsonText(*value);
    if (!decoded) {
        log::warn(kLog, "tryCompleteJob err: " + decoded.error().message);
        return;
    }
    auto listing = std::make_shared<FileDirectory>(std::move(decoded).value());
    // Ids of zero or below mark a plain listing, matched by path; positive ids belong to recursive
    // reads. The exact path is tried first, and the empty path only when that finds nothing.
    if (listing->id <= 0) {
        if (*isLocal == "false" && !listing->path.empty()) {
            const auto path = listing->path;
            if (!completeRemoteReadTask(path, listing) && isLikelyRemoteHomeResponse(path)) {
                completeRemoteReadTask("", listing);
            }
        }
        return;
    }
    // The id alone selects the read here; isLocal has to be present, but its value is not looked
    // at.
    const auto it = m_readRecursiveTasks.find(std::int32_t(listing->id));
    if (it != m_readRecursiveTasks.end()) {
        auto read = it->second;
        m_readRecursiveTasks.erase(it);
        read->timer.cancel();
        read->result.settle(std::move(listing));
    }
}

// The error names no path, so it can be assigned only when exactly one read is pending. With none
// or several it returns false and changes nothing.
bool FileFetcher::tryCompleteRemoteTaskWithError(const std::string& err)
{
    if (m_remoteReadTasks.size() != 1) {
        return false;
    }
    // The binding copies the map entry, so path and task stay valid after the erase inside
    // removeRemoteReadTask.
    auto [path, task] = *m_remoteReadTasks.begin();
    removeRemoteReadTask(path, task);
    task->result.settle(failure(err));
    return true;
}

void FileFetcher::tryCompleteRecursiveTaskWithError(std::int32_t id, const std::string& err)
{
    const auto it = m_readRecursiveTasks.find(id);
    if (it == m_readRecursiveTasks.end()) {
        return;
    }
    auto read = it->second;
    m_readRecursiveTasks.erase(it);
    read->timer.cancel();
    read->result.settle(failure(err));
}

CoreResult<FileFetcher::EmptyDirsRead> FileFetcher::registerReadEmptyDirsTask(const std::string& path)
{
    if (m_readEmptyDirsTasks.contains(path)) {
        return failure("Failed to registerReadEmptyDirsTask, already have same read job");
    }
    auto read = std::make_shared<KeyedRead<DirectoryListResult>>(m_instance.scheduler());
    // The entry is compared with the locked read, so only the read this timer was made for can be
    // timed out, not a later one with the same path.
    read->timer = m_instance.scheduler().singleShot(kEmptyDirsReadMs, [this, path, weak = std::weak_ptr(read)] {
        auto read = weak.lock();
        const auto it = m_readEmptyDirsTasks.find(path);
        if (read && it != m_readEmptyDirsTasks.end() && it->second == read) {
            m_readEmptyDirsTasks.erase(it);
            read->result.settle(failure("Failed to read empty dirs, timeout"));
        }
    });
    m_readEmptyDirsTasks.emplace(path, read);
    return read;
}

CoreResult<FileFetcher::RecursiveRead> FileFetcher::registerReadRecursiveTask(std::int32_t id)
{
    if (m_readRecursiveTasks.contains(id)) {
        return failure("Failed to registerRemoveTask, already have same ReadRecursive job");
    }
    auto read = std::make_shared<KeyedRead<DirectoryResult>>(m_instance.scheduler());
    read->timer = m_instance.scheduler().singleShot(kRecursiveReadMs, [this, id, weak = std::weak_ptr(read)] {
        auto read = weak.lock();
        const auto it = m_readRecursiveTasks.find(id);
        if (read && it != m_readRecursiveTasks.end() && it->second == read) {
            m_readRecursiveTasks.erase(it);
            read->result.settle(failure("Failed to read dir, timeout"));
        }
    });
    m_readRecursiveTasks.emplace(id, read);
    return read;
}

// Unlike fetchDirectory, a second remote call for a pending path fails at once, even with the same
// hidden flag.
Task<DirectoryListResult> FileFetcher::readEmptyDirs(std::string path, bool isLocal, bool showHidden)
{
    const auto session = m_getSessionID();
    if (!session) {
        co_return sessionGoneError();
    }
    if (isLocal) {
        auto text = co_await callCore(m_instance, [&](bridge::TarnwickImpl& core) {
            return core.sessionReadLocalEmptyDirsRecursiveSync(*session, path, showHidden);
        });
        if (!text) {
            co_return text.error();
        }
        // Parsing without exceptions turns bad text into a discarded value, which directoriesOf
        // reports as an error.
        auto json = EventMap::parse(*text, nullptr, false);
        co_return directoriesOf(json);
    }
    auto registered = registerReadEmptyDirsTask(path);
    if (!registered) {
        co_return registered.error();
    }
    auto read = std::move(registered).value();
    auto sent = co_await callCore(m_instance, [&](bridge::TarnwickImpl& core) {
        return core.sessionReadRemoteEmptyDirsRecursiveSync(*session, path, showHidden);
    });
    if (!sent) {
        const auto it = m_readEmptyDirsTasks.find(path);
        // The read may have timed out while the request was being handed over, and another may
        // hold the path by now, so only its own entry is erased.
        if (it != m_readEmptyDirsTasks.end() && it->second == read) {
            m_readEmptyDirsTasks.erase(it);
            read->timer.cancel();
        }
        read->result.settle(sent.error());
    }
    co_return co_await read->result.wait();
}

void FileFetcher::tryCompleteEmptyDirsTask(const std::optional<std::string>& value,
                                           const std::optional<std::string>& isLocal)
{
    if (!value || !isLocal) {
        return;
    }
    const auto json = EventMap::parse(*value, nullptr, false);
    // For anything but an object both iterators equal end, so the check below stops before path is
    // dereferenced.
    const auto path = json.is_object() ? json.find("path") : json.end();
    const auto dirs = json.is_object() ? json.find("empty_dirs") : json.end();
    if (path == json.end() || !path->is_string() || dirs == json.end()) {
        log::warn(kLog, "tryCompleteJob err: the empty directories answer is malformed");
        return;
    }
    auto listings = directoriesOf(*dirs);
    if (!listings) {
        log::warn(kLog, "tryCompleteJob err: " + listings.error().message);
        return;
    }
    // An answer after the time limit finds no entry and is dropped.
    const auto it = m_readEmptyDirsTasks.find(path->get<std::string>());
    if (it == m_readEmptyDirsTasks.end()) {
        return;
    }
    auto read = it->second;
    m_readEmptyDirsTasks.erase(it);
    read->timer.cancel();
    read->result.settle(std::move(listings).value());
}

// Local and remote reads alike wait for an event carrying this id. The id must be positive,
// because tryCompleteTask treats the others as plain listings.
Task<DirectoryResult> FileFetcher::fetchDirectoryRecursiveToRemove(std::int32_t id, std::string path, bool isLocal)
{
    const auto session = m_getSessionID();
    if (!session) {
        co_return sessionGoneError();
    }
    auto registered = registerReadRecursiveTask(id);
    if (!registered) {
        co_return registered.error();
    }
    auto read = std::move(registered).value();
    auto sent = co_await callCore(m_instance, [&](bridge::TarnwickImpl& core) {
        // The core's flag is the reverse of isLocal: it is true for a remote directory.
        return core.sessionReadDirToRemoveRecursive(*session, id, path, !isLocal, true);
    });
    if (!sent) {
        const auto it = m_readRecursiveTasks.find(id);
        if (it != m_readRecursiveTasks.end() && it->second == read) {
            m_readRecursiveTasks.erase(it);
            read->timer.cancel();
        }
        read->result.settle(sent.error());
    }
    co_return co_await read->result.wait();
}

} // namespace ui::ft
