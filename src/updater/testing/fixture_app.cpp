// The one program of a fixture bundle, installed as Contents/MacOS/<app> and Contents/MacOS/service.
// It finds the application name from its bundle ("<app>.app") and the system root from where the
// bundle lies ("<root>/Applications/<app>.app"; VARNO_SYSTEM_ROOT first when set), then:
//
//   service [--service]   the daemon: listens on <root>/tmp/<app>-service/ipc_service and waits
//   <app> --server        the agent: listens on <root>/tmp/<app>-<uid>/ipc and waits
//   <app>                 the GUI application: waits
//   either --write-plists rewrites <root>/Library/LaunchDaemons/<base>_service.plist and
//                         <root>/Library/LaunchAgents/<base>_server.plist (base "com.varn.<app>")
//
// What it does is set by Contents/Resources/fixture.conf ("key=value" lines):
//   version=TEXT                  recorded with every start and written into the plists
//   write_plists_status=N         exit status of --write-plists (default 0)
//   write_plists_delay_ms=N       time --write-plists takes before it writes (default 0)
//   write_plists_files=both|daemon|agent|none   which plists it writes (default both)
//   daemon=serve|exit             exit: the daemon exits 1 at once, without a socket
//   server=serve|exit             the same for the agent
// Every start appends {"argv","exe","pid","uid","version"} to <root>/var/log/fixture-app.jsonl.
// SIGTERM removes the socket and exits 0.

#include "constants.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

volatile std::sig_atomic_t g_stop = 0;

void on_term(int)
{
    g_stop = 1;
}

std::map<std::string, std::string> read_config(const fs::path& bundle)
{
    std::map<std::string, std::string> config;
    std::ifstream in(bundle / "Contents/Resources/fixture.conf");
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            config[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return config;
}

std::string lower(std::string text)
{
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// Replaced by a temporary file and a rename, mode 0644, as the daemon's own writer does.
bool write_atomic(const fs::path& destination, const std::string& text)
{
    std::error_code ignored;
    fs::create_directories(destination.parent_path(), ignored);
    const auto temporary = destination.string() + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // No fsync: after a build the disk may take seconds to flush, longer than the script's
    // hundredfold-shortened wait for this run; the tests check the rename, not durability.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fchmod(fd, 0644) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), destination.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string daemon_plist(const std::string& app, const std::string& base, const std::string& version)
{
    const std::string executable = "/Applications/" + app + ".app/Contents/MacOS/";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "    <key>Label</key>\n    <string>" +
           base + "_service</string>\n    <key>FixtureVersion</key>\n    <string>" + version +
           "</string>\n    <key>KeepAlive</key>\n    <true/>\n    <key>ProgramArguments</key>\n    <array>\n"
           "        <string>/bin/sh</string>\n        <string>-c</string>\n        <string>" +
           executable +
           "service</string>\n    </array>\n    <key>RunAtLoad</key>\n    <true/>\n"
           "    <key>WorkingDirectory</key>\n    <string>" +
           executable + "</string>\n    <key>StandardErrorPath</key>\n    <string>/var/log/" + lower(app) +
           "_service.err</string>\n    <key>StandardOutPath</key>\n    <string>/var/log/" + lower(app) +
           "_service.out</string>\n</dict>\n</plist>\n";
}

std::string agent_plist(const std::string& app, const std::string& base, const std::string& version)
{
    const std::string executable = "/Applications/" + app + ".app/Contents/MacOS/";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "    <key>Label</key>\n    <string>" +
           base + "_server</string>\n    <key>FixtureVersion</key>\n    <string>" + version +
           "</string>\n    <key>LimitLoadToSessionType</key>\n    <array>\n        <string>LoginWindow</string>\n"
           "        <string>Aqua</string>\n    </array>\n    <key>RunAtLoad</key>\n    <true/>\n"
           "    <key>ProgramArguments</key>\n    <array>\n        <string>" +
           executable + app +
           "</string>\n        <string>--server</string>\n    </array>\n"
           "    <key>WorkingDirectory</key>\n    <string>" +
           executable + "</string>\n</dict>\n</plist>\n";
}

int write_plists(const fs::path& root, const std::string& app, std::map<std::string, std::string>& config)
{
    const auto delay = std::strtol(config["write_plists_delay_ms"].c_str(), nullptr, 10);
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    const std::string base = std::string(qel_common::ORG) + "." + app;
    const std::string files = config.contains("write_plists_files") ? config["write_plists_files"] : "both";
    const auto& version = config["version"];
    bool written = true;
    if (files == "both" || files == "daemon") {
        written = write_atomic(root / "Library/LaunchDaemons" / (base + "_service.plist"),
                               daemon_plist(app, base, version)) &&
                  written;
    }
    if (files == "both" || files == "agent") {
        written =
            write_atomic(root / "Library/LaunchAgents" / (base + "_server.plist"), agent_plist(app, base, version)) &&
            written;
    }
    if (!written) {
        std::fprintf(stderr, "Failed to write plists: %s\n", std::strerror(errno));
        return 1;
    }
    return static_cast<int>(std::strtol(config["write_plists_status"].c_str(), nullptr, 10));
}

// Binds inside the socket's folder, so that a long system root does not overflow sun_path.
int listen_at(const fs::path& socket_path, mode_t folder_mode)
{
    std::error_code ignored;
    fs::create_directories(socket_path.parent_path(), ignored);
    ::chmod(socket_path.parent_path().c_str(), folder_mode);
    if (::chdir(socket_path.parent_path().c_str()) != 0) {
        return -1;
    }
    const auto name = socket_path.filename().string();
    ::unlink(name.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        return -1;
    }
    return fd;
}

int wait_for_term(const std::optional<fs::path>& socket_path)
{
    // SIGTERM stays blocked except inside sigsuspend, so none is lost between test and wait.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    while (g_stop == 0) {
        ::sigsuspend(&previous);
    }
    if (socket_path) {
        ::unlink(socket_path->c_str());
    }
    return 0;
}

void record_start(const fs::path& root, int argc, char** argv, const fs::path& exe, const std::string& version)
{
    const nlohmann::json line = {{"argv", std::vector<std::string>(argv, argv + argc)},
                                 {"exe", exe.string()},
                                 {"pid", ::getpid()},
                                 {"uid", ::getuid()},
                                 {"version", version}};
    std::error_code ignored;
    fs::create_directories(root / "var/log", ignored);
    std::ofstream(root / "var/log/fixture-app.jsonl", std::ios::app)
        << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    std::error_code error;
    const auto exe = fs::read_symlink("/proc/self/exe", error);
    const auto bundle = exe.parent_path().parent_path().parent_path();
    if (error || bundle.extension() != ".app" || exe.parent_path().filename() != "MacOS") {
        std::fprintf(stderr, "fixture app: not inside a bundle: %s\n", exe.c_str());
        return 1;
    }
    const std::string app = bundle.stem().string();
    fs::path root = bundle.parent_path().parent_path();
    if (const char* env = std::getenv("VARNO_SYSTEM_ROOT"); env != nullptr && env[0] == '/') {
        root = env;
    }
    auto config = read_config(bundle);
    record_start(root, argc, argv, exe, config["version"]);

    struct sigaction action
    {};
    action.sa_handler = on_term;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    const std::vector<std::string> args(argv + 1, argv + argc);
    auto has = [&](const char* word) { return std::find(args.begin(), args.end(), word) != args.end(); };
    if (has("--write-plists")) {
        return write_plists(root, app, config);
    }
    if (has("--server")) {
        if (config["server"] == "exit") {
            return 1;
        }
        const auto socket_path = root / "tmp" / (app + "-" + std::to_string(::getuid())) / "ipc";
        if (listen_at(socket_path, 0700) < 0) {
            std::fprintf(stderr, "fixture app: cannot listen at %s: %s\n", socket_path.c_str(), std::strerror(errno));
            return 1;
        }
        return wait_for_term(socket_path);
    }
    if (exe.filename() == "service" || has("--service")) {
        if (config["daemon"] == "exit") {
            return 1;
        }
        const auto socket_path = root / "tmp" / (app + "-service") / "ipc_service";
        if (listen_at(socket_path, 0755) < 0) {
            std::fprintf(stderr, "fixture app: cannot listen at %s: %s\n", socket_path.c_str(), std::strerror(errno));
            return 1;
        }
        return wait_for_term(socket_path);
    }
    return wait_for_term(std::nullopt);
}
