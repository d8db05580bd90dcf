// The IPC channels between real processes: our server and client in ipc_test_peer, Debian's
// Python and socat as independent peers, other uids through setpriv. Needs root.

#include "ipc_client.h"
#include "ipc_listener.h"

#include "files.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::ipc {
namespace {

namespace fs = std::filesystem;
using qel_common::testing::PeerProcess;
using qel_common::testing::read_file;
using qel_common::testing::run_command;
using qel_common::testing::wait_until;

constexpr std::string_view kAnswered = "answered";
constexpr std::string_view kClosed = "closed";

// lstat reports on the path itself, not on a symlink's target. The mask drops the file type: a
// socket with st_mode 0140600 gives 0600.
mode_t mode_of(const fs::path& path)
{
    struct stat st
    {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Without a uid the command is unchanged and runs as root like the test. Otherwise setpriv also
// drops root's supplementary groups, so no group of root's can open a file for the peer. setpriv
// then replaces itself with the program, so the pid known to the test is the program's own.
std::vector<std::string> as_uid(std::optional<uid_t> uid, std::vector<std::string> argv)
{
    if (!uid) {
        return argv;
    }
    const auto id = std::to_string(*uid);
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    return argv;
}

// True when some socket listens at `path` (/proc/net/unix, flag __SO_ACCEPTCON).
bool listening_at(const fs::path& path)
{
    std::ifstream in("/proc/net/unix");
    for (std::string line; std::getline(in, line);) {
        // The leading space ties the match to the whole path column: a row for /x/tmp/a does not
        // match /tmp/a. A socket file whose listener has died has no row here, which is what sets
        // this apart from checking that the file exists.
        if (line.size() > path.string().size() && line.ends_with(" " + path.string()) &&
            line.find(" 00010000 ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A program run in the background that the test can kill outright (no clean-up of its own).
class Child
{
public:
    explicit Child(const std::vector<std::string>& argv)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            qel_common::testing::exec_or_exit(argv);
        }
    }
    ~Child() { kill(SIGTERM); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the process to end, so its descriptors are closed on return. Setting pid_ to -1
    // makes a second call and the destructor do nothing; otherwise they could signal a reused pid.
    // A failed fork leaves -1 as well, which must not reach ::kill, where it means every process
    // that may be signalled.
    void kill(int signal)
    {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// Common ground of the tests below: a system root of their own, a peer binary installed inside it,
// and servers run as separate processes. The tests start servers with serve(), ask them with
// query() and judge refusals by counting lines in the server's log.
class IpcProcesses : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Skipping in SetUp keeps the test body from running, as does a fatal assertion further
        // down.
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root: the peers run under other uids";
        }
        ASSERT_EQ(qel_common::testing::missing_program("/usr/bin/setpriv", "util-linux"), "");
        ASSERT_EQ(qel_common::testing::missing_program("/usr/bin/socat", "socat"), "");
        ASSERT_EQ(qel_common::testing::missing_program(std::string(qel_common::testing::kDebianPython), "python3"), "");
        interpreter_ = qel_common::testing::open_root_and_install_interpreter(system_root());
        // Placed beside the interpreter on purpose: the "_service" channel is expected to admit
        // executables from the server's own folder, so both can act as clients there.
        installed_ = macos() / "service";
        install(qel_common::testing::binary_dir() / "src/ipc/ipc_test_peer", installed_);
        // The servers' first settings read makes a device id from the machine id: without one
        // it would wait through its retries.
        std::ofstream(system_root() / "etc/machine-id") << "0123456789abcdef0123456789abcdef\n";
    }

    // Makes a real copy, with an inode and a path of its own, so the executable rule sees a
    // different file. Mode 0755 lets the peers under other uids run it.
    static void install(const fs::path& from, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        ::chmod(to.c_str(), 0755);
    }

    fs::path macos() const { return interpreter_.parent_path(); }
    fs::path socket_path(std::string_view postfix) const
    {
        // The empty postfix is the per-user channel, here of uid 0. The others share one folder:
        // "_uinput_ab" becomes tmp/Varno-service/ipc_uinput_ab.
        if (postfix.empty()) {
            return system_root() / "tmp/Varno-0/ipc";
        }
        return system_root() / "tmp/Varno-service" / ("ipc" + std::string(postfix));
    }
    fs::path server_log(std::string_view postfix) const
    {
        return system_root() / ("server" + std::string(postfix) + ".log");
    }
    std::size_t log_count(std::string_view postfix, std::string_view text) const
    {
        const auto log = read_file(server_log(postfix));
        std::size_t count = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // occurs twice in "aaa".
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    // `exe` (the installed copy by default) serves `postfix` as root on the test's root.
    void serve(std::string postfix, const fs::path& exe = {})
    {
        // Each postfix has its own log, and the wait below wants exactly one "Started " in it, so
        // a test serves a postfix once. A failed assertion leaves only this method; the calling
        // test carries on.
        servers_.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{
            "/usr/bin/env", "VARNO_SYSTEM_ROOT=" + system_root().string(), "HOME=" + home().string(),
            (exe.empty() ? installed_ : exe).string(), "serve", postfix, server_log(postfix).string()}));
        ASSERT_TRUE(wait_until([&] { return log_count(postfix, "Started ") == 1; })) << read_file(server_log(postfix));
        // The announcement comes before the socket's mode is set; the pid file is the last step.
        const auto pid_file = socket_path(postfix).string() + ".pid";
        ASSERT_TRUE(wait_until([&] { return !read_file(pid_file).empty(); })) << pid_file;
    }

    // Our client asks for the settings pair: "answered", or why it got none.
    static std::string query(const fs::path& exe, const fs::path& socket, std::optional<uid_t> uid = std::nullopt)
    {
        // The peer exits with 0 whether it was answered or refused and tells the two apart in its
        // output, so another exit code means that the peer itself failed.
        auto out = run_command(as_uid(uid, {exe.string(), "query", socket.string()}));
        EXPECT_EQ(out.exit_code, 0);
        if (!out.out.empty() && out.out.back() == '\n') {
            out.out.pop_back();
        }
        return out.out;
    }

    // A plain file under the test's root plays the console, and its owner is what the server logs
    // as active_uid. The stream is a temporary and is closed before the chown. Calling this again
    // just changes the owner.
    void console_owned_by(uid_t uid) const
    {
        const auto console = system_root() / "dev/console";
        fs::create_directories(console.parent_path());
        std::ofstream(console).put('x');
        ASSERT_EQ(::chown(console.c_str(), uid, uid), 0);
    }

    fs::path interpreter_;
    fs::path installed_;
    // Kept as a member so that the servers outlive the call to serve() and run until the fixture
    // is destroyed.
    std::vector<std::unique_ptr<PeerProcess>> servers_;
};

class IpcAuthProcesses : public IpcProcesses
{};

// All three peers run the same installed file as the server, so the executable rule cannot be what
// refuses one of them; only the uid differs. The count of one also shows that uid 4343 was refused
// for its uid, with 4242 read from the console file.
TEST_F(IpcAuthProcesses, RootAndTheConsoleOwnerAreAdmitted)
{
    console_owned_by(4242);
    serve("_service");
    struct Case
    {
        const char* name;
        uid_t uid;
        std::string_view want;
    };
    for (const auto& c : {Case{"root", 0, kAnswered}, Case{"the console owner", 4242, kAnswered},
                          Case{"another user", 4343, kClosed}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(installed_, socket_path("_service"), c.uid), c.want);
    }
    EXPECT_EQ(log_count("_service", "Rejected unauthorized connection on protected service-scoped IPC channel: "
                                    "postfix=_service, peer_uid=Some(4343), active_uid=Some(4242)\n"),
              1u)
        << read_file(server_log("_service"));
}

// No console file is made, so there is no active uid to match. The same uid 4242 that is admitted
// above as console owner is refused here, while root needs no console.
TEST_F(IpcAuthProcesses, WithoutAConsoleOnlyRootIsAdmitted)
{
    serve("_service");
    EXPECT_EQ(query(installed_, socket_path("_service"), 4242), kClosed);
    EXPECT_EQ(log_count("_service", "Rejected unauthorized connection on protected service-scoped IPC channel: "
                                    "postfix=_service, peer_uid=Some(4242), active_uid=None\n"),
              1u)
        << read_file(server_log("_service"));
    EXPECT_EQ(query(installed_, socket_path("_service"), 0), kAnswered);
}

// Every peer runs as root, so the uid check passes and only the executable decides. The table
// expects "_service" to admit any program in the server's folder and "_uinput_ab" to admit only
// the server's own file.
TEST_F(IpcAuthProcesses, ExecutableRuleWithSiblingsOnTheServiceChannel)
{
    serve("_service");
    serve("_uinput_ab");
    // The two links lie outside the server's folder yet must be admitted on both channels: they
    // lead to the same file, so comparing path text alone would not be enough.
    ASSERT_EQ(::link(installed_.c_str(), (system_root() / "hardlink").c_str()), 0);
    fs::create_symlink(installed_, system_root() / "symlink");
    install(installed_, macos() / "VARNO");
    // Differs from "service" only in case, so it needs a case-sensitive file system to be a
    // separate file.
    install(installed_, macos() / "Service");
    install(installed_, system_root() / "elsewhere/service");

    struct Case
    {
        const char* name;
        fs::path exe;
        std::string_view on_service;
        std::string_view on_uinput;
    };
    const Case cases[] = {
        {"the same file", installed_, kAnswered, kAnswered},
        {"a hard link", system_root() / "hardlink", kAnswered, kAnswered},
        {"a symlink", system_root() / "symlink", kAnswered, kAnswered},
        {"a sibling named like the app", macos() / "VARNO", kAnswered, kClosed},
        {"a sibling named like the daemon", macos() / "Service", kAnswered, kClosed},
        {"a copy in another folder", system_root() / "elsewhere/service", kClosed, kClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(c.exe, socket_path("_service")), c.on_service);
        EXPECT_EQ(query(c.exe, socket_path("_uinput_ab")), c.on_uinput);
    }
    // The first rejection on each channel is logged whole; later ones within 5 s are only
    // counted (the throttle itself is tested on a fake clock), so a slow run may log one more.
    const auto own = fs::canonical(installed_).string();
    const auto mismatches = log_count("_uinput_ab", "Rejected unauthorized connection on protected service-scoped "
                                                    "IPC channel due to executable mismatch: postfix=_uinput_ab, "
                                                    "peer_pid=Some(");
    EXPECT_GE(mismatches, 1u) << read_file(server_log("_uinput_ab"));
    EXPECT_LT(mismatches, 3u) << read_file(server_log("_uinput_ab"));
    EXPECT_EQ(log_count("_uinput_ab", "err=Peer executable path mismatch on ipc channel '_uinput_ab': peer_pid="),
              mismatches);
    // The sibling VARNO is the first case refused on this channel, so its line is the one sure to
    // be logged whole. Moving another refused case ahead of it in the table would break this
    // check.
    EXPECT_EQ(log_count("_uinput_ab",
                        ", peer_exe='" + fs::canonical(macos() / "VARNO").string() + "', current_exe='" + own + "'\n"),
              1u);
    // On "_service" only the copy in the other folder is refused, so its line is the first there
    // and the throttle cannot hide it.
    EXPECT_EQ(log_count("_service", "peer_exe='" + fs::canonical(system_root() / "elsewhere/service").string() +
                                        "', current_exe='" + own + "'\n"),
              1u)
        << read_file(server_log("_service"));
}

// The script runs as root and so passes the uid check; it is refused because Debian's interpreter
// lies outside the server's folder. The interpreter installed beside the server is admitted in the
// IpcPythonClient test.
TEST_F(IpcAuthProcesses, PlainPythonIsRejectedOnTheServiceChannel)
{
    serve("_service");
    const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
    const auto out = run_command(
        {std::string(qel_common::testing::kDebianPython), script.string(), "query", socket_path("_service").string()});
    EXPECT_NE(out.exit_code, 0);
    EXPECT_EQ(log_count("_service", "Rejected unauthorized connection on protected service-scoped IPC channel due to "
                                    "executable mismatch: postfix=_service, peer_pid=Some("),
              1u)
        << read_file(server_log("_service"));
    EXPECT_EQ(log_count("_service", "err=Peer executable path mismatch on ipc channel '_service': "), 1u);
}

class IpcListenerProcesses : public IpcProcesses
{};

TEST_F(IpcListenerProcesses, PerUserSocketRefusesAnotherUid)
{
    serve("");
    const auto path = socket_path("");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    // With /dev/null as a one-way source socat has nothing to send and ends at once, so its exit
    // code tells only whether the connect worked. Running the same command as root shows that the
    // uid makes the difference.
    const std::vector<std::string> connect = {"/usr/bin/socat", "-u", "OPEN:/dev/null",
                                              "UNIX-CONNECT:" + path.string()};
    EXPECT_NE(run_command(as_uid(4242, connect)).exit_code, 0);
    EXPECT_EQ(run_command(connect).exit_code, 0);
    EXPECT_EQ(query(installed_, path), kAnswered);
}

TEST_F(IpcListenerProcesses, StaleSocketOfAKilledListenerIsRemovedAndBound)
{
    const auto path = socket_path("_service");
    // The folder is root's and gets mode 0711, the state the next test expects after a repair, so
    // what is left to deal with is the dead socket itself.
    fs::create_directories(path.parent_path());
    ::chmod(path.parent_path().c_str(), 0711);
    Child stale({"/usr/bin/socat", "UNIX-LISTEN:" + path.string() + ",fork", "SYSTEM:sleep 5"});
    ASSERT_TRUE(wait_until([&] { return listening_at(path); }));
    // SIGKILL leaves socat no chance to unlink its socket. The wait above reads /proc and does not
    // connect, so socat has forked no child that could still hold the listening socket.
    stale.kill(SIGKILL);
    ASSERT_TRUE(fs::exists(fs::symlink_status(path))) << "the killed listener leaves its socket";

    serve("_service");
    EXPECT_EQ(query(installed_, path), kAnswered);
}

// The planted pid file names the test process, and the listener is created in that same process.
// Left in place, the file would make recorded_pid_is_a_sibling find the same name on both sides
// and lead to a probe of uid 4242's socket. The log of connections must therefore not exist at the
// end.
TEST_F(IpcListenerProcesses, ForeignServiceFolderIsScrubbedBeforeAnyProbe)
{
    const auto path = socket_path("_service");
    const auto dir = path.parent_path();
    fs::create_directories(dir);
    ASSERT_EQ(::chown(dir.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    // uid 4242's listener notes every connection it gets; its pid file names a live process.
    const auto noted = system_root() / "tmp/planted.log";
    Child planted(as_uid(4242, {"/usr/bin/socat", "UNIX-LISTEN:" + path.string() + ",fork",
                                "SYSTEM:echo connected >> " + noted.string()}));
    ASSERT_TRUE(wait_until([&] { return listening_at(path); }));
    std::ofstream(path.string() + ".pid") << ::getpid();

    const auto started = qel_common::runtime::block_on([]() -> boost::asio::awaitable<qel_common::Result<void>> {
        auto listener = co_await create_ipc_listener("_service");
        if (!listener) {
            co_return listener.error();
        }
        co_return qel_common::Result<void>{};
    }());
    ASSERT_TRUE(started) << started.error().text;
    struct stat st
    {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The folder is taken over, not just emptied: root owns it again and others may pass through
    // but not list or write.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0711u);
    EXPECT_FALSE(fs::exists(noted)) << read_file(noted);
}

class IpcGateProcesses : public IpcProcesses
{
protected:
    // Sends `bytes` through socat and returns what came back before the server closed or socat's
    // 5 s wait after the end of its input ran out.
    static std::string through_socat(const fs::path& socket, std::string_view bytes)
    {
        return run_command({"/usr/bin/socat", "-t", "5", "-", "UNIX-CONNECT:" + socket.string()}, bytes).out;
    }
};

TEST_F(IpcGateProcesses, InvalidJsonEndsTheServiceChannelAndIsSkippedElsewhere)
{
    serve("_service");
    serve("");
    const std::string query = "{\"t\":\"SyncConfig\"}";
    // Two frames, each with a one-byte header that holds the length shifted left by two. The first
    // is 0x10, or 4 << 2, before four bytes that are not JSON. The second is 18 << 2, or 72,
    // before the 18-byte request. The length must stay below 64 for the shifted value to fit one
    // byte.
    const std::string bytes = std::string("\x10{]{]", 5) + static_cast<char>(query.size() << 2) + query;
    EXPECT_EQ(through_socat(socket_path("_service"), bytes), "");
    const auto answer = through_socat(socket_path(""), bytes);
    // Looks for a part of the text only, since the answer comes back with its frame header in
    // front. It can only belong to the second frame, so the server found the right boundary after
    // the bad one.
    EXPECT_NE(answer.find("\"t\":\"SyncConfig\",\"c\":[{"), std::string::npos) << answer;
}

class IpcClientProcesses : public IpcProcesses
{
protected:
    // Root's lookup as the installed copy, which the sleepers must also be.
    std::vector<std::string> lookup() const
    {
        // Yields two lines: the uid found or the error, then the outcome of connecting to that
        // user's channel.
        const auto out =
            run_command({"/usr/bin/env", "VARNO_SYSTEM_ROOT=" + system_root().string(), installed_.string(), "lookup"});
        EXPECT_EQ(out.exit_code, 0);
        std::vector<std::string> lines;
        std::istringstream in(out.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The "--server" argument is what the lookup searches for in the process table. Waiting for
    // "ready" makes sure that setpriv has already given way to the program, so the lookup sees the
    // right executable and uid.
    void sleeper(uid_t uid, const fs::path& exe)
    {
        sleepers_.push_back(std::make_unique<PeerProcess>(as_uid(uid, {exe.string(), "--server"})));
        ASSERT_EQ(sleepers_.back()->read_line(), "ready");
    }
    std::vector<std::unique_ptr<PeerProcess>> sleepers_;
};

TEST_F(IpcClientProcesses, RootFindsTheUserMainChannelThroughServerProcesses)
{
    sleeper(4242, installed_);
    sleeper(4343, installed_);
    // The channel of the user found: a listener that takes connections into its backlog.
    const auto channel = system_root() / "tmp/Varno-4343/ipc";
    fs::create_directories(channel.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, channel.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    // With two candidates the console's owner settles the choice. Once the console file is gone
    // nothing favours 4242 or 4343, and the lookup must report the ambiguity instead of picking
    // one; the connect then fails with the same text.
    console_owned_by(4343);
    EXPECT_EQ(lookup(), (std::vector<std::string>{"4343", "connect: ok"}));
    fs::remove(system_root() / "dev/console");
    const std::string several = "Multiple --server processes found for user main IPC";
    EXPECT_EQ(lookup(), (std::vector<std::string>{several, "connect: " + several}));
    ::close(fd);
}

TEST_F(IpcClientProcesses, OnlyServerProcessesOfTheSameExecutableCount)
{
    install(installed_, system_root() / "elsewhere/service");
    sleeper(5000, system_root() / "elsewhere/service");
    console_owned_by(4242);
    // No process of uid 4242 runs here, so the console's owner alone is enough for an answer. Only
    // without a console do the processes count, and the one sleeper is a copy at another path.
    ASSERT_EQ(lookup().at(0), "4242");
    fs::remove(system_root() / "dev/console");
    EXPECT_EQ(lookup().at(0), "No --server process found for user main IPC");
}

TEST_F(IpcClientProcesses, AHungServerTimesOutAtTheGivenTime)
{
    const auto path = system_root() / "tmp/hung";
    Child hung({"/usr/bin/socat", "UNIX-LISTEN:" + path.string() + ",fork", "SYSTEM:sleep 5"});
    ASSERT_TRUE(wait_until([&] { return listening_at(path); }));
    // The lambda captures by reference, and its coroutine reads the captures through the closure.
    // That works because block_on finishes before the temporary closure is destroyed at the end of
    // this statement.
    const auto received = qel_common::runtime::block_on([&]() -> boost::asio::awaitable<IpcReceived> {
        auto connection = co_await ipc_connect_timeout(path.string(), 1000);
        if (!connection) {
            co_return connection.error();
        }
        // The peer accepts and then stays silent for 5 s, far beyond these 100 ms, so the deadline
        // comes before the end of the connection.
        co_return co_await ipc_client_receive_timed(**connection, 100);
    }());
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().text, "deadline has elapsed");
}

class IpcPythonClient : public IpcProcesses
{
protected:
    // PYTHONHOME points the interpreter copied into the test's root at the standard library under
    // /usr, which it would otherwise look for near its own location. A failed client yields a JSON
    // null, which the caller must check before reading members.
    nlohmann::json sync(const fs::path& python, const fs::path& socket, std::string_view order, std::string_view value)
    {
        const auto script = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
        const auto out = run_command({"/usr/bin/env", "PYTHONHOME=/usr", python.string(), script.string(), "sync",
                                      socket.string(), std::string(order), "api-server", std::string(value)});
        if (out.exit_code != 0) {
            return nullptr;
        }
        return nlohmann::json::parse(out.out);
    }
};

TEST_F(IpcPythonClient, StoresAndQueriesThePairInBothMemberOrders)
{
    serve("_service");
    serve("");
    const auto stored = nlohmann::json{{"t", "SyncConfig"}, {"c", nullptr}};
    struct Case
    {
        const char* name;
        fs::path python;
        std::string postfix;
    };
    // The per-user channel takes a client from any path, so plain python3 will do. "_service"
    // needs the copy that lies beside the server.
    const Case cases[] = {
        {"per-user channel, plain python3", qel_common::testing::kDebianPython, ""},
        {"service channel, the interpreter installed as the application", interpreter_, "_service"},
    };
    for (const auto& c : cases) {
        for (const std::string order : {"as-read", "reversed"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + order);
            // Holds the order's name, so each run stores something other than the run before it
            // and a value left over from that run cannot pass.
            const auto value = "https://" + order + ".example.net";
            const auto reply = sync(c.python, socket_path(c.postfix), order, value);
            if (reply.is_null()) {
                ADD_FAILURE() << "the client failed";
                // Indexing a const JSON null by key throws, so this combination ends here while
                // the remaining ones still run.
                continue;
            }
            EXPECT_EQ(reply["store_reply"], stored) << reply.dump();
            EXPECT_EQ(reply["value"], value);
        }
    }
}

} // namespace
} // namespace libtarnwick::ipc
