/*
 * Checks the system runner by starting real shell scripts and programs and comparing their output,
 * wait status, environment and descriptors with what the runner promises. Most tests write a small
 * script into the scratch directory, run it and look at the returned streams; the detached program
 * returns no output, so it leaves its findings in a file that the test polls for. The last tests
 * cover the status texts on fixed numbers and the reset of the path record. The scripts read
 * /proc, so they need a system that has it.
 */
#include "fake_system.h"
#include "isolated_test.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

using namespace std::chrono_literals;

class ToolRunnerTest : public qel_common::testing::IsolatedTest
{
protected:
    std::filesystem::path script(const std::string& name, const std::string& body)
    {
        return qel_common::testing::write_shell_script(scratch(), name, body);
    }

    // Waits (bounded) for a file the detached program writes.
    std::string await_file(const std::filesystem::path& path)
    {
        // Waits for `done` and not for `facts`, because the shell creates `facts` as soon as it
        // opens the redirection, before the text is in it. The bound is 2000 rounds of 5 ms, about
        // 10 seconds; after that a missing file reads as an empty string and the caller's checks
        // fail.
        for (int i = 0; i < 2000 && !std::filesystem::exists(path / "done"); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        std::ifstream in(path / "facts");
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(ToolRunnerTest, BothStreamsAndTheWaitStatusComeBack)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::string out;
        std::string err;
        std::string status_text;
    };
    // `$$` is the script's own shell, so `kill -9 $$` makes the wait status carry signal 9. `cat`
    // ends at once with no output only if its stdin is at end of file; with an open, silent stdin
    // it would sit there until the time limit.
    const Case cases[] = {
        {"success", "echo out; echo err >&2", "out\n", "err\n", "exit status: 0"},
        {"exit status 1", "echo partial; exit 1", "partial\n", "", "exit status: 1"},
        {"killed by a signal", "kill -9 $$", "", "", "signal: 9"},
        {"stdin is empty", "exec /bin/cat", "", "", "exit status: 0"},
    };
    SystemToolRunner runner;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives each case a script file of its own.
        const auto run = runner.run(script("case" + std::to_string(index++), c.body), {});
        ASSERT_TRUE(run) << run.error().text;
        EXPECT_EQ(run->out, c.out);
        EXPECT_EQ(run->err, c.err);
        EXPECT_EQ(exit_status_text(run->wait_status), c.status_text);
    }
}

TEST_F(ToolRunnerTest, ArgumentsArriveUnchangedWithOnlyPathInTheEnvironment)
{
    // The brackets show where each argument begins and ends, so one that had been split or
    // expanded by a shell would change the lines. /proc/$$/environ holds the environment as it was
    // at exec, so variables the shell sets later do not appear in it.
    const auto recorder =
        script("recorder", "for a in \"$@\"; do echo \"[$a]\"; done; tr '\\0' '\\n' < /proc/$$/environ");
    SystemToolRunner runner;
    const auto run = runner.run(recorder, {"-c", "Print :Key; rm -rf /", "$HOME"});
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->out, "[-c]\n[Print :Key; rm -rf /]\n[$HOME]\nPATH=/usr/bin:/bin:/usr/sbin:/sbin\n");
}

TEST_F(ToolRunnerTest, EachStreamIsCappedAndTheToolRunsToItsEnd)
{
    // Both amounts are above the cap of 1048576 bytes. If the runner stopped reading at the cap
    // while keeping the pipe open, `head` would block on a full pipe and `exit 4` would never be
    // reached.
    const auto flood = script("flood", "/usr/bin/head -c 3000000 /dev/zero; /usr/bin/head -c 2000000 /dev/zero >&2; "
                                       "exit 4");
    SystemToolRunner runner;
    const auto run = runner.run(flood, {});
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->out.size(), kToolOutputCapBytes);
    EXPECT_EQ(run->err.size(), kToolOutputCapBytes);
    EXPECT_EQ(exit_status_text(run->wait_status), "exit status: 4");
}

TEST_F(ToolRunnerTest, AToolPastItsLimitIsKilledAndReportedBySignal)
{
    // `exec` puts sleep in the shell's place, so the kill hits the sleeping process itself and no
    // child is left holding the output pipe.
    const auto hang = script("hang", "echo started; exec /bin/sleep 30");
    SystemToolRunner runner;
    const auto started = std::chrono::steady_clock::now();
    const auto run = runner.run(hang, {}, 1s);
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->out, "started\n");
    EXPECT_EQ(exit_status_text(run->wait_status), "signal: 9");
    // 20 seconds is well above the 1 second limit, for slow machines, yet below the 30 seconds of
    // the sleep, so passing means that the kill ended the run.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(ToolRunnerTest, AProgramThatCannotStartFailsWithTheSystemError)
{
    SystemToolRunner runner;
    const auto run = runner.run(scratch() / "missing", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text, "No such file or directory");
    // The detached start does not wait for the program, but a failed start must still reach the
    // caller as an error.
    const auto detached = runner.spawn_detached(scratch() / "missing", {});
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().text, "No such file or directory");
}

TEST_F(ToolRunnerTest, ADetachedProgramLeadsItsGroupWithNullStdioAndNoOtherDescriptor)
{
    // The script saves `$1` in `d` first, because `set --` then replaces the positional parameters
    // with the fields of /proc/$$/stat, where the fourth is the parent and the fifth the process
    // group.
    const auto facts = scratch() / "facts_dir";
    std::filesystem::create_directories(facts);
    // Run by `sh -c`, so no script file holds a descriptor; ls lists its own descriptors (the
    // directory it reads is 3).
    const std::string body =
        "d=\"$1\"; set -- $(cat /proc/$$/stat); ppid=$4; pgid=$5; "
        "in=$(readlink /proc/self/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2); "
        "env=$(tr '\\0' ' ' < /proc/$$/environ); fds=$(ls /proc/self/fd | tr '\\n' ' '); "
        "printf 'ppid=%s\\npgid=%s self=%s\\nstdin=%s\\nstdout=%s\\nstderr=%s\\nenv=%s\\nfds=%s\\n' "
        "\"$ppid\" \"$pgid\" \"$$\" \"$in\" \"$out\" \"$err\" \"$env\" \"$fds\" > \"$d/facts\"; touch \"$d/done\"";
    // A descriptor of ours without close-on-exec must not reach it.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    SystemToolRunner runner;
    // The extra descriptor is still open during the start; closed earlier, it could not show
    // whether descriptors are passed on. With `sh -c`, the argument after the body becomes `$0`,
    // so "sh" fills that place and the directory arrives as `$1`.
    const auto started = runner.spawn_detached("/bin/sh", {"-c", body, "sh", facts.string()});
    ::close(leaked);
    ASSERT_TRUE(started) << started.error().text;
    const auto text = await_file(facts);
    // A direct child would normally show this process as its parent; a grandchild does not.
    EXPECT_EQ(text.find("ppid=" + std::to_string(getpid()) + "\n"), std::string::npos) << text;
    // Cuts out the digits between "pgid=" (5 characters) and the next space: "pgid=812 self=812"
    // gives "812". A group number equal to the program's own pid means that it leads the group.
    const auto pgid = text.substr(text.find("pgid=") + 5, text.find(' ', text.find("pgid=")) - text.find("pgid=") - 5);
    EXPECT_NE(text.find("self=" + pgid + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stdin=/dev/null\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stdout=/dev/null\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stderr=/dev/null\n"), std::string::npos) << text;
    // The space before the newline is the NUL that ends the single environment entry, turned into
    // a space by `tr`.
    EXPECT_NE(text.find("env=PATH=/usr/bin:/bin:/usr/sbin:/sbin \n"), std::string::npos) << text;
    // An inherited descriptor would add a fifth number to this list.
    EXPECT_NE(text.find("fds=0 1 2 3 \n"), std::string::npos) << text;
}

TEST(ExitStatusText, PlainAndDebugForms)
{
    struct Case
    {
        int wait_status;
        const char* text;
        const char* debug;
    };
    // A normal exit keeps its code in the second byte of the status, so 256 is exit 1 and 124 << 8
    // is 31744; a death by signal has the signal number in the low bits.
    const Case cases[] = {
        {0, "exit status: 0", "ExitStatus(unix_wait_status(0))"},
        {256, "exit status: 1", "ExitStatus(unix_wait_status(256))"},
        {124 << 8, "exit status: 124", "ExitStatus(unix_wait_status(31744))"},
        {SIGKILL, "signal: 9", "ExitStatus(unix_wait_status(9))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exit_status_text(c.wait_status), c.text);
        EXPECT_EQ(exit_status_debug(c.wait_status), c.debug);
    }
    EXPECT_TRUE(exited_successfully(0));
    EXPECT_FALSE(exited_successfully(256));
    EXPECT_FALSE(exited_successfully(SIGKILL));
}

TEST_F(ToolRunnerTest, TheSlotsResetToTheMacPaths)
{
    ToolPaths paths;
    paths.who = "/stand-in/who";
    set_tool_paths(paths);
    EXPECT_EQ(tool_paths().who, "/stand-in/who");
    restart_process_state();
    // The changed field and the untouched one below both read as defaults, since the reset
    // replaces the whole record.
    EXPECT_EQ(tool_paths().who, "/usr/bin/who");
    EXPECT_EQ(tool_paths().plist_buddy, "/usr/libexec/PlistBuddy");
}

} // namespace
} // namespace libtarnwick::updater
