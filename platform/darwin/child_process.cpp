/*
 * Starts programs in two ways: one waits and collects output, the other lets go. run_child spawns
 * into a new process group, then loops over poll, read and waitpid until the child is reaped and
 * its pipes are closed, or a limit kills the group. start_detached forks twice and learns through
 * a close-on-exec pipe whether the exec worked. Both refuse a relative path first and take their
 * argument and environment arrays from ChildCommand.
 */
#include "child_process.h"

#include "system_error.h"
#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::darwin {
namespace {

using Fd = qel_common::UniqueFd;

struct Pipe
{
    Fd read_end;
    Fd write_end;
};

// pipe2 sets close-on-exec in the same step that makes the pipe, so a program started meanwhile by
// another thread cannot inherit an end and hold the pipe open.
qel_common::Result<void> open_pipe(Pipe& pipe)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return qel_common::last_errno_error();
    }
    pipe.read_end.reset(fds[0]);
    pipe.write_end.reset(fds[1]);
    return {};
}

// What exec takes: the program's path, the argument vector and the one-variable environment,
// as C strings that live as long as this.
class ChildCommand
{
public:
    // All the texts are in place before the first pointer is taken: growing the vector later could
    // move the strings and leave `argv_` dangling. The null entry ends the list, as exec requires.
    ChildCommand(const std::filesystem::path& program, const std::vector<std::string>& args)
        : texts_{program.string()}
        , path_variable_(kChildEnvironmentPath)
    {
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (auto& text : texts_) {
            argv_.push_back(text.data());
        }
        argv_.push_back(nullptr);
        envp_[0] = path_variable_.data();
    }
    // A copy's pointers would still lead into the original's strings.
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;

    const char* path() const { return texts_.front().c_str(); }
    char* const* argv() { return argv_.data(); }
    char* const* envp() { return envp_; }

private:
    std::vector<std::string> texts_;
    std::vector<char*> argv_;
    std::string path_variable_;
    char* envp_[2] = {nullptr, nullptr};
};

// The group kill may miss a child that has not yet joined its group; this one cannot.
int kill_and_reap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// One captured stream: reads until the pipe closes, keeping at most the cap.
struct Stream
{
    Fd* fd;
    std::string* text;
    bool open;
};

} // namespace

qel_common::Result<ChildRun> run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       const ChildOptions& options)
{
    if (!program.is_absolute()) {
        return qel_common::make_error(qel_common::ErrorKind::InvalidInput,
                                      "program path is not absolute: " + program.string());
    }
    Pipe out_pipe;
    Pipe err_pipe;
    if (auto made = open_pipe(out_pipe); !made) {
        return made.error();
    }
    if (options.capture_stderr) {
        if (auto made = open_pipe(err_pipe); !made) {
            return made.error();
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copies that dup2 makes on 1 and 2 lose the close-on-exec flag, so they survive the exec
    // while the pipe's original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end.get(), STDOUT_FILENO);
    if (options.capture_stderr) {
        posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    // A signal mask and ignored signals pass through an exec, so the child is given an empty mask
    // and default handling instead of the caller's.
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    // Group 0 means a new group numbered by the child's own pid, which is what lets `stop` address
    // it as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    ChildCommand command(program, args);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, command.path(), &actions, &attributes, command.argv(), command.envp());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0) {
        return qel_common::errno_error(spawned);
    }
    // As long as the parent holds a write end, the read end cannot report end of file and the loop
    // below would run to the deadline.
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();
    // A pidfd lets one poll see both the end of the output and the end of the child; without
    // one (old kernels) the loop wakes every few milliseconds to ask.
    Fd child(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    constexpr int kPollWithoutPidfdMs = 5;

    ChildRun run;
    Stream streams[2] = {{&out_pipe.read_end, &run.out, true}, {&err_pipe.read_end, &run.err, options.capture_stderr}};
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool exited = false;
    // The group is killed even when the child is already reaped, since its descendants may live
    // on. A wait status already taken is kept.
    auto stop = [&]() {
        kill(-pid, SIGKILL);
        if (!exited) {
            run.wait_status = kill_and_reap(pid);
            exited = true;
        }
    };
    char buffer[16384];
    for (;;) {
        if (!exited) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                run.wait_status = status;
            }
        }
        // Output written just before the exit may still be in a pipe, so the child's end alone
        // does not finish the run.
        if (exited && !streams[0].open && !streams[1].open) {
            return run;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            run.timed_out = true;
            stop();
            return run;
        }
        // Rounded up: a remainder of 0.4 ms becomes 1 ms, where 0 would make poll return at once
        // and the loop spin.
        auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (!exited && child.get() < 0) {
            wait_ms = std::min<long long>(wait_ms, kPollWithoutPidfdMs);
        }
        // Once the child is gone, something it started may still hold a pipe: read on until
        // the pipes close or the deadline passes.
        pollfd fds[3] = {{streams[0].open ? streams[0].fd->get() : -1, POLLIN, 0},
                         {streams[1].open ? streams[1].fd->get() : -1, POLLIN, 0},
                         {exited ? -1 : child.get(), POLLIN, 0}};
        // poll skips negative descriptors, and revents start at 0, so after an interrupted poll
        // neither stream is read.
        if (poll(fds, 3, static_cast<int>(wait_ms)) < 0 && errno != EINTR) {
            auto error = qel_common::last_errno_error();
            stop();
            return error;
        }
        for (int i = 0; i < 2; ++i) {
            auto& stream = streams[i];
            if (!stream.open || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const auto n = read(stream.fd->get(), buffer, sizeof buffer);
            if (n > 0) {
                // With a cap of 4096 and 4000 bytes kept, a read of 200 finds room for 96: those
                // are appended, and 200 > 96 marks the overflow. Without `kill_on_overflow`
                // reading goes on with room 0, so the child does not block on a full pipe.
                const auto room = options.max_output_bytes - std::min(options.max_output_bytes, stream.text->size());
                stream.text->append(buffer, std::min(room, static_cast<std::size_t>(n)));
                if (static_cast<std::size_t>(n) > room) {
                    run.overflowed = true;
                    if (options.kill_on_overflow) {
                        stop();
                        return run;
                    }
                }
            } else if (n == 0 || errno != EINTR) {
                stream.open = false;
            }
        }
    }
}

} // namespace platform::darwin

namespace platform::darwin {
namespace {

// Everything below runs between fork and exec: async-signal-safe calls only.
[[noreturn]] void report_and_exit(int report_fd, int error)
{
    // This number is how start_detached learns of a failure; it does not examine the exit code.
    while (write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

[[noreturn]] void exec_detached(const char* path, char* const* argv, char* const* envp, int report_fd, int max_fd)
{
    setpgid(0, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    struct sigaction default_action
    {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        sigaction(sig, &default_action, nullptr);
    }
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) {
        report_and_exit(report_fd, errno);
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if (null_fd != fd && dup2(null_fd, fd) < 0) {
            report_and_exit(report_fd, errno);
        }
    }
    // The report pipe moves to descriptor 3, closed by the exec; everything above it goes now.
    constexpr int kReportFd = 3;
    // dup3 refuses equal descriptors, so a pipe already on 3 only gets its flag set. Otherwise,
    // say with the write end on 4 and null_fd on 3, dup3 replaces 3 and the closing below takes 4
    // and up.
    if (report_fd == kReportFd) {
        fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    } else if (dup3(report_fd, kReportFd, O_CLOEXEC) < 0) {
        report_and_exit(report_fd, errno);
    }
#ifdef SYS_close_range
    if (syscall(SYS_close_range, kReportFd + 1, ~0U, 0) != 0)
#endif
    {
        for (int fd = kReportFd + 1; fd <= max_fd; ++fd) {
            close(fd);
        }
    }
    execve(path, argv, envp);
    report_and_exit(kReportFd, errno);
}

} // namespace

qel_common::Result<void> start_detached(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    if (!program.is_absolute()) {
        return qel_common::make_error(qel_common::ErrorKind::InvalidInput,
                                      "program path is not absolute: " + program.string());
    }
    // Built, like max_fd, before the fork, because the code between fork and exec must not
    // allocate memory.
    ChildCommand command(program, args);
    const long open_max = sysconf(_SC_OPEN_MAX);
    const int max_fd = open_max > 0 ? static_cast<int>(std::min<long>(open_max, 1 << 20)) : 1024;

    Pipe report;
    if (auto made = open_pipe(report); !made) {
        return made.error();
    }
    const pid_t middle = fork();
    if (middle < 0) {
        return qel_common::last_errno_error();
    }
    if (middle == 0) {
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            report_and_exit(report.write_end.get(), errno);
        }
        // The middle process leaves at once, which orphans the grandchild. _exit skips the exit
        // handlers and stream buffers copied from the caller.
        if (grandchild > 0) {
            _exit(0);
        }
        close(report.read_end.get());
        exec_detached(command.path(), command.argv(), command.envp(), report.write_end.get(), max_fd);
    }
    // The parent's own write end must go first, or the read below would never see the pipe close.
    report.write_end.reset();
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes at the exec; an error number arrives only when something failed before it.
    int error = 0;
    ssize_t n;
    while ((n = read(report.read_end.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    // A successful exec gives a read of 0 bytes; a failed fork, open, dup or exec gives one whole
    // int.
    if (n == static_cast<ssize_t>(sizeof error)) {
        return qel_common::errno_error(error);
    }
    return {};
}

} // namespace platform::darwin
