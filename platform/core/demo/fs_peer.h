#pragma once

// A remote computer made of a folder, with this computer made of another, as the stand-in core
// answers the file-transfer calls of a session for them. Installed through the control API's
// answer functions: directory reads of both sides (the remote ones answered as file_dir and
// empty_dirs events, the local ones as the call's answer), sessionSendFiles in both directions
// with real copies (job_progress per file; override_file_confirm when the target exists, then a
// wait for sessionSetConfirmOverrideFile, whose remember serves the rest of the job; job_done at
// the end, job_error on a failure), removal, creation, renaming and cancelling. Events are handed
// to `post` as JSON texts from the peer's own thread (the session's stream in a real run).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace standin_core::demo {

class FsPeer
{
public:
    using Post = std::function<void(std::string json)>;

    // `remote` is the peer's folder (its home, the empty path); `local` this computer's, where the
    // local reads and the local side of a transfer go. Paths of both are absolute POSIX paths.
    FsPeer(Post post, std::filesystem::path remote, std::filesystem::path local);
    // Ends the worker; a transfer waiting for an answer is dropped.
    ~FsPeer();
    FsPeer(const FsPeer&) = delete;
    FsPeer& operator=(const FsPeer&) = delete;

    void install();
    // Waits until the peer's thread has nothing to do but wait for an answer.
    void drain();

private:
    struct Transfer
    {
        std::optional<bool> answer;     // the answer to the question asked
        std::optional<bool> remembered; // an answer for every later conflict of the job
        bool cancelled = false;
        bool waiting = false;
    };

    void run(std::function<void()> work);
    void worker();
    void send(std::int32_t id, std::string path, std::string to, bool isRemote, bool isDir);
    // The answer to an overwrite question: true overwrite, false skip; none when cancelled.
    std::optional<bool> askOverwrite(std::int32_t id, int fileNum, const std::string& target, bool identical,
                                     bool isUpload);
    void postEvent(const std::string& json);
    std::filesystem::path homeOf(bool isRemote) const { return isRemote ? m_remote : m_local; }

    Post m_post;
    std::filesystem::path m_remote;
    std::filesystem::path m_local;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
    std::map<std::int32_t, Transfer> m_transfers;
    bool m_busy = false;
    bool m_stopping = false;
    // Transfers run on threads of their own, so reads go on while one waits for an answer.
    int m_runningTransfers = 0;
    std::vector<std::thread> m_transferThreads;
    std::thread m_thread;
};

} // namespace standin_core::demo
