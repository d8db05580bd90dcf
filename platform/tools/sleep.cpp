// The sleep stand-in: the bundle-swap script polls with 1 s and 2 s sleeps, and each of its waits
// gives up after a number of them. Here a sleep lasts a hundredth of the time asked, and longer
// while a process of the test's system root still has work: until none of them is runnable or in
// disk wait, for at most the full time asked. A poll therefore sees what the test's daemon and
// agents did however long they waited for a processor, and a test of a full 30-try wait still
// takes about a second, not ninety. A process is the root's when its executable or its working
// directory lies below the root (launchd jobs run in their bundle's folder).
// Every call is recorded (<root>/var/log/sleep.jsonl). Operands as GNU sleep's: NUMBER[smhd].

#include "standin_call.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::optional<double> parse_seconds(int argc, char** argv)
{
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const double value = std::strtod(argv[i], &end);
        const std::string unit = end;
        const double scale = unit.empty() || unit == "s" ? 1
                             : unit == "m"               ? 60
                             : unit == "h"               ? 3600
                             : unit == "d"               ? 86400
                                                         : -1;
        if (end == argv[i] || scale < 0 || value < 0) {
            std::fprintf(stderr, "sleep: invalid time interval '%s'\n", argv[i]);
            return std::nullopt;
        }
        seconds += value * scale;
    }
    return seconds;
}

void pause_for(std::chrono::nanoseconds duration)
{
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec pause{static_cast<time_t>(whole.count()), static_cast<long>((duration - whole).count())};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}

// The state letter of /proc/PID/stat: the field after the command name, which may hold ")".
char process_state(const std::string& pid)
{
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return '\0';
    }
    char buffer[1024];
    const auto n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const std::string_view stat(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    const auto name_end = stat.rfind(')');
    return name_end == std::string_view::npos || name_end + 2 >= stat.size() ? '\0' : stat[name_end + 2];
}

// Whether a /proc link names the root or a path below it.
bool link_in(const std::string& link, const std::string& root)
{
    char target[4096];
    const auto n = ::readlink(link.c_str(), target, sizeof target - 1);
    const std::string_view path(target, n > 0 ? static_cast<size_t>(n) : 0);
    return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

bool root_has_work(const fs::path& root)
{
    std::string in_root = root.lexically_normal().string();
    while (in_root.size() > 1 && in_root.back() == '/') {
        in_root.pop_back();
    }
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool busy = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
            continue;
        }
        const char state = process_state(pid);
        if ((state == 'R' || state == 'D') &&
            (link_in("/proc/" + pid + "/exe", in_root) || link_in("/proc/" + pid + "/cwd", in_root))) {
            busy = true;
            break;
        }
    }
    ::closedir(proc);
    return busy;
}

} // namespace

int main(int argc, char** argv)
{
    const auto root = standin::start_call("sleep", argc, argv);
    if (!root) {
        return 1;
    }
    if (argc < 2) {
        std::fputs("sleep: missing operand\n", stderr);
        return 1;
    }
    const auto seconds = parse_seconds(argc, argv);
    if (!seconds) {
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto asked = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
    const auto deadline = Clock::now() + asked;
    pause_for(asked / 100);
    while (Clock::now() < deadline && root_has_work(*root)) {
        pause_for(std::chrono::milliseconds(1));
    }
    return 0;
}
