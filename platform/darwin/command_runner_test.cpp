/*
 * Runs small shell scripts through the real spawning runner and checks what comes back. One test
 * covers argument passing and the environment, a table covers the output and time limits, and the
 * last covers programs that cannot start. The scripts are written to the test's scratch directory,
 * so real processes, pipes and signals take part.
 */
#include "command_runner.h"
#include "fake_system.h"
#include "isolated_test.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform::darwin {
namespace {

using namespace std::chrono_literals;

class CommandRunnerTest : public qel_common::testing::IsolatedTest
{
protected:
    std::filesystem::path script(const std::string& name, const std::string& body)
    {
        return qel_common::testing::write_shell_script(scratch(), name, body);
    }
};

TEST_F(CommandRunnerTest, ArgumentsReachTheChildAsGivenWithAMinimalEnvironment)
{
    const auto recorder = script("recorder", "for a in \"$@\"; do echo \"[$a]\"; done; /usr/bin/env");
    SpawnCommandRunner runner;
    const auto out = runner.run(recorder, {"-n", "a b; echo injected", "$HOME"}, RunLimits{});
    ASSERT_TRUE(out) << out.error().text;
    // rfind from position 0 is a prefix test. The argument with spaces and a semicolon must come
    // back as one bracketed line, and `$HOME` unexpanded, which shows that no shell parsed the
    // arguments on the way.
    EXPECT_EQ(out->rfind("[-n]\n[a b; echo injected]\n[$HOME]\n", 0), 0u) << *out;
    EXPECT_NE(out->find("PATH=/usr/bin:/bin:/usr/sbin:/sbin\n"), std::string::npos) << *out;
    // The echoed `[$HOME]` has no equals sign, so only an inherited variable could match here.
    EXPECT_EQ(out->find("HOME="), std::string::npos) << *out;
}

// A row with `ok` set is checked by its output size alone, a failing row by its error kind alone.
// For example, "echo partial" gives 7 letters and a newline, hence 8 bytes. In the grandchild row
// the shell exits at once, but the background sleep still holds the pipe, so the run lasts until
// the 200 ms limit and then kills the group.
TEST_F(CommandRunnerTest, LimitsAndFailures)
{
    struct Case
    {
        const char* name;
        std::string body;
        RunLimits limits;
        bool ok;
        std::size_t output_bytes;
        qel_common::ErrorKind kind;
    };
    const Case cases[] = {
        {"output exactly at the cap", "/usr/bin/head -c 4096 /dev/zero", {4096, 5s}, true, 4096, {}},
        {"one byte over the cap",
         "/usr/bin/head -c 4097 /dev/zero",
         {4096, 5s},
         false,
         0,
         qel_common::ErrorKind::InvalidData},
        {"a flood is cut off", "exec /usr/bin/yes", {65536, 5s}, false, 0, qel_common::ErrorKind::InvalidData},
        {"a hanging child is killed", "exec /bin/sleep 30", {65536, 200ms}, false, 0, qel_common::ErrorKind::TimedOut},
        {"a grandchild holding the output is killed with it",
         "/bin/sleep 30 & echo started",
         {65536, 200ms},
         false,
         0,
         qel_common::ErrorKind::TimedOut},
        {"stdin is empty, not the caller's", "exec /bin/cat", {65536, 5s}, true, 0, {}},
        {"exit status is not examined", "echo partial; exit 3", {65536, 5s}, true, 8, {}},
    };
    SpawnCommandRunner runner;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        // The running index gives each case a script file of its own.
        const auto out = runner.run(script("case" + std::to_string(index++), c.body), {}, c.limits);
        ASSERT_EQ(out.has_value(), c.ok) << (out ? *out : out.error().text);
        if (c.ok) {
            EXPECT_EQ(out->size(), c.output_bytes);
        } else {
            EXPECT_EQ(out.error().kind, c.kind) << out.error().text;
        }
        // Killed children end the run at once, not when the child would have finished.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
}

TEST_F(CommandRunnerTest, ProgramsThatCannotStart)
{
    SpawnCommandRunner runner;
    const auto missing = runner.run(scratch() / "absent", {}, RunLimits{});
    ASSERT_FALSE(missing);
    // A bare name is refused before anything is spawned, although `sh` could be found through
    // PATH.
    const auto relative = runner.run("sh", {"-c", "echo hi"}, RunLimits{});
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.error().kind, qel_common::ErrorKind::InvalidInput);
}

} // namespace
} // namespace platform::darwin
