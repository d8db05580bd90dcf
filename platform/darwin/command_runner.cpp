#include "command_runner.h"

#include "process_state.h"
#include "service_slot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::darwin {
namespace {

using qel_common::ErrorKind;
using qel_common::make_error;

class Fd
{
public:
    explicit Fd(int fd = -1)
        : fd_(fd)
    {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

qel_common::Error system_failure(std::string what)
{
    return make_error(ErrorKind::Other, what + ": " + std::strerror(errno));
}

// The group kill may miss a child that has not yet joined its group; this one cannot.
void kill_and_reap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

ServiceSlot<CommandRunner, SpawnCommandRunner>& slot()
{
    static ServiceSlot<CommandRunner, SpawnCommandRunner> instance;
    return instance;
}

const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

qel_common::Result<std::string> SpawnCommandRunner::run(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args, const RunLimits& limits)
{
    if (!program.is_absolute()) {
        return make_error(ErrorKind::InvalidInput, "program path is not absolute: " + program.string());
    }
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return system_failure("pipe");
    }
    Fd read_end(pipe_fds[0]);
    Fd write_end(pipe_fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv_texts;
    argv_texts.push_back(program.string());
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argv_texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    char path_variable[] = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
    char* envp[] = {path_variable, nullptr};

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv_texts[0].c_str(), &actions, &attributes, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return make_error(ErrorKind::NotFound, "cannot start " + program.string() + ": " + std::strerror(spawned));
    }
    write_end.reset();
    // A pidfd lets one poll see both the end of the output and the end of the child; without
    // one (old kernels) the loop wakes every few milliseconds to ask.
    Fd child(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    constexpr int kPollWithoutPidfdMs = 5;

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    bool exited = false;
    auto fail = [&](qel_common::Error error) -> qel_common::Result<std::string> {
        kill(-pid, SIGKILL);
        if (!exited) {
            kill_and_reap(pid);
        }
        return error;
    };
    std::string output;
    bool output_open = true;
    char buffer[16384];
    for (;;) {
        if (!exited) {
            int status = 0;
            exited = waitpid(pid, &status, WNOHANG) == pid;
        }
        if (exited && !output_open) {
            return output;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return fail(make_error(ErrorKind::TimedOut, program.string() + " ran longer than its time limit"));
        }
        auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (!exited && child.get() < 0) {
            wait_ms = std::min<long long>(wait_ms, kPollWithoutPidfdMs);
        }
        // Once the child is gone, something it started may still hold the pipe: read on until
        // the pipe closes or the deadline passes.
        pollfd fds[2] = {{output_open ? read_end.get() : -1, POLLIN, 0}, {exited ? -1 : child.get(), POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(wait_ms)) < 0 && errno != EINTR) {
            return fail(system_failure("poll"));
        }
        if (output_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const auto n = read(read_end.get(), buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
                if (output.size() > limits.max_output_bytes) {
                    return fail(make_error(ErrorKind::InvalidData, program.string() + " wrote more than " +
                                                                       std::to_string(limits.max_output_bytes) +
                                                                       " bytes"));
                }
            } else if (n == 0 || errno != EINTR) {
                output_open = false;
            }
        }
    }
}

CommandRunner& command_runner()
{
    return slot().get();
}

void set_command_runner(std::shared_ptr<CommandRunner> replacement)
{
    slot().set(std::move(replacement));
}

} // namespace platform::darwin
