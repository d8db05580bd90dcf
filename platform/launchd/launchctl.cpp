// A stand-in for launchctl: same subcommands and exit codes for what the product asks, over a
// job table kept below a system root of its own. It reads that root from "launchctl.root"
// beside the program and appends every call to <root>/var/log/launchctl.jsonl, so tests can
// read back what they were asked.
//
//   bootstrap DOMAIN PATH...      load [-w] [-F] PATH...      (a job file launchd would accept)
//   bootout DOMAIN[/LABEL] [PATH] unload [-w] PATH...
//   kickstart [-k] [-p] DOMAIN/LABEL
//   print gui/UID                 exits 0 only when UID is listed in <root>/var/run/gui-sessions
//   print DOMAIN/LABEL            exits 0 when the job is loaded

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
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

// The loaded jobs, one "domain label" line each in <root>/var/run/launchctl-jobs.
class JobTable
{
public:
    explicit JobTable(fs::path root)
        : root_(std::move(root))
        , file_(root_ / "var/run/launchctl-jobs")
    {
        std::ifstream in(file_);
        std::string domain;
        std::string label;
        while (in >> domain >> label) {
            jobs_.emplace(domain, label);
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
    bool load(const std::string& domain, const std::string& label)
    {
        return jobs_.emplace(domain, label).second && save();
    }
    bool unload(const std::string& domain, const std::string& label)
    {
        return jobs_.erase({domain, label}) > 0 && save();
    }
    bool kickstart(const std::string& domain, const std::string& label) const { return is_loaded(domain, label); }

private:
    bool save() const
    {
        fs::create_directories(file_.parent_path());
        std::ofstream out(file_, std::ios::trunc);
        for (const auto& [domain, label] : jobs_) {
            out << domain << ' ' << label << '\n';
        }
        return static_cast<bool>(out);
    }

    fs::path root_;
    fs::path file_;
    std::set<std::pair<std::string, std::string>> jobs_;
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
        if (!table.load(domain, file.stem().string())) {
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

int run(JobTable& table, const fs::path& root, const std::vector<std::string>& args)
{
    if (args.empty()) {
        return kUsage;
    }
    const std::string& command = args[0];
    if (command == "bootstrap" && args.size() >= 3) {
        return load_paths(table, args[1], operands(args, 2), "Bootstrap failed");
    }
    if (command == "load") {
        return load_paths(table, own_domain(), operands(args, 1), "Load failed");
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
        std::vector<std::string> labels;
        for (const auto& path : operands(args, 1)) {
            labels.push_back(fs::path(path).stem().string());
        }
        return unload_labels(table, own_domain(), labels, "Unload failed");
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
        if (label.empty()) {
            if (domain.rfind("gui/", 0) == 0) {
                return gui_session_listed(root, domain.substr(4)) ? 0 : kNoSuchService;
            }
            return domain == "system" ? 0 : kNoSuchService;
        }
        return table.is_loaded(domain, label) ? 0 : kNoSuchService;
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
