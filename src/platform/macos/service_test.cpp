/*
 * Tests the service at three depths. The process fixtures start the built binary under the
 * fixture's system root and judge it by exit status, captured output, written files, log text and
 * socket. The in-process fixture mostly calls run_service_daemon with substitute thread and server
 * parts and reads the captured log records. The runtime tests drive run_ipc_server_blocking with
 * small coroutines, in a forked child when the process is expected to die. Tests that query a live
 * daemon first poll for a log line or file that shows it is ready.
 */
#include "custom_config_signing.h"
#include "ipc_server_blocking.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "platform_services.h"
#include "runtime/thread_factory.h"
#include "service_main.h"
#include "start_updater.h"
#include "user_name.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::platform::macos {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, not an error. The polling loops depend on this: a log
// not yet created counts zero matches, and a thread that has just ended fails to match.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// status is the exit code, or -1 when a signal ended the process.
struct Finished
{
    int status = -1;
    std::string out;
    std::string err;
};

// The real binary, under another uid through setpriv when asked, with exactly this environment.
class ServiceEntry : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        for (const auto* folder : {"Library/LaunchDaemons", "Library/LaunchAgents", "var/log", "var/run"}) {
            fs::create_directories(system_root() / folder);
        }
    }

    // Starts the binary with exactly this environment, its output going to scratch files.
    pid_t spawn(const fs::path& binary, std::vector<std::string> args, std::optional<unsigned> uid = std::nullopt)
    {
        // With a uid, setpriv comes first and the binary is its argument. It execs the binary in
        // place, so the pid that spawn returns is still the service's own and can be signalled
        // directly.
        std::vector<std::string> argv;
        if (uid) {
            argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
                    "--clear-groups"};
        }
        argv.push_back(binary.string());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {"HOME=" + home().string(), "VARNO_SYSTEM_ROOT=" + system_root().string(),
                                        "PATH=/usr/bin:/bin"};
        // The raw pointers are collected after both string vectors are complete, because a later
        // push_back could move the strings and leave the pointers dangling.
        std::vector<char*> argv_c;
        std::vector<char*> env_c;
        for (auto& a : argv) {
            argv_c.push_back(a.data());
        }
        for (auto& e : env) {
            env_c.push_back(e.data());
        }
        argv_c.push_back(nullptr);
        env_c.push_back(nullptr);
        // Truncating keeps just the latest run's output. O_CLOEXEC closes these descriptors at
        // exec, while the copies that dup2 puts on 1 and 2 stay open.
        const int out = ::open(out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const int err = ::open(err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        const pid_t pid = ::fork();
        // Exit code 127 marks a failed exec. _exit keeps the child from running the test program's
        // exit handlers.
        if (pid == 0) {
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve(argv_c[0], argv_c.data(), env_c.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(err);
        return pid;
    }

    // Blocks until the process ends, so a daemon that keeps serving must be started with spawn
    // instead. The output is read after waitpid, when the process can no longer add to it.
    Finished run(const fs::path& binary, std::vector<std::string> args, std::optional<unsigned> uid = std::nullopt)
    {
        const pid_t pid = spawn(binary, std::move(args), uid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_path()), read_file(err_path())};
    }

    fs::path out_path() const { return scratch() / "stdout"; }
    fs::path err_path() const { return scratch() / "stderr"; }
    fs::path service() const { return qel_common::testing::binary_dir() / "src/service"; }
    fs::path daemon_file(std::string_view app = "Varno") const
    {
        return system_root() / "Library/LaunchDaemons" / ("com.varn." + std::string(app) + "_service.plist");
    }
    fs::path agent_file(std::string_view app = "Varno") const
    {
        return system_root() / "Library/LaunchAgents" / ("com.varn." + std::string(app) + "_server.plist");
    }
    fs::path log_file() const { return home() / "Library/Logs/Varno/service/service_rCURRENT.log"; }
    fs::path socket_path() const { return system_root() / "tmp/Varno-service/ipc_service"; }
};

// The first two cases must write both files and exit with 0. The other three must fall through to
// the daemon, which runs until killed and so cannot go through run().
TEST_F(ServiceEntry, OnlyTheExactSecondArgumentWritesThePropertyLists)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        bool writes_plists;
    };
    const Case cases[] = {
        {"the option alone", {"--write-plists"}, true},
        {"later arguments are not examined", {"--write-plists", "x"}, true},
        {"the option as the third argument", {"x", "--write-plists"}, false},
        {"other letter case", {"--Write-Plists"}, false},
        {"no arguments", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(daemon_file());
        fs::remove(agent_file());
        fs::remove_all(home() / "Library/Logs");
        if (c.writes_plists) {
            const auto finished = run(service(), c.args);
            EXPECT_EQ(finished.status, 0);
            EXPECT_EQ(finished.out, "");
            EXPECT_EQ(finished.err, "");
            EXPECT_TRUE(fs::exists(daemon_file()));
            EXPECT_TRUE(fs::exists(agent_file()));
            EXPECT_FALSE(fs::exists(home() / "Library/Logs")) << "the property-list run sets up no logging";
            continue;
        }
        // The daemon: its socket appears, SIGTERM ends it, and it wrote no property list.
        const pid_t pid = spawn(service(), c.args);
        // The deadline bounds the wait. The check after the loop is an EXPECT, so a daemon that
        // made no socket is still killed and reaped.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{20};
        while (!fs::exists(socket_path()) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(fs::exists(socket_path()));
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_FALSE(fs::exists(daemon_file()));
        EXPECT_FALSE(fs::exists(agent_file()));
        EXPECT_EQ(read_file(out_path()), "");
    }
}

// Root prepares folders that uid 4242 can enter but not write. The run must report the system's
// text, keep the earlier daemon file as it was and create no agent file.
TEST_F(ServiceEntry, UnwritableLaunchFoldersFailWithTheSystemText)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the run is made as uid 4242";
    }
    ASSERT_EQ(qel_common::testing::missing_program("/usr/bin/setpriv", "util-linux"), "");
    std::ofstream(daemon_file()) << "old daemon";
    // Root-owned folders that others may enter but not write; the fixture's base must be enterable.
    for (auto dir = system_root(); dir != dir.root_path(); dir = dir.parent_path()) {
        // Stopping here leaves the shared temporary folder's own mode alone; 0755 would take write
        // access from other users.
        if (dir == fs::temp_directory_path()) {
            break;
        }
        ::chmod(dir.c_str(), 0755);
    }
    ::chmod((system_root() / "Library/LaunchDaemons").c_str(), 0755);
    // The build tree may be closed to uid 4242, so it runs a copy from the scratch folder, which
    // is opened to it next.
    fs::copy_file(service(), scratch() / "service");
    ::chmod(scratch().c_str(), 0755);

    const auto finished = run(scratch() / "service", {"--write-plists"}, 4242);
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, "Failed to write plists: Permission denied\n");
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(read_file(daemon_file()), "old daemon");
    EXPECT_FALSE(fs::exists(agent_file()));
}

TEST_F(ServiceEntry, CustomNameWritesJobsWhoseLabelsAreTheirStems)
{
    const auto bundle = system_root() / "Applications/Foo.app/Contents";
    fs::create_directories(bundle / "MacOS");
    fs::create_directories(bundle / "Resources");
    fs::copy_file(service(), bundle / "MacOS/service");
    std::ofstream(bundle / "Resources/custom.txt")
        << "  " << libtarnwick::common::testing::libsodium_text(R"({"app-name": "Foo"})") << "\n";

    const auto finished = run(bundle / "MacOS/service", {"--write-plists"});
    ASSERT_EQ(finished.status, 0) << finished.err;
    // stem() drops just the last extension, so com.varn.Foo_service.plist must carry the label
    // com.varn.Foo_service.
    for (const auto& file : {daemon_file("Foo"), agent_file("Foo")}) {
        SCOPED_TRACE(file.string());
        const auto text = read_file(file);
        EXPECT_NE(text.find("<key>Label</key>\n    <string>" + file.stem().string() + "</string>"), std::string::npos);
        EXPECT_NE(text.find("/Applications/Foo.app/Contents/MacOS/"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(daemon_file()));
}

// A daemon started in the background on the test's root; SIGTERM when the test ends.
class ServiceDaemonProcess : public ServiceEntry
{
protected:
    void SetUp() override
    {
        ServiceEntry::SetUp();
        // The client: an interpreter installed as the application, beside the daemon.
        client_ = qel_common::testing::open_root_and_install_interpreter(system_root());
        installed_ = client_.parent_path() / "service";
        fs::copy_file(service(), installed_);
    }
    // Ends daemons that a test left running, for example after a failed ASSERT. SIGKILL cannot be
    // caught or blocked, so the wait that follows does end.
    void TearDown() override
    {
        for (const pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ServiceEntry::TearDown();
    }

    // Counts over the whole log, including lines from earlier daemons in the same test. The search
    // resumes one character past a match, so overlapping matches count too.
    std::size_t log_count(std::string_view text) const
    {
        const auto log = read_file(log_file());
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    pid_t start_daemon()
    {
        const pid_t pid = spawn(installed_, {});
        running_.push_back(pid);
        return pid;
    }
    // Ends a daemon, returning its wait status.
    int stop_daemon(pid_t pid, int signal = SIGTERM)
    {
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The system may give a reaped pid to another process, so it must leave the list before
        // TearDown signals what remains.
        std::erase(running_, pid);
        return status;
    }

    // Asks the daemon for its settings through the installed interpreter, so the peer is the
    // application's program and not the test binary. PYTHONHOME leads that interpreter, which runs
    // from an unusual place, to the system's library. A failed script yields a null JSON value.
    nlohmann::json query()
    {
        const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
        const auto out = qel_common::testing::run_command(
            {"/usr/bin/env", "PYTHONHOME=/usr", client_.string(), script.string(), "query", socket_path().string()});
        EXPECT_EQ(out.exit_code, 0);
        return out.exit_code == 0 ? nlohmann::json::parse(out.out) : nlohmann::json();
    }

    fs::path installed_;
    fs::path client_;
    std::vector<pid_t> running_;
};

TEST_F(ServiceDaemonProcess, ServesTheSettingsPairToTheApplication)
{
    const pid_t pid = start_daemon();
    ASSERT_TRUE(qel_common::testing::wait_until([&] {
        return log_count("Started protected ipc service server: postfix=_service") == 1;
    })) << read_file(log_file());
    EXPECT_EQ(log_count("] INFO [src/platform/macos/service_main.cpp:"), 1u);
    EXPECT_EQ(log_count("Username: root"), 1u);

    const auto reply = query();
    EXPECT_EQ(reply["kind"], "SyncConfig");
    EXPECT_TRUE(reply["config"].contains("id"));
    EXPECT_FALSE(reply["config"].contains("key_pair"));
    EXPECT_TRUE(reply["config2"].contains("rendezvous_server"));

    bool updater_thread = false;
    // Linux lists a process's threads under /proc/PID/task, each with its name and a newline in
    // comm. A name holds at most 15 characters, which "tarnwick-auto-u" fills exactly.
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        updater_thread = updater_thread || read_file(task.path() / "comm") == "tarnwick-auto-u\n";
    }
    EXPECT_TRUE(updater_thread);

    const int status = stop_daemon(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST_F(ServiceDaemonProcess, ComesUpAgainAfterAKill)
{
    const pid_t first = start_daemon();
    ASSERT_TRUE(qel_common::testing::wait_until(
        [&] { return log_count("Started protected ipc service server: postfix=_service") == 1; }));
    stop_daemon(first, SIGKILL);
    ASSERT_TRUE(fs::exists(fs::symlink_status(socket_path()))) << "the stale socket stays behind";

    const pid_t second = start_daemon();
    // The second daemon adds to the same log, so its readiness shows as a count of 2. Waiting for
    // 1 would succeed at once on the first daemon's line.
    ASSERT_TRUE(qel_common::testing::wait_until([&] {
        return log_count("Started protected ipc service server: postfix=_service") == 2;
    })) << read_file(log_file());
    EXPECT_EQ(query()["kind"], "SyncConfig");
    stop_daemon(second);
}

// The daemon must serve even when it cannot log. Readiness cannot be read from a log here, so the
// test polls the pid file beside the socket.
TEST_F(ServiceDaemonProcess, LogFolderThatCannotBeMadeLeavesTheDaemonServingUnlogged)
{
    // A file where the log folder belongs: even root cannot make the folder.
    fs::create_directories(home() / "Library/Logs");
    std::ofstream(home() / "Library/Logs/Varno") << "not a folder";
    const pid_t pid = start_daemon();
    // The pid file is the last thing a channel's start writes.
    ASSERT_TRUE(qel_common::testing::wait_until([&] { return !read_file(socket_path().string() + ".pid").empty(); }));
    EXPECT_EQ(query()["kind"], "SyncConfig");
    EXPECT_EQ(read_file(home() / "Library/Logs/Varno"), "not a folder");
    const int status = stop_daemon(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// The daemon must refuse to follow the link, log that once, exit with 0 and leave the link's
// target empty. run() fits because the process is expected to end by itself.
TEST_F(ServiceDaemonProcess, PlantedLinkForTheChannelFolderEndsTheDaemonCleanly)
{
    fs::create_directories(scratch() / "elsewhere");
    fs::create_symlink(scratch() / "elsewhere", system_root() / "tmp/Varno-service");
    const auto finished = run(installed_, {});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(log_count("Failed to start ipc_service: failed to open ipc parent dir (no-follow): "), 1u)
        << read_file(log_file());
    EXPECT_TRUE(fs::is_empty(scratch() / "elsewhere"));
}

// A thread factory that refuses, as when the process has run out of threads.
class RefusingThreads final : public qel_common::runtime::ThreadFactory
{
public:
    // The function passed in is dropped without being called, so the caller sees a failed start
    // and no thread runs.
    qel_common::Result<void> spawn_detached(const std::string&, std::size_t, std::function<void()>) override
    {
        return qel_common::make_error(qel_common::ErrorKind::Other, "Resource temporarily unavailable");
    }
};

// Counts the password-database lookups the start-up makes.
class CountingPlatform final : public qel_common::PlatformServices
{
public:
    std::optional<std::string> login_name(std::uint32_t) override
    {
        ++lookups;
        return "root";
    }
    std::atomic<int> lookups{0};
};

class ServiceDaemon : public qel_common::testing::IsolatedTest
{};

// A failed updater start must not keep the channel from being served. Comparing records by
// position also fixes their order: user name first, then the error.
TEST_F(ServiceDaemon, FailedUpdaterThreadIsLoggedAndTheChannelStillServed)
{
    RefusingThreads threads;
    std::vector<std::string> served;
    DaemonParts parts{&threads, [&](std::string_view postfix) -> qel_common::Result<void> {
                          served.emplace_back(postfix);
                          return {};
                      }};
    run_service_daemon(parts);
    EXPECT_EQ(served, std::vector<std::string>{"_service"});
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "Username: root");
    EXPECT_EQ(records[0].target, "libtarnwick::platform::macos");
    EXPECT_EQ(records[1].level, qel_common::log::Level::Error);
    EXPECT_EQ(records[1].target, "libtarnwick::updater");
    EXPECT_EQ(records[1].text, "[root-update] Failed to start scheduler thread: Resource temporarily unavailable");
}

// The refused updater thread is logged as an error too, so the count matches the server's full
// text and not just the level.
TEST_F(ServiceDaemon, ServerErrorIsLoggedOnce)
{
    RefusingThreads threads;
    DaemonParts parts{&threads, [](std::string_view) -> qel_common::Result<void> {
                          return qel_common::make_error(qel_common::ErrorKind::Other,
                                                        "failed to open ipc parent dir (no-follow): Too many levels");
                      }};
    run_service_daemon(parts);
    EXPECT_EQ(logs.count(qel_common::log::Level::Error,
                         "Failed to start ipc_service: failed to open ipc parent dir (no-follow): Too many levels"),
              1u);
}

// The lookup must be skipped when its record would be dropped. The counter carries over both
// starts: 0 after the one at Warn, 1 after the one at Info.
TEST_F(ServiceDaemon, UserNameIsLookedUpOnlyWhenInfoRecordsAreKept)
{
    auto counting = std::make_shared<CountingPlatform>();
    qel_common::set_platform_services(counting);
    RefusingThreads threads;
    DaemonParts parts{&threads, [](std::string_view) -> qel_common::Result<void> { return {}; }};

    qel_common::log::set_default_level(qel_common::log::Level::Warn);
    run_service_daemon(parts);
    EXPECT_EQ(counting->lookups, 0);
    EXPECT_FALSE(logs.mentions("Username: "));

    qel_common::log::set_default_level(qel_common::log::Level::Info);
    run_service_daemon(parts);
    EXPECT_EQ(counting->lookups, 1);
    EXPECT_EQ(logs.count("Username: root"), 1u);
}

// Uses the real thread factory with the updater's constants and lets the new thread report on
// itself. The promise is captured by reference, so the test must wait for the result before
// leaving.
TEST_F(ServiceDaemon, UpdaterThreadCarriesItsNameAndStack)
{
    struct Seen
    {
        std::string name;
        std::size_t stack = 0;
        bool detached = false;
    };
    std::promise<Seen> seen;
    auto started = qel_common::runtime::system_thread_factory().spawn_detached(
        std::string(updater::kUpdaterThreadName), updater::kUpdaterStackBytes, [&seen] {
            Seen s;
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            s.name = name;
            pthread_attr_t attributes;
            // Reads the attributes the running thread really has, not those asked for; the destroy
            // call below releases what this fills in.
            pthread_getattr_np(pthread_self(), &attributes);
            pthread_attr_getstacksize(&attributes, &s.stack);
            int state = 0;
            pthread_attr_getdetachstate(&attributes, &state);
            s.detached = state == PTHREAD_CREATE_DETACHED;
            pthread_attr_destroy(&attributes);
            seen.set_value(s);
        });
    ASSERT_TRUE(started);
    const auto s = seen.get_future().get();
    EXPECT_EQ(s.name, "tarnwick-auto-u");
    // 2 MiB: 2 * 1024 * 1024 = 2,097,152 bytes.
    EXPECT_EQ(s.stack, 2'097'152u);
    EXPECT_TRUE(s.detached);
}

TEST_F(ServiceDaemon, StartedUpdaterShowsInTheProcessThreadList)
{
    updater::start_updater();
    // The thread names itself once it runs; look until it has.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < give_up) {
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            found = found || read_file(task.path() / "comm") == "tarnwick-auto-u\n";
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(found);
    // The schedule's start line at most; no start failure.
    EXPECT_TRUE(logs.texts_at_least(qel_common::log::Level::Warn).empty());
}

// The uid change cannot be undone, so a forked child makes it and sends the name back through a
// pipe. Exit code 2 marks a failed change.
TEST_F(ServiceDaemon, UserNameOfAnAccountlessUidIsUnknown)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the child becomes uid 4242";
    }
    // A child with the real account database, as uid 4242 that has no entry.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        qel_common::set_platform_services(nullptr);
        // Real, effective and saved uid change together, so it does not matter which one the
        // lookup uses.
        if (::setresuid(4242, 4242, 4242) != 0) {
            ::_exit(2);
        }
        const auto name = ::platform::darwin::current_user_name();
        ::write(pipe_fds[1], name.data(), name.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string name;
    char buffer[64];
    // read returns 0 once no write end is open. The parent therefore closes its own copy first;
    // otherwise this loop would block for ever.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        name.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(name, "Unknown");
}

namespace asio = boost::asio;

// Marks when a connection-like task's frame is destroyed.
struct DropFlag
{
    bool* dropped;
    ~DropFlag() { *dropped = true; }
};

// Acts as a connection that stays open: it records its thread, then waits a day. Within a test it
// ends by having its frame destroyed, which runs flag's destructor.
asio::awaitable<void> pending_connection(std::thread::id* ran_on, bool* dropped)
{
    DropFlag flag{dropped};
    *ran_on = std::this_thread::get_id();
    asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours{24});
    co_await forever.async_wait(asio::use_awaitable);
}

// When the listener ends, the runner must return its error and destroy tasks that are still
// suspended. Equal thread ids show that the loop ran on the caller's thread, not on a worker.
TEST(ServiceDaemonRuntime, LoopRunsOnTheCallingThreadAndItsTasksAreDropped)
{
    std::thread::id ran_on;
    bool dropped = false;
    std::string seen_postfix;
    // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame, so
    // loop must outlive the run; as a local of the test it does.
    const IpcServerLoop loop = [&](std::string postfix) -> asio::awaitable<qel_common::Result<void>> {
        seen_postfix = postfix;
        const auto executor = co_await asio::this_coro::executor;
        asio::co_spawn(executor, pending_connection(&ran_on, &dropped), asio::detached);
        // Let the connection start before the listener fails.
        asio::steady_timer turn(executor, std::chrono::milliseconds{0});
        // Suspending gives the event loop a turn. Without it the listener could finish before the
        // connection had run and set ran_on.
        co_await turn.async_wait(asio::use_awaitable);
        co_return qel_common::make_error(qel_common::ErrorKind::Other, "listener gone");
    };
    const auto result = run_ipc_server_blocking("_service", loop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "listener gone");
    EXPECT_EQ(seen_postfix, "_service");
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(dropped);
}

TEST(ServiceDaemonRuntime, LoopThatThrowsEndsWithItsText)
{
    const IpcServerLoop loop = [](std::string) -> asio::awaitable<qel_common::Result<void>> {
        throw std::runtime_error("bind: Address already in use");
        // Not reached, but this co_return makes the lambda a coroutine. Without it the throw would
        // happen at the call itself and not when the task is awaited.
        co_return qel_common::Result<void>{};
    };
    const auto result = run_ipc_server_blocking("_service", loop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "bind: Address already in use");
}

// A seccomp filter that fails eventfd, epoll and timerfd creation with EMFILE.
void deny_runtime_descriptors()
{
    // The action fills the upper half and the errno the lower 16 bits. EMFILE is 24 on Linux, so
    // the value is 0x00050018.
    const auto deny = static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | (EMFILE & SECCOMP_RET_DATA));
    // Jump offsets count from the instruction after the jump. The eventfd2 test sits at index 1,
    // so its 3 leads to index 5, the deny return; the tests at 2 and 3 get there with 2 and 1. A
    // call that matches none falls through to the allow at index 4. Adding an instruction means
    // adjusting the offsets.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_eventfd2, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_epoll_create1, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_timerfd_create, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, deny),
    };
    // The filter lasts as long as the process, so this belongs in a forked child. An unprivileged
    // process may install a filter only after PR_SET_NO_NEW_PRIVS, hence the order. Exit code 3
    // marks a failed installation.
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(3);
    }
}

// The child's exit code tells the outcomes apart: 1 is the expected stop, 0 means the call
// returned, 3 that the filter was not installed. The message comes from its stderr.
TEST(ServiceDaemonRuntime, RuntimeThatCannotBeBuiltStopsTheProcess)
{
    int err_pipe[2];
    ASSERT_EQ(::pipe(err_pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err_pipe[1], 2);
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        // The runtime's drivers get no descriptor: their system calls fail as when the process
        // has used up its descriptors, everything else (the sanitizers' own reads) still works.
        deny_runtime_descriptors();
        const auto ignored =
            run_ipc_server_blocking("_service", [](std::string) -> asio::awaitable<qel_common::Result<void>> {
                // Succeeds at once, so a runtime that did get built leads to exit code 0 and not
                // to a hang.
                co_return qel_common::Result<void>{};
            });
        (void)ignored;
        ::_exit(0);
    }
    ::close(err_pipe[1]);
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // With position 0, rfind can match at the very start alone, which makes this a starts-with
    // test.
    EXPECT_EQ(err.rfind("Failed building the Runtime: ", 0), 0u) << err;
    EXPECT_NE(err.find("Too many open files"), std::string::npos) << err;
}

} // namespace
} // namespace libtarnwick::platform::macos
