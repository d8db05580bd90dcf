#include "job_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace launchd_standin {
namespace {

namespace fs = std::filesystem;

std::string xml_unescape(std::string text)
{
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
            text.replace(at, std::char_traits<char>::length(from), to);
        }
    }
    return text;
}

// The element that follows <key>KEY</key>, from its opening tag to its closing one.
std::string value_after_key(const std::string& xml, const std::string& key, const std::string& element)
{
    const auto at = xml.find("<key>" + key + "</key>");
    if (at == std::string::npos) {
        return {};
    }
    const auto open = xml.find("<" + element + ">", at);
    const auto close = xml.find("</" + element + ">", at);
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return {};
    }
    const auto start = open + element.size() + 2;
    return xml.substr(start, close - start);
}

// The product's places lie below the stand-in's root.
std::string below_root(const std::string& argument, const fs::path& root)
{
    if (root == "/" || argument.rfind("/Applications/", 0) != 0) {
        return argument;
    }
    return root.string() + argument;
}

// Fields of /proc/PID/stat after the command name: [0] is the state, [19] the start time.
std::vector<std::string> stat_fields(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

void redirect_stdio_to_null()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2) {
            ::close(null);
        }
    }
}

// Sets up the job's process (group, folder, the domain's identity as setpriv --reuid --regid
// --clear-groups would) and execs its program; on failure the errno goes to `exec_report`.
[[noreturn]] void exec_job(const JobSpec& spec, uid_t uid, const fs::path& root, int exec_report)
{
    ::setpgid(0, 0);
    const std::string directory = below_root(spec.working_directory, root);
    if (directory.empty() || ::chdir(directory.c_str()) != 0) {
        (void)::chdir("/");
    }
    gid_t gid = uid;
    if (const passwd* entry = ::getpwuid(uid)) {
        gid = entry->pw_gid;
    }
    int failed = 0;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
        failed = errno;
    } else {
        std::vector<std::string> argv;
        for (const auto& argument : spec.arguments) {
            argv.push_back(below_root(argument, root));
        }
        std::vector<char*> args;
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::string path = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
        std::string system_root = "VARNO_SYSTEM_ROOT=" + root.string();
        char* env[] = {path.data(), system_root.data(), nullptr};
        // A bare program name is looked up in the job's PATH, not the caller's.
        ::setenv("PATH", path.c_str() + 5, 1);
        ::execvpe(args[0], args.data(), env);
        failed = errno;
    }
    (void)!::write(exec_report, &failed, sizeof failed);
    ::_exit(127);
}

// The job's state letter while its pid still names it (running, or ended and not yet reaped);
// empty once it is gone.
std::string job_state(const JobProcess& process)
{
    if (process.pid <= 0) {
        return {};
    }
    const auto fields = stat_fields(process.pid);
    if (fields.size() <= 19 || std::stoull(fields[19]) != process.start_time) {
        return {};
    }
    return fields[0];
}

} // namespace

JobSpec read_job_spec(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string xml = buffer.str();
    JobSpec spec;
    const std::string array = value_after_key(xml, "ProgramArguments", "array");
    for (auto at = array.find("<string>"); at != std::string::npos; at = array.find("<string>", at)) {
        const auto end = array.find("</string>", at);
        if (end == std::string::npos) {
            break;
        }
        spec.arguments.push_back(xml_unescape(array.substr(at + 8, end - at - 8)));
        at = end;
    }
    spec.working_directory = xml_unescape(value_after_key(xml, "WorkingDirectory", "string"));
    return spec;
}

std::optional<JobProcess> start_job(const JobSpec& spec, uid_t uid, const fs::path& root)
{
    if (spec.arguments.empty()) {
        return std::nullopt;
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    const pid_t supervisor = ::fork();
    if (supervisor < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (supervisor == 0) {
        ::setsid();
        redirect_stdio_to_null();
        ::dup2(report[1], 3);
        ::close_range(4, ~0U, 0);
        // The job's pid is reported once its program runs (the close-on-exec pipe then reads as
        // closed): by then it leads its group under the domain's uid, as after launchd's load.
        int exec_pipe[2];
        if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
            ::_exit(1);
        }
        const pid_t job = ::fork();
        if (job == 0) {
            ::close(3);
            ::close(exec_pipe[0]);
            exec_job(spec, uid, root, exec_pipe[1]);
        }
        ::close(exec_pipe[1]);
        int exec_error = 0;
        while (job > 0 && ::read(exec_pipe[0], &exec_error, sizeof exec_error) < 0 && errno == EINTR) {
        }
        ::close(exec_pipe[0]);
        (void)!::write(3, &job, sizeof job);
        ::close(3);
        int status = 0;
        while (job > 0 && ::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t job = -1;
    const auto n = ::read(report[0], &job, sizeof job);
    ::close(report[0]);
    if (n != sizeof job || job <= 0) {
        return std::nullopt;
    }
    JobProcess process{job, 0};
    const auto fields = stat_fields(job);
    if (fields.size() > 19) {
        process.start_time = std::stoull(fields[19]);
    }
    return process;
}

bool job_running(const JobProcess& process)
{
    const auto state = job_state(process);
    return !state.empty() && state != "Z" && state != "X";
}

void kill_job(const JobProcess& process)
{
    if (job_state(process).empty()) {
        return;
    }
    // The pid is still the job's (a zombie holds it), so the group is still the job's group too.
    ::kill(-process.pid, SIGKILL);
    ::kill(process.pid, SIGKILL);
    // launchd's bootout returns once the job is gone: its supervisor has reaped it.
    const timespec pause{0, 1'000'000};
    for (int i = 0; i < 10'000 && !job_state(process).empty(); ++i) {
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace launchd_standin
