// A stand-in for launchctl: same subcommands and exit codes for what the product asks, over a
// job table kept below a system root of its own. It reads that root from "launchctl.root"
// beside the program and appends every call to <root>/var/log/launchctl.jsonl, so tests can
// read back what they were asked.
//
//   bootstrap DOMAIN PATH...      load [-w] [-F] [-S LoginWindow] PATH...  (a job file launchd
//                                 would accept; its ProgramArguments start under the domain's uid)
//   bootout DOMAIN[/LABEL] [PATH] unload [-w] [-S LoginWindow] PATH...  (the job's process killed)
//   kickstart [-k] [-p] DOMAIN/LABEL
//   print gui/UID                 exits 0 only when UID is listed in <root>/var/run/gui-sessions
//   print user/0                  the login window's "asid = N"
//   print DOMAIN/LABEL            exits 0 when the job is loaded: "state = running", "pid = N"
//   asuser UID COMMAND...         recorded only

#include "job_process.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kNoSuchProcess = 3;
constexpr int kIoError = 5;
constexpr int kAlreadyLoaded = 37;
constexpr int kUsage = 64;
constexpr int kNoSuchService = 113;

void record_call(const fs::path& root, int argc, char** argv)
{
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const nlohmann::json line = {{"argv", std::vector<std::string>(argv, argv + argc)}, {"time", millis}};
    fs::create_directories(root / "var/log");
    // Invalid UTF-8 in an argument is recorded with replacement characters.
    std::ofstream(root / "var/log/launchctl.jsonl", std::ios::app)
        << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// The loaded jobs, one "domain label" line each in <root>/var/run/launchctl-jobs, and the
// processes of those that run, "domain label pid start-time" in launchctl-processes beside it.
class JobTable
{
public:
    explicit JobTable(fs::path root)
        : root_(std::move(root))
        , file_(root_ / "var/run/launchctl-jobs")
        , processes_file_(root_ / "var/run/launchctl-processes")
    {
        std::ifstream in(file_);
        std::string domain;
        std::string label;
        while (in >> domain >> label) {
            jobs_.emplace(domain, label);
        }
        std::ifstream processes(processes_file_);
        launchd_standin::JobProcess process;
        while (processes >> domain >> label >> process.pid >> process.start_time) {
            processes_[{domain, label}] = process;
        }
    }

    // Job file paths name the product's real places; they lie below our root.
    fs::path resolve(const std::string& path) const
    {
        const std::string root = root_.string();
        if (path.rfind(root + "/", 0) == 0 || path.empty() || path.front() != '/') {
            return path;
        }
        return root_ / path.substr(1);
    }

    // launchd takes only a regular file of root's that group and others cannot write.
    static bool acceptable_job_file(const fs::path& file)
    {
        struct stat info
        {};
        return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
               (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    bool is_loaded(const std::string& domain, const std::string& label) const
    {
        return jobs_.contains({domain, label});
    }
    // Registers the job and starts what its file asks to run under the domain's uid.
    bool load(const std::string& domain, const std::string& label, const fs::path& file)
    {
        if (!jobs_.emplace(domain, label).second) {
            return false;
        }
        if (const auto process =
                launchd_standin::start_job(launchd_standin::read_job_spec(file), domain_uid(domain), root_)) {
            processes_[{domain, label}] = *process;
        }
        return save();
    }
    bool unload(const std::string& domain, const std::string& label)
    {
        if (jobs_.erase({domain, label}) == 0) {
            return false;
        }
        if (const auto process = processes_.find({domain, label}); process != processes_.end()) {
            launchd_standin::kill_job(process->second);
            processes_.erase(process);
        }
        return save();
    }
    bool kickstart(const std::string& domain, const std::string& label) const { return is_loaded(domain, label); }

    // The pid of a loaded job whose process still runs.
    std::optional<pid_t> running_pid(const std::string& domain, const std::string& label) const
    {
        const auto process = processes_.find({domain, label});
        if (process == processes_.end() || !launchd_standin::job_running(process->second)) {
            return std::nullopt;
        }
        return process->second.pid;
    }

private:
    static uid_t domain_uid(const std::string& domain)
    {
        for (const char* prefix : {"gui/", "user/"}) {
            if (domain.rfind(prefix, 0) == 0) {
                return static_cast<uid_t>(std::stoul(domain.substr(std::strlen(prefix))));
            }
        }
        return 0; // system and the login window's session run as root
    }

    bool save() const
    {
        fs::create_directories(file_.parent_path());
        std::ofstream out(file_, std::ios::trunc);
        for (const auto& [domain, label] : jobs_) {
            out << domain << ' ' << label << '\n';
        }
        std::ofstream processes(processes_file_, std::ios::trunc);
        for (const auto& [job, process] : processes_) {
            processes << job.first << ' ' << job.second << ' ' << process.pid << ' ' << process.start_time << '\n';
        }
        return static_cast<bool>(out) && static_cast<bool>(processes);
    }

    fs::path root_;
    fs::path file_;
    fs::path processes_file_;
    std::set<std::pair<std::string, std::string>> jobs_;
    std::map<std::pair<std::string, std::string>, launchd_standin::JobProcess> processes_;
};

std::optional<fs::path> read_root()
{
    char self[4096];
    const auto n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return std::nullopt;
    }
    self[n] = '\0';
    std::ifstream in(fs::path(self).parent_path() / "launchctl.root");
    std::string root;
    if (!std::getline(in, root) || root.empty() || root.front() != '/') {
        return std::nullopt;
    }
    return fs::path(root);
}

// The caller's domain for load and unload, as launchctl picks it.
std::string own_domain()
{
    return ::geteuid() == 0 ? "system" : "gui/" + std::to_string(::geteuid());
}

bool gui_session_listed(const fs::path& root, const std::string& uid)
{
    std::ifstream in(root / "var/run/gui-sessions");
    std::string line;
    while (std::getline(in, line)) {
        if (line == uid) {
            return true;
        }
    }
    return false;
}

// "gui/501/com.x.y" → ("gui/501", "com.x.y"); "system/com.x.y" → ("system", "com.x.y").
std::pair<std::string, std::string> split_service_target(const std::string& target)
{
    const auto slash = target.rfind('/');
    if (slash == std::string::npos) {
        return {target, ""};
    }
    const std::string head = target.substr(0, slash);
    if (head.find('/') == std::string::npos && head != "system") {
        // "gui/501": a domain alone.
        return {target, ""};
    }
    return {head, target.substr(slash + 1)};
}

int load_paths(JobTable& table, const std::string& domain, const std::vector<std::string>& paths, const char* failure)
{
    if (paths.empty()) {
        return kUsage;
    }
    for (const auto& path : paths) {
        const auto file = table.resolve(path);
        if (!JobTable::acceptable_job_file(file)) {
            std::fprintf(stderr, "%s: %d: Input/output error\n", failure, kIoError);
            return kIoError;
        }
        if (!table.load(domain, file.stem().string(), file)) {
            std::fprintf(stderr, "%s: %d: Operation already in progress\n", failure, kAlreadyLoaded);
            return kAlreadyLoaded;
        }
    }
    return 0;
}

int unload_labels(JobTable& table, const std::string& domain, const std::vector<std::string>& labels,
                  const char* failure)
{
    if (labels.empty()) {
        return kUsage;
    }
    for (const auto& label : labels) {
        if (!table.unload(domain, label)) {
            std::fprintf(stderr, "%s: %d: No such process\n", failure, kNoSuchProcess);
            return kNoSuchProcess;
        }
    }
    return 0;
}

std::vector<std::string> operands(const std::vector<std::string>& args, std::size_t from)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < args.size(); ++i) {
        if (args[i].empty() || args[i].front() != '-') {
            out.push_back(args[i]);
        }
    }
    return out;
}

// The login window's audit session, as "launchctl print user/0" shows it.
std::string loginwindow_asid(const fs::path& root)
{
    std::ifstream in(root / "var/run/loginwindow-asid");
    std::string asid;
    if (std::getline(in, asid) && !asid.empty() && asid.find_first_not_of("0123456789") == std::string::npos) {
        return asid;
    }
    return "100000";
}

// load and unload: [-w] [-F] [-S SESSION] PATH...; "-S LoginWindow" names the login window's
// session, anything else the caller's own domain.
struct LoadArguments
{
    std::string domain;
    std::vector<std::string> paths;
};
LoadArguments load_arguments(const fs::path& root, const std::vector<std::string>& args)
{
    LoadArguments out{own_domain(), {}};
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-S" && i + 1 < args.size()) {
            if (args[++i] == "LoginWindow") {
                out.domain = "login/" + loginwindow_asid(root);
            }
        } else if (args[i].empty() || args[i].front() != '-') {
            out.paths.push_back(args[i]);
        }
    }
    return out;
}

// A test's injected fault, from <root>/var/run/launchctl-faults: "SUBCOMMAND MODE TIMES TEXT" per
// line; it applies to a call of that subcommand with an argument containing TEXT ("*": any),
// TIMES times ("*": always). MODE "fail" fails the call, "ignore" succeeds without effect.
std::optional<std::string> take_fault(const fs::path& root, const std::vector<std::string>& args)
{
    const auto file = root / "var/run/launchctl-faults";
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::optional<std::string> mode;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string command, kind, times, text;
        fields >> command >> kind >> times >> text;
        const bool matches = !mode && command == args[0] && (times == "*" || std::atoi(times.c_str()) > 0) &&
                             (text == "*" || std::any_of(args.begin() + 1, args.end(), [&](const std::string& a) {
                                  return a.find(text) != std::string::npos;
                              }));
        if (matches) {
            mode = kind;
            if (times != "*") {
                const int left = std::atoi(times.c_str()) - 1;
                if (left == 0) {
                    continue;
                }
                line = command + " " + kind + " " + std::to_string(left) + " " + text;
            }
        }
        lines.push_back(line);
    }
    if (mode) {
        std::ofstream out(file, std::ios::trunc);
        for (const auto& line : lines) {
            out << line << '\n';
        }
    }
    return mode;
}

int fault_status(const std::string& command)
{
    if (command == "print" || command == "kickstart") {
        return kNoSuchService;
    }
    if (command == "bootout" || command == "unload") {
        return kNoSuchProcess;
    }
    return command == "asuser" ? 1 : kIoError;
}

// "pid = N" and "state = running" as launchd prints a job.
int print_job(const JobTable& table, const std::string& target, const std::string& domain, const std::string& label)
{
    if (!table.is_loaded(domain, label)) {
        std::fprintf(stderr, "Could not find service \"%s\" in domain for port\n", label.c_str());
        return kNoSuchService;
    }
    std::printf("%s = {\n\tactive count = 1\n", target.c_str());
    if (const auto pid = table.running_pid(domain, label)) {
        std::printf("\tstate = running\n\tpid = %d\n", static_cast<int>(*pid));
    } else {
        std::printf("\tstate = not running\n");
    }
    std::printf("}\n");
    return 0;
}

int print_domain(const fs::path& root, const std::string& domain)
{
    if (domain.rfind("gui/", 0) == 0) {
        return gui_session_listed(root, domain.substr(4)) ? 0 : kNoSuchService;
    }
    if (domain == "user/0") {
        std::printf("user/0 = {\n\tasid = %s\n}\n", loginwindow_asid(root).c_str());
        return 0;
    }
    return domain == "system" || domain == "login/" + loginwindow_asid(root) ? 0 : kNoSuchService;
}

bool is_decimal(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

int run(JobTable& table, const fs::path& root, const std::vector<std::string>& args)
{
    if (args.empty()) {
        return kUsage;
    }
    const std::string& command = args[0];
    if (const auto fault = take_fault(root, args)) {
        if (*fault == "ignore") {
            return 0;
        }
        std::fprintf(stderr, "%s: injected failure\n", command.c_str());
        return fault_status(command);
    }
    if (command == "bootstrap" && args.size() >= 3) {
        return load_paths(table, args[1], operands(args, 2), "Bootstrap failed");
    }
    if (command == "load") {
        const auto load = load_arguments(root, args);
        return load_paths(table, load.domain, load.paths, "Load failed");
    }
    if (command == "bootout" && args.size() >= 2) {
        auto [domain, label] = split_service_target(args[1]);
        std::vector<std::string> labels;
        if (!label.empty()) {
            labels.push_back(label);
        }
        for (const auto& path : operands(args, 2)) {
            labels.push_back(fs::path(path).stem().string());
        }
        return unload_labels(table, domain, labels, "Boot-out failed");
    }
    if (command == "unload") {
        const auto unload = load_arguments(root, args);
        std::vector<std::string> labels;
        for (const auto& path : unload.paths) {
            labels.push_back(fs::path(path).stem().string());
        }
        return unload_labels(table, unload.domain, labels, "Unload failed");
    }
    if (command == "kickstart") {
        const auto targets = operands(args, 1);
        if (targets.size() != 1) {
            return kUsage;
        }
        auto [domain, label] = split_service_target(targets[0]);
        if (label.empty() || !table.kickstart(domain, label)) {
            std::fprintf(stderr, "Could not find service \"%s\" in domain for port\n", label.c_str());
            return kNoSuchService;
        }
        return 0;
    }
    if (command == "print" && args.size() == 2) {
        auto [domain, label] = split_service_target(args[1]);
        return label.empty() ? print_domain(root, domain) : print_job(table, args[1], domain, label);
    }
    // Run in the user's session on a Mac; here the call is only recorded.
    if (command == "asuser") {
        return args.size() >= 3 && is_decimal(args[1]) ? 0 : kUsage;
    }
    std::fprintf(stderr, "Unrecognized subcommand: %s\n", command.c_str());
    return kUsage;
}

} // namespace

int main(int argc, char** argv)
{
    const auto root = read_root();
    if (!root) {
        std::fprintf(stderr, "launchctl: no system root in launchctl.root beside the program\n");
        return 1;
    }
    record_call(*root, argc, argv);
    JobTable table(*root);
    return run(table, *root, std::vector<std::string>(argv + 1, argv + argc));
}
