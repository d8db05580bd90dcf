#pragma once

// A peer program a test starts and stops: its stdout is readable line by line, and it is ended
// (SIGTERM, then reaped) when the object goes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qel_common::testing {

class PeerProcess
{
public:
    // argv[0] is a path; the program runs in `working_dir` when given.
    explicit PeerProcess(const std::vector<std::string>& argv,
                         const std::optional<std::filesystem::path>& working_dir = std::nullopt);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next line of its stdout without the newline; none when it closed stdout or exited.
    std::optional<std::string> read_line();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
};

// Polls, yielding but never sleeping, until `ready` holds: false when `limit` passed first. For
// what a peer process does in its own time (a socket appears, a log line is written).
bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit = std::chrono::seconds{20});

} // namespace qel_common::testing
