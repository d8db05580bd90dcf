/*
 * Exercises the admission decision with faked credentials, process paths and clock, but with real
 * files, since the code under test resolves links and compares inodes on disk. The fixture hands
 * its fakes to the process-wide setters and keeps its own pointers, so a test changes the next
 * decision by editing a fake and calling admit() again. The console owner is the exception: it is
 * set through the owner of a file under the test's system root. Expected log texts are compared
 * whole, so a change of wording in the warnings breaks these tests.
 */
#include "peer_auth.h"

#include "fake_clock.h"
#include "isolated_test.h"
#include "log_throttle.h"
#include "peer_credentials.h"
#include "process_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <unistd.h>

namespace libtarnwick::ipc::auth {
namespace {

namespace stdfs = std::filesystem;
using qel_common::Result;

struct FakeCredentials final : platform::darwin::PeerCredentials
{
    // Left empty, either field plays a socket whose credential can't be read.
    std::optional<std::uint32_t> uid;
    std::optional<std::int32_t> pid;
    std::optional<std::uint32_t> socket_peer_uid(int) override { return uid; }
    std::optional<std::int32_t> socket_peer_pid(int) override { return pid; }
};

struct FakeProcessInfo final : platform::darwin::ProcessInfo
{
    std::map<std::int32_t, std::string> paths;
    std::string own;
    Result<std::string> process_path(std::int32_t pid) override
    {
        // A pid without an entry behaves like a process that has already gone.
        auto it = paths.find(pid);
        if (it == paths.end()) {
            return qel_common::make_error(qel_common::ErrorKind::NotFound, "No such process");
        }
        return it->second;
    }
    Result<std::string> current_executable_path() override { return own; }
};

class IpcAuth : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        qel_common::set_clock(clock);
        platform::darwin::set_peer_credentials(credentials);
        platform::darwin::set_process_info(processes);
        // Creates the folder but no console file, so there is no active uid until a test calls
        // console_owned_by().
        stdfs::create_directories(system_root() / "dev");
        stdfs::create_directories(bin());
        touch(bin() / "service");
        processes->own = (bin() / "service").string();
    }

    stdfs::path bin() const { return scratch() / "MacOS"; }
    // Each call on a new path makes a separate file with its own inode, so two touched files never
    // count as the same executable.
    static void touch(const stdfs::path& path) { std::ofstream(path).put('x'); }

    void console_owned_by(uid_t uid)
    {
        const auto console = system_root() / "dev/console";
        touch(console);
        // Giving a file to another uid needs root. A failed ASSERT here leaves only this helper,
        // not the calling test, which would then go on with the wrong owner.
        ASSERT_EQ(::chown(console.c_str(), uid, uid), 0) << "needs root";
    }

    // Sets what the next admit() sees. Paths of earlier pids stay in the map.
    void peer(std::uint32_t uid, std::int32_t pid, const stdfs::path& exe)
    {
        credentials->uid = uid;
        credentials->pid = pid;
        processes->paths[pid] = exe.string();
    }

    // The fakes ignore the descriptor, so -1 will do. "Varno" is the app name that sibling
    // executables are matched against.
    Admission admit(std::string_view postfix = "_service") { return authenticate_ipc_peer(-1, postfix, "Varno"); }

    std::shared_ptr<qel_common::testing::FakeClock> clock = std::make_shared<qel_common::testing::FakeClock>();
    std::shared_ptr<FakeCredentials> credentials = std::make_shared<FakeCredentials>();
    std::shared_ptr<FakeProcessInfo> processes = std::make_shared<FakeProcessInfo>();
};

TEST_F(IpcAuth, UidRuleRejectionsAreThrottled)
{
    // Fails instead of skipping, so a run without root can't pass for one that covered the uid
    // rule.
    if (::geteuid() != 0) {
        FAIL() << "this test needs root: it changes the console file's owner";
    }
    console_owned_by(4242);
    peer(4242, 10, bin() / "service");
    EXPECT_EQ(admit(), Admission::Admitted);
    peer(0, 11, bin() / "service");
    EXPECT_EQ(admit(), Admission::Admitted);

    const std::string rejected = "Rejected unauthorized connection on protected service-scoped IPC channel: "
                                 "postfix=_service, peer_uid=Some(4343), active_uid=Some(4242)";
    peer(4343, 12, bin() / "service");
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(logs.texts(), std::vector<std::string>{rejected});
    // The first rejection was printed at 0 s. Those at 1 s and 4.999 s are only counted, and the
    // one at exactly 5 s is printed with "(x3)": the two silent ones plus itself.
    clock->advance(std::chrono::seconds{1});
    EXPECT_EQ(admit(), Admission::Rejected);
    clock->advance(std::chrono::milliseconds{3999});
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(logs.texts().size(), 1u);
    clock->advance(std::chrono::milliseconds{1});
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(logs.texts(), (std::vector<std::string>{rejected, rejected + " (x3)"}));
    EXPECT_EQ(logs.records().back().target, "libtarnwick::ipc::ipc_auth");
}

TEST_F(IpcAuth, WithoutAConsoleOnlyRootPasses)
{
    peer(0, 10, bin() / "service");
    EXPECT_EQ(admit(), Admission::Admitted);
    peer(4242, 10, bin() / "service");
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(logs.texts(),
              std::vector<std::string>{"Rejected unauthorized connection on protected service-scoped IPC "
                                       "channel: postfix=_service, peer_uid=Some(4242), active_uid=None"});
    // An unreadable uid must be refused, not taken for root.
    credentials->uid.reset();
    EXPECT_EQ(admit(), Admission::Rejected);
}

TEST_F(IpcAuth, ExecutableRule)
{
    touch(bin() / "VARNO");
    touch(bin() / "helper");
    // The hard link keeps a different path even after resolving, so only the device and inode
    // comparison can admit it. The symlink below resolves to the service path itself and matches
    // by path.
    ASSERT_EQ(::link((bin() / "service").c_str(), (scratch() / "hardlink").c_str()), 0);
    stdfs::create_symlink(bin() / "service", scratch() / "symlink");
    stdfs::create_directories(scratch() / "other");
    // Has the right name in the wrong folder, to show that the name alone doesn't admit.
    touch(scratch() / "other" / "service");

    struct Case
    {
        const char* name;
        stdfs::path exe;
        std::string postfix;
        Admission want;
    };
    // The two channel names separate the rules: the same file passes on both, while the sibling
    // "VARNO" passes on "_service" and is refused on "_uinput_ab".
    const Case cases[] = {
        {"same file", bin() / "service", "_service", Admission::Admitted},
        {"hard link", scratch() / "hardlink", "_service", Admission::Admitted},
        {"symlink", scratch() / "symlink", "_uinput_ab", Admission::Admitted},
        {"sibling named like the app, any case", bin() / "VARNO", "_service", Admission::Admitted},
        {"sibling on a uinput channel", bin() / "VARNO", "_uinput_ab", Admission::Rejected},
        {"sibling with another name", bin() / "helper", "_service", Admission::Rejected},
        {"service in another folder", scratch() / "other" / "service", "_service", Admission::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake clock stands still in this loop, so without a reset the first rejection would
        // silence the later ones and the log count below would be 0.
        reset_rejection_throttles();
        logs.clear();
        // Uid 0 passes the uid rule without a console file, which leaves the executable rule to
        // decide.
        peer(0, 77, c.exe);
        EXPECT_EQ(admit(c.postfix), c.want);
        EXPECT_EQ(logs.texts().size(), c.want == Admission::Admitted ? 0u : 1u);
    }

    reset_rejection_throttles();
    logs.clear();
    peer(0, 77, bin() / "VARNO");
    EXPECT_EQ(admit("_uinput_ab"), Admission::Rejected);
    // The message prints resolved paths, and the scratch folder may itself lie behind a link, so
    // the expected paths are resolved too.
    const auto exe = stdfs::canonical(bin() / "VARNO").string();
    const auto own = stdfs::canonical(bin() / "service").string();
    EXPECT_EQ(logs.texts(), std::vector<std::string>{
                                "Rejected unauthorized connection on protected service-scoped IPC channel due to "
                                "executable mismatch: postfix=_uinput_ab, peer_pid=Some(77), err=Peer executable "
                                "path mismatch on ipc channel '_uinput_ab': peer_pid=77, peer_exe='" +
                                exe + "', current_exe='" + own + "'"});
}

TEST_F(IpcAuth, UnknownPeerProcessAndThrottledExecutableRejections)
{
    credentials->uid = 0;
    credentials->pid.reset();
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(logs.texts(), std::vector<std::string>{"Rejected unauthorized connection on protected service-scoped IPC "
                                                     "channel due to executable mismatch: postfix=_service, "
                                                     "peer_pid=None, err=Failed to resolve peer pid on ipc channel "
                                                     "'_service'"});
    // Ten seconds is beyond the five-second quiet period, so the next rejection is printed again,
    // and without a suffix because nothing was held back meanwhile.
    clock->advance(std::chrono::seconds{10});
    logs.clear();
    // Pid 99 has no path in the fake. The two rejections that follow share one instant, so only
    // the first is logged.
    credentials->pid = 99;
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(admit(), Admission::Rejected);
    EXPECT_EQ(logs.texts(), std::vector<std::string>{"Rejected unauthorized connection on protected service-scoped IPC "
                                                     "channel due to executable mismatch: postfix=_service, "
                                                     "peer_pid=Some(99), err=Failed to query peer process path from "
                                                     "pid 99"});
}

} // namespace
} // namespace libtarnwick::ipc::auth
