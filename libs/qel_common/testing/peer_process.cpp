/*
 * Forks a child whose stdout is a pipe, hands its output on line by line, and ends the child with
 * the object. When the pipe or the fork fails, pid_ and stdout_fd_ stay at -1: started() is then
 * false and the destructor has nothing to do.
 */
#include "peer_process.h"

#include "peers.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qel_common::testing {

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::optional<std::filesystem::path>& working_dir)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy on descriptor 1 lacks close-on-exec, so it outlives exec while the original
        // pipe ends close.
        dup2(out[1], 1);
        if (working_dir && chdir(working_dir->c_str()) != 0) {
            _exit(126);
        }
        exec_or_exit(argv);
    }
    // While the parent held this write end open, read_line would never see end of file.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return;
    }
    pid_ = pid;
    stdout_fd_ = out[0];
}

PeerProcess::~PeerProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (stdout_fd_ >= 0) {
        close(stdout_fd_);
    }
}

std::optional<std::string> PeerProcess::read_line()
{
    for (;;) {
        // Bytes past the newline wait for the next call: having read "a\nb", this returns "a" and
        // keeps "b".
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        char buffer[512];
        const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
        if (n <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool wait_until(const std::function<bool()>& ready, std::chrono::seconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        // The condition is tested before the clock, so it is tried at least once even with a zero
        // limit.
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace qel_common::testing
