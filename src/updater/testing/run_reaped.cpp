// run-reaped: runs a command as a child subreaper, so that every process orphaned below it (the
// launchctl stand-in's jobs, programs of a killed script) is reaped instead of lingering as a
// zombie that "kill -0" would still find. When the command ends, the orphans left over are
// killed by pid. Exits with the command's status.
//
//   run_reaped COMMAND [ARG...]

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The pids whose parent is this process (the orphans adopted so far).
std::vector<pid_t> adopted_children()
{
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return out;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(in, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid()) {
            out.push_back(pid);
        }
    }
    ::closedir(proc);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: run_reaped COMMAND [ARG...]\n", stderr);
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("run_reaped: PR_SET_CHILD_SUBREAPER");
        return 1;
    }
    const pid_t command = ::fork();
    if (command == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror("run_reaped: exec");
        ::_exit(127);
    }
    int command_status = 1;
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == command) {
            command_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (ended < 0 && errno != EINTR) {
            break;
        }
    }
    for (auto left = adopted_children(); !left.empty(); left = adopted_children()) {
        for (const pid_t pid : left) {
            ::kill(pid, SIGKILL);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        ::usleep(1000);
    }
    return command_status;
}
