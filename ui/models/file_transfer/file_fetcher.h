#pragma once

// Directory reads of one file-transfer session. A local read is the core's answer; a remote read
// is a request whose answer comes later as a file_dir event. Pending remote reads are kept per
// path with a time limit and shared by callers asking for the same path with the same
// hidden-entries flag; a new generation (a new peer information) fails them all. Empty-directory
// and recursive reads are registered before their request goes out, so an early answer finds them.
// GUI thread.

#include "directory.h"
#include "job_controller.h"

#include <core_result.h>
#include <session_id.h>
#include <shared_result.h>
#include <task.h>
#include <ui_instance.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::ft {

using DirectoryResult = CoreResult<FileDirectoryPtr>;
using DirectoryListResult = CoreResult<std::vector<FileDirectoryPtr>>;

class FileFetcher
{
public:
    using SessionIdSource = std::function<std::optional<bridge::SessionId>()>;
    static constexpr std::int64_t kRemoteReadMs = 30'000;
    static constexpr std::int64_t kEmptyDirsReadMs = 2'000;
    static constexpr std::int64_t kRecursiveReadMs = 2'000;
    static constexpr const char* kSessionChanged = "Remote directory read cancelled because the session changed";

    FileFetcher(UiInstance& instance, SessionIdSource getSessionID);
    ~FileFetcher();
    FileFetcher(const FileFetcher&) = delete;
    FileFetcher& operator=(const FileFetcher&) = delete;

    Task<DirectoryResult> fetchDirectory(std::string path, bool isLocal, bool showHidden);
    bool hasPendingRemoteRead(const std::string& path) const { return m_remoteReadTasks.contains(path); }
    std::size_t pendingRemoteReads() const { return m_remoteReadTasks.size(); }
    std::uint64_t generation() const { return m_generation; }
    void beginRemoteSession();

    void tryCompleteTask(const std::optional<std::string>& value, const std::optional<std::string>& isLocal);
    bool isLikelyRemoteHomeResponse(const std::string& path) const;
    bool tryCompleteRemoteTaskWithError(const std::string& err);
    void tryCompleteRecursiveTaskWithError(std::int32_t id, const std::string& err);

    Task<DirectoryListResult> readEmptyDirs(std::string path, bool isLocal, bool showHidden);
    void tryCompleteEmptyDirsTask(const std::optional<std::string>& value, const std::optional<std::string>& isLocal);
    Task<DirectoryResult> fetchDirectoryRecursiveToRemove(std::int32_t id, std::string path, bool isLocal);

private:
    struct RemoteReadTask
    {
        RemoteReadTask(Scheduler& scheduler, bool showHidden)
            : showHidden(showHidden)
            , result(scheduler)
            , done(scheduler)
        {}
        bool showHidden;
        SharedResult<DirectoryResult> result;
        SharedResult<bool> done;
        TimerHandle timer;
    };
    using RemoteReadTaskPtr = std::shared_ptr<RemoteReadTask>;
    // An empty-directory or recursive read: its result and its timer.
    template <class T>
    struct KeyedRead
    {
        explicit KeyedRead(Scheduler& scheduler)
            : result(scheduler)
        {}
        SharedResult<T> result;
        TimerHandle timer;
    };
    using EmptyDirsRead = std::shared_ptr<KeyedRead<DirectoryListResult>>;
    using RecursiveRead = std::shared_ptr<KeyedRead<DirectoryResult>>;

    CoreResult<RemoteReadTaskPtr> registerRemoteReadTask(const std::string& path, bool showHidden);
    bool removeRemoteReadTask(const std::string& path, const RemoteReadTaskPtr& task);
    bool completeRemoteReadTask(const std::string& path, FileDirectoryPtr listing);
    CoreResult<EmptyDirsRead> registerReadEmptyDirsTask(const std::string& path);
    CoreResult<RecursiveRead> registerReadRecursiveTask(std::int32_t id);

    UiInstance& m_instance;
    SessionIdSource m_getSessionID;
    std::uint64_t m_generation = 0;
    std::map<std::string, RemoteReadTaskPtr> m_remoteReadTasks;
    std::map<std::string, EmptyDirsRead> m_readEmptyDirsTasks;
    std::map<std::int32_t, RecursiveRead> m_readRecursiveTasks;
};

CoreError sessionGoneError();

} // namespace ui::ft
