/*
 * Answers file-transfer calls by working on real folders and reporting the results as JSON events.
 * The installed answer functions read their arguments from the recorded call; quick local work is
 * done on the calling thread, while remote reads and file removals are queued for one worker
 * thread. Each transfer gets its own thread, which copies file by file and stops to ask when a
 * target exists. One mutex guards the queue, the transfer table and the counters, and one
 * condition variable carries every change of them to the worker, the waiting transfers and a
 * draining caller.
 */
#include "fs_peer.h"

#include <control.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace standin_core::demo {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// An index past the end yields a default-made argument, so a call with fewer arguments than
// expected is read without a bounds check at each use. The default is static because a reference
// to it is returned.
const RecordedArgument& argument(const RecordedCall& call, std::size_t index)
{
    static const RecordedArgument kNone;
    return index < call.arguments.size() ? call.arguments[index] : kNone;
}

// Gives the time in seconds since the system clock's epoch, or 0 when the file's time can't be
// read.
std::int64_t modifiedSeconds(const fs::path& path)
{
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    if (error) {
        return 0;
    }
    // The file clock and the system clock tick alike; their epochs differ by what now says.
    const auto system =
        std::chrono::system_clock::now() +
        std::chrono::duration_cast<std::chrono::system_clock::duration>(time - fs::file_time_type::clock::now());
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

// The name is passed in because callers differ: a listing gives the bare file name, a tree walk
// the path relative to its root.
Json entryOf(const fs::directory_entry& entry, const std::string& name)
{
    std::error_code error;
    const bool directory = entry.is_directory(error);
    return Json{{"entry_type", directory ? 1 : 4},
                {"modified_time", modifiedSeconds(entry.path())},
                {"name", name},
                {"size", directory ? 0 : std::int64_t(entry.file_size(error))}};
}

bool hidden(const fs::path& path)
{
    return path.filename().string().starts_with('.');
}

// The listing of a folder, none when it is no folder.
std::optional<Json> listing(const fs::path& folder, bool showHidden, std::int64_t id = 0)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return std::nullopt;
    }
    Json entries = Json::array();
    // If the folder can't be opened, the error overload yields an end iterator, so the listing
    // comes back with no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (showHidden || !hidden(entry.path())) {
            entries.push_back(entryOf(entry, entry.path().filename().string()));
        }
    }
    return Json{{"id", id}, {"path", folder.string()}, {"entries", entries}};
}

// Every file below a folder, with names relative to it.
Json treeFiles(const fs::path& folder)
{
    Json entries = Json::array();
    std::error_code error;
    // The walk doesn't follow links to folders, and is_directory does see them as folders, so such
    // a link is neither entered nor listed.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_directory(error)) {
            entries.push_back(entryOf(entry, fs::relative(entry.path(), folder).string()));
        }
    }
    return entries;
}

// Only folders with nothing at all in them count, and the starting folder itself is not
// considered. With a/b below it and b empty, b is listed but a is not, since a holds b.
Json emptyDirs(const fs::path& folder, bool showHidden)
{
    Json out = Json::array();
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_directory(error) && fs::is_empty(entry.path(), error) && (showHidden || !hidden(entry.path()))) {
            out.push_back(Json{{"id", 0}, {"path", entry.path().string()}, {"entries", Json::array()}});
        }
    }
    return out;
}

// Reads both files whole into memory. The result only fills is_identical in the overwrite
// question; it doesn't decide whether the file is copied.
bool sameContent(const fs::path& a, const fs::path& b)
{
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(fa), {}) == std::string(std::istreambuf_iterator<char>(fb), {});
}

Answer nothing()
{
    return Answer::value(CoreValue::null());
}

} // namespace

// The worker starts in the last initializer. m_thread is also the last member declared, so the
// mutex, queue and flags it uses exist by then; moving that declaration up would break this.
FsPeer::FsPeer(Post post, fs::path remote, fs::path local)
    : m_post(std::move(post))
    , m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_thread([this] { worker(); })
{}

// Work still queued is dropped, because the worker checks the stop flag before the queue.
// Transfers waiting on a question wake and give up, while one that is copying is joined once it
// returns. The thread list is walked without the lock, so no new transfer may be started by now.
FsPeer::~FsPeer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto& [id, transfer] : m_transfers) {
            transfer.cancelled = true;
        }
    }
    m_changed.notify_all();
    m_thread.join();
    for (auto& thread : m_transferThreads) {
        thread.join();
    }
}

void FsPeer::run(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    // Wakes all, because the worker shares this condition variable with transfers and drain; a
    // single wake-up could go to one of those and leave the work lying.
    m_changed.notify_all();
}

void FsPeer::worker()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the same lock as the pop, so drain can't find an empty queue and an idle
            // worker while this piece of work is in hand.
            m_busy = true;
        }
        // Runs without the lock, so reads don't hold up answers or cancellations arriving from
        // other threads.
        work();
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

void FsPeer::drain()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        if (!m_queue.empty()) {
            return false;
        }
        if (m_busy) {
            return false;
        }
        int waiting = 0;
        for (const auto& [id, transfer] : m_transfers) {
            // A transfer that has its answer or is cancelled no longer counts as waiting, even if
            // its thread hasn't woken yet, because it is about to go on.
            waiting += transfer.waiting && !transfer.answer && !transfer.cancelled ? 1 : 0;
        }
        // Holds when every running transfer is stuck on a question. With two running and one
        // waiting, 1 is not 2, so the wait goes on until the other asks or ends; with none
        // running, 0 equals 0.
        return waiting == m_runningTransfers;
    });
}

// Called from the worker and from transfer threads, possibly at once, so m_post must bear
// concurrent calls. Callers don't hold the mutex, which lets the receiver answer a question from
// within the post.
void FsPeer::postEvent(const std::string& json)
{
    m_post(json);
}

std::optional<bool> FsPeer::askOverwrite(std::int32_t id, int fileNum, const std::string& target, bool identical,
                                         bool isUpload)
{
    {
        std::lock_guard lock(m_mutex);
        auto& transfer = m_transfers[id];
        // A remembered answer settles the conflict without posting an event.
        if (transfer.remembered) {
            return transfer.remembered;
        }
        // Clears the answer to the job's previous conflict, which would otherwise end the wait
        // below at once. It has to happen before the question is posted, or a quick reply would be
        // wiped.
        transfer.answer.reset();
    }
    // Posted before the wait counts as waiting, so a drained peer has always asked.
    postEvent(Json{{"name", "override_file_confirm"},
                   {"id", std::to_string(id)},
                   {"file_num", std::to_string(fileNum)},
                   {"read_path", target},
                   {"is_identical", identical ? "true" : "false"},
                   {"is_upload", isUpload ? "true" : "false"}}
                  .dump());
    std::unique_lock lock(m_mutex);
    auto& transfer = m_transfers[id];
    transfer.waiting = true;
    // Lets drain count again now that this transfer is waiting.
    m_changed.notify_all();
    // A reply that came between the post and this lock is already stored, so the wait ends
    // immediately.
    m_changed.wait(lock, [&] { return transfer.answer || transfer.cancelled || m_stopping; });
    transfer.waiting = false;
    // Cancelling or stopping wins over an answer that arrived as well.
    if (transfer.cancelled || m_stopping) {
        return std::nullopt;
    }
    return transfer.answer;
}

// Runs on the transfer's own thread. Both paths are used as given; isRemote only sets the
// direction reported in the question, where a local source means an upload.
void FsPeer::send(std::int32_t id, std::string path, std::string to, bool isRemote, bool isDir)
{
    // Sources and targets: the whole tree of a folder, or the one file.
    std::vector<std::pair<fs::path, fs::path>> files;
    std::error_code error;
    if (isDir) {
        for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
            if (!entry.is_directory(error)) {
                // Keeps the layout below the source: with path /a and to /b, the file /a/x/y goes
                // to /b/x/y.
                files.emplace_back(entry.path(), fs::path(to) / fs::relative(entry.path(), path));
            }
        }
        std::int64_t total = 0;
        for (const auto& [source, target] : files) {
            total += std::int64_t(fs::file_size(source, error));
        }
        // The info value is itself JSON dumped to text, so the receiver has to parse twice.
        postEvent(Json{{"name", "update_folder_files"},
                       {"info", Json{{"id", id}, {"num_entries", files.size()}, {"total_size", double(total)}}.dump()}}
                      .dump());
    } else {
        files.emplace_back(path, to);
    }
    std::int64_t finished = 0;
    // The index i is the file_num in every event of the job, so skipped files keep their numbers.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [source, target] = files[i];
        if (fs::exists(target, error)) {
            const auto answer = askOverwrite(id, int(i), target.string(), sameContent(source, target), !isRemote);
            // A cancelled job ends here without job_done or job_error. Its table entry stays until
            // a new transfer under the same id replaces it.
            if (!answer) {
                return;
            }
            if (!*answer) {
                // A skipped file posts no progress and adds nothing to the finished size.
                continue;
            }
        }
        fs::create_directories(target.parent_path(), error);
        // Resets the error code, so a failure to create the folder above shows up as the failure
        // of this copy.
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
        if (error) {
            postEvent(Json{{"name", "job_error"},
                           {"id", std::to_string(id)},
                           {"err", error.message()},
                           {"file_num", std::to_string(i)}}
                          .dump());
            // The first failure ends the job; files copied before it stay in place.
            return;
        }
        finished += std::int64_t(fs::file_size(target, error));
        postEvent(Json{{"name", "job_progress"},
                       {"id", std::to_string(id)},
                       {"file_num", std::to_string(i)},
                       {"speed", "1048576"},
                       {"finished_size", std::to_string(finished)}}
                      .dump());
    }
    {
        std::lock_guard lock(m_mutex);
        // Erased before job_done goes out, so a receiver that reuses the id on hearing it doesn't
        // lose its new entry.
        m_transfers.erase(id);
    }
    postEvent(Json{{"name", "job_done"},
                   {"id", std::to_string(id)},
                   {"file_num", std::to_string(files.empty() ? 0 : files.size() - 1)},
                   {"speed", "1048576"}}
                  .dump());
}

// The functions capture this object, so they must not be called once it is destroyed. None of them
// reads argument 0.
void FsPeer::install()
{
    setAnswerFunction("wire_session_read_remote_dir", [this](const RecordedCall& call) {
        const auto path = argument(call, 1).bytes;
        const bool showHidden = argument(call, 2).integer != 0;
        // Path and flag are copied into the work, because the recorded call is only a reference
        // and the worker runs later. The null answer goes back at once; the listing follows as an
        // event.
        run([this, path, showHidden] {
            const auto folder = path.empty() ? m_remote : fs::path(path);
            if (auto listed = listing(folder, showHidden)) {
                postEvent(Json{{"name", "file_dir"}, {"value", listed->dump()}, {"is_local", "false"}}.dump());
            } else {
                postEvent(Json{{"name", "job_error"}, {"id", "0"}, {"err", "No such directory: " + path}}.dump());
            }
        });
        return nothing();
    });
    setAnswerFunction("wire_session_read_local_dir_sync", [this](const RecordedCall& call) {
        const auto path = argument(call, 1).bytes;
        // Listed on the calling thread, since the result is the call's own answer.
        const auto listed = listing(path.empty() ? m_local : fs::path(path), argument(call, 2).integer != 0);
        return listed ? Answer::value(CoreValue::text(listed->dump())) : Answer::failure("No such directory: " + path);
    });
    setAnswerFunction("wire_session_read_remote_empty_dirs_recursive_sync", [this](const RecordedCall& call) {
        const auto path = argument(call, 1).bytes;
        const bool showHidden = argument(call, 2).integer != 0;
        // Despite the sync in its name, this call answers null and delivers the folders as an
        // event, as the remote listing does.
        run([this, path, showHidden] {
            const Json value = {{"path", path}, {"empty_dirs", emptyDirs(path, showHidden)}};
            postEvent(Json{{"name", "empty_dirs"}, {"value", value.dump()}, {"is_local", "false"}}.dump());
        });
        return nothing();
    });
    setAnswerFunction("wire_session_read_local_empty_dirs_recursive_sync", [](const RecordedCall& call) {
        return Answer::value(
            CoreValue::text(emptyDirs(argument(call, 1).bytes, argument(call, 2).integer != 0).dump()));
    });
    setAnswerFunction("wire_session_read_dir_to_remove_recursive", [this](const RecordedCall& call) {
        const auto id = argument(call, 1).integer;
        const auto path = argument(call, 2).bytes;
        const bool isRemote = argument(call, 3).integer != 0;
        run([this, id, path, isRemote] {
            // Entries carry paths relative to the folder, hidden files included. The id is handed
            // back so the receiver can match the event to its job.
            const Json value = {{"id", id}, {"path", path}, {"entries", treeFiles(path)}};
            postEvent(
                Json{{"name", "file_dir"}, {"value", value.dump()}, {"is_local", isRemote ? "false" : "true"}}.dump());
        });
        return nothing();
    });
    setAnswerFunction("wire_session_send_files", [this](const RecordedCall& call) {
        const auto id = std::int32_t(argument(call, 1).integer);
        const auto path = argument(call, 2).bytes;
        const auto to = argument(call, 3).bytes;
        const bool isRemote = argument(call, 6).integer != 0;
        const bool isDir = argument(call, 7).integer != 0;
        // Entry, count and thread are set up under one lock. Counting here and not in the new
        // thread means a drain right after the call already waits for this transfer.
        std::lock_guard lock(m_mutex);
        m_transfers[id] = Transfer{};
        ++m_runningTransfers;
        m_transferThreads.emplace_back([this, id, path, to, isRemote, isDir] {
            send(id, path, to, isRemote, isDir);
            {
                std::lock_guard lock(m_mutex);
                // Counted down here, after send, so each of its early returns is covered.
                --m_runningTransfers;
            }
            m_changed.notify_all();
        });
        return nothing();
    });
    setAnswerFunction("wire_session_set_confirm_override_file", [this](const RecordedCall& call) {
        const auto id = std::int32_t(argument(call, 1).integer);
        const bool needOverride = argument(call, 3).integer != 0;
        const bool remember = argument(call, 4).integer != 0;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_transfers.find(id);
            // An answer for an id that isn't in the table, such as one for a finished job, is
            // ignored.
            if (it != m_transfers.end()) {
                it->second.answer = needOverride;
                if (remember) {
                    // Kept apart from the answer, which is cleared before each new question.
                    it->second.remembered = needOverride;
                }
            }
        }
        m_changed.notify_all();
        return nothing();
    });
    setAnswerFunction("wire_session_cancel_job", [this](const RecordedCall& call) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_transfers.find(std::int32_t(argument(call, 1).integer));
            if (it != m_transfers.end()) {
                // Only sets the flag; the transfer acts on it when it waits for an overwrite
                // answer.
                it->second.cancelled = true;
            }
        }
        m_changed.notify_all();
        return nothing();
    });
    setAnswerFunction("wire_session_remove_file", [this](const RecordedCall& call) {
        const auto id = argument(call, 1).integer;
        const auto path = argument(call, 2).bytes;
        const auto fileNum = argument(call, 3).integer;
        run([this, id, path, fileNum] {
            std::error_code error;
            // Removing a file that doesn't exist sets no error, so it is reported as job_done.
            fs::remove(path, error);
            postEvent(
                error ? Json{{"name", "job_error"},
                             {"id", std::to_string(id)},
                             {"err", error.message()},
                             {"file_num", std::to_string(fileNum)}}
                            .dump()
                      : Json{{"name", "job_done"}, {"id", std::to_string(id)}, {"file_num", std::to_string(fileNum)}}
                            .dump());
        });
        return nothing();
    });
    setAnswerFunction("wire_session_remove_all_empty_dirs", [](const RecordedCall& call) {
        // Deepest first: a folder whose folders went is empty in its turn.
        std::vector<fs::path> folders;
        std::error_code error;
        const fs::path root = argument(call, 2).bytes;
        // Folders are collected first and removed afterwards, so the tree doesn't change under the
        // iterator.
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            if (entry.is_directory(error)) {
                folders.push_back(entry.path());
            }
        }
        // The walk lists a folder before its contents, so going backwards meets the inner ones
        // first: for a, a/b, the folder b goes and then a is empty too. Folders that hold a file
        // stay.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            if (fs::is_empty(*it, error)) {
                fs::remove(*it, error);
            }
        }
        if (fs::is_empty(root, error)) {
            fs::remove(root, error);
        }
        return nothing();
    });
    setAnswerFunction("wire_session_create_dir", [](const RecordedCall& call) {
        std::error_code error;
        // Creates missing parents too, and a folder that already exists is no error.
        fs::create_directories(argument(call, 2).bytes, error);
        return error ? Answer::failure(error.message()) : nothing();
    });
    setAnswerFunction("wire_session_rename_file", [](const RecordedCall& call) {
        const fs::path path = argument(call, 2).bytes;
        std::error_code error;
        // The last argument is a name, not a full path: /a/b.txt with c.txt becomes /a/c.txt.
        fs::rename(path, path.parent_path() / argument(call, 3).bytes, error);
        return error ? Answer::failure(error.message()) : nothing();
    });
}

} // namespace standin_core::demo
