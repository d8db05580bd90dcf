// The launchctl stand-in's jobs as processes: started under the domain's uid, printed with their
// pid and state, killed by bootout; the login window's session; injected faults; asuser.

#include "isolated_test.h"
#include "peers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the built launchctl as a child process against a system root of the test's own and judges
// it by exit code, printed text, /proc and the call log. SetUp places the program and its
// launchctl.root there, so job table, faults and log stay below that root. A case typically writes
// a job file, hands it to launchctl and reads the pid back from print. State passes from call to
// call only through files below the root, so the order of calls within a case matters.
class LaunchctlJobs : public qel_common::testing::IsolatedTest
{
protected:
    // Root is needed because jobs start under uid 501 and launchctl accepts only job files owned
    // by uid 0. The skip returns before launchctl_ is set, and TearDown takes the empty path to
    // mean there is nothing to boot out.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
        launchctl_ = system_root() / "bin/launchctl";
        fs::create_directories(system_root() / "bin");
        fs::create_directories(system_root() / "Library/LaunchAgents");
        fs::create_directories(system_root() / "var/run");
        // This must be a copy and not a symlink: the program looks for launchctl.root beside
        // /proc/self/exe, which resolves links and would lead back to the build folder.
        fs::copy_file(qel_common::testing::binary_dir() / "platform/launchd/launchctl", launchctl_);
        std::ofstream(system_root() / "bin/launchctl.root") << system_root().string() << "\n";
    }

    void TearDown() override
    {
        // Whatever a case left running goes with its job.
        if (!launchctl_.empty()) {
            // A target that is not loaded makes bootout exit 3, so the result is dropped. This
            // comes before the base TearDown because bootout still needs the program and the job
            // table below the root.
            for (const auto* target : {"gui/501/com.varn.job", "login/100000/com.varn.job", "system/com.varn.job"}) {
                (void)launchctl({"bootout", target});
            }
        }
        IsolatedTest::TearDown();
    }

    qel_common::testing::CommandOutput launchctl(std::vector<std::string> args)
    {
        args.insert(args.begin(), launchctl_.string());
        return qel_common::testing::run_command(args);
    }

    // A job file that runs `sleep infinity`, or nothing at all.
    fs::path job_file(bool with_program = true)
    {
        // launchctl takes the label from the file name's stem, so the name has to match the label
        // the cases print and boot out. The mode is set explicitly further down because a file
        // writable by group or others is refused with exit 5.
        const auto path = system_root() / "Library/LaunchAgents/com.varn.job.plist";
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n"
                               "    <key>Label</key>\n    <string>com.varn.job</string>\n"
                            << (with_program ? "    <key>ProgramArguments</key>\n    <array>\n"
                                               "        <string>/usr/bin/sleep</string>\n"
                                               "        <string>infinity</string>\n    </array>\n"
                                             : "")
                            << "</dict>\n</plist>\n";
        ::chmod(path.c_str(), 0644);
        return path;
    }

    // Returns 0 when no pid line is printed, which no job can have as its pid. For "\n\tpid =
    // 4321\n" it returns 4321.
    static int printed_pid(const std::string& printed)
    {
        std::smatch match;
        static const std::regex pid_line(R"(\n\s*pid = (\d+)\n)");
        return std::regex_search(printed, match, pid_line) ? std::stoi(match[1]) : 0;
    }

    // The owner of /proc/PID is the process's effective uid; a process that is gone gives
    // uid_t(-1), which matches neither 501 nor 0.
    static uid_t process_uid(int pid)
    {
        struct stat info
        {};
        return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
    }

    fs::path launchctl_;
};

TEST_F(LaunchctlJobs, ABootstrappedJobRunsUnderTheDomainsUidUntilBootout)
{
    ASSERT_EQ(launchctl({"bootstrap", "gui/501", job_file().string()}).exit_code, 0);
    const auto printed = launchctl({"print", "gui/501/com.varn.job"});
    ASSERT_EQ(printed.exit_code, 0);
    EXPECT_NE(printed.out.find("\n\tstate = running\n"), std::string::npos) << printed.out;
    const int pid = printed_pid(printed.out);
    ASSERT_GT(pid, 0) << printed.out;
    EXPECT_EQ(process_uid(pid), 501u);
    // The job leads a process group of its own.
    EXPECT_EQ(::getpgid(pid), pid);

    ASSERT_EQ(launchctl({"bootout", "gui/501/com.varn.job"}).exit_code, 0);
    // Even a killed process keeps its /proc entry until it is reaped, so this also requires that
    // no zombie is left when bootout returns.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
    EXPECT_EQ(launchctl({"print", "gui/501/com.varn.job"}).exit_code, 113);
}

TEST_F(LaunchctlJobs, AJobWithoutAProcessPrintsNotRunning)
{
    // Without -S the domain follows the caller's uid, and for root that is "system", hence the
    // target printed next.
    ASSERT_EQ(launchctl({"load", "-w", job_file(false).string()}).exit_code, 0);
    const auto printed = launchctl({"print", "system/com.varn.job"});
    EXPECT_EQ(printed.exit_code, 0);
    EXPECT_NE(printed.out.find("state = not running"), std::string::npos);
    EXPECT_EQ(printed_pid(printed.out), 0);
    EXPECT_EQ(launchctl({"unload", "-w", job_file(false).string()}).exit_code, 0);
}

TEST_F(LaunchctlJobs, TheLoginWindowSessionHasItsAsidAndRunsAsRoot)
{
    const auto user0 = launchctl({"print", "user/0"});
    EXPECT_EQ(user0.exit_code, 0);
    EXPECT_NE(user0.out.find("\n\tasid = 100000\n"), std::string::npos) << user0.out;

    ASSERT_EQ(launchctl({"load", "-w", "-S", "LoginWindow", job_file().string()}).exit_code, 0);
    const int pid = printed_pid(launchctl({"print", "login/100000/com.varn.job"}).out);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(process_uid(pid), 0u);
    // The same label in another domain is another job, so loading it for the login window must not
    // make it show up under system.
    EXPECT_EQ(launchctl({"print", "system/com.varn.job"}).exit_code, 113);
    EXPECT_EQ(launchctl({"unload", "-w", "-S", "LoginWindow", job_file().string()}).exit_code, 0);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));

    // Written only after the unload: the domain name is built from this file on each call, so "-S
    // LoginWindow" would now mean login/4242 and miss a job loaded under login/100000.
    std::ofstream(system_root() / "var/run/loginwindow-asid") << "4242\n";
    EXPECT_NE(launchctl({"print", "user/0"}).out.find("asid = 4242"), std::string::npos);
}

TEST_F(LaunchctlJobs, FaultsFailOrSucceedWithoutEffectAsOftenAsAsked)
{
    std::ofstream(system_root() / "var/run/launchctl-faults") << "bootstrap fail 1 com.varn.job\n"
                                                                 "bootout ignore 1 gui/501/\n"
                                                                 "print fail * other\n";
    const auto file = job_file().string();
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    // The cases share one job table and one faults file, so they work only in this order. The
    // first bootstrap uses up its single fault and exits 5, the second really loads; the first
    // bootout is swallowed, the second really unloads.
    const Case cases[] = {
        {"injected bootstrap failure", {"bootstrap", "gui/501", file}, 5},
        {"not loaded by it", {"print", "gui/501/com.varn.job"}, 113},
        {"fault used up", {"bootstrap", "gui/501", file}, 0},
        {"bootout without effect", {"bootout", "gui/501/com.varn.job"}, 0},
        {"still loaded", {"print", "gui/501/com.varn.job"}, 0},
        {"real bootout", {"bootout", "gui/501/com.varn.job"}, 0},
        {"gone", {"print", "gui/501/com.varn.job"}, 113},
        {"lasting fault", {"print", "system/other"}, 113},
        {"lasting fault again", {"print", "system/other"}, 113},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchctl(c.args).exit_code, c.status);
    }
}

TEST_F(LaunchctlJobs, AsuserIsRecordedOnly)
{
    EXPECT_EQ(launchctl({"asuser", "501", "open", "-a", "/Applications/Varno.app"}).exit_code, 0);
    EXPECT_EQ(launchctl({"asuser", "x501", "open"}).exit_code, 64);
    std::ifstream in(system_root() / "var/log/launchctl.jsonl");
    std::string first;
    std::getline(in, first);
    // The log is appended to, so its first line belongs to the first call. The extra parentheses
    // keep the commas of the brace list from splitting the macro's arguments.
    EXPECT_EQ(nlohmann::json::parse(first)["argv"],
              (nlohmann::json{launchctl_.string(), "asuser", "501", "open", "-a", "/Applications/Varno.app"}));
}

} // namespace
