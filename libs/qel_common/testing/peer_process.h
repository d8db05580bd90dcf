#pragma once

// A peer program a test starts and stops: its stdout is readable line by line, and it is ended
// (SIGTERM, then reaped) when the object goes.

#include <filesystem>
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
    // The next line of its stdout without the newline; none when it closed stdout or exited.
    std::optional<std::string> read_line();

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
};

} // namespace qel_common::testing
