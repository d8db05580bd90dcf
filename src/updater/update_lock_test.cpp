/*
 * Checks how the update lock behaves inside a cycle and on its own. The cycle tests put something
 * unsuitable at the lock path, or let another process hold the lock, then run one cycle and look
 * for the expected error line and the wait it returns. The direct test acquires the lock twice to
 * check mode, exclusion and release. Root is needed, because the lock accepts only files that root
 * owns.
 */
#include "recording_sleeper.h"
#include "update_lock.h"
#include "updater_scheduler.h"
#include "updater_test_base.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace libtarnwick::updater {
namespace {

using namespace std::chrono_literals;

// util-linux flock holding the lock from another process until this goes.
class OutsideHolder
{
public:
    // Returns only once the other process holds the lock: flock starts the shell after locking,
    // the shell prints "locked", and the read below waits for that line. The caller can therefore
    // run a cycle straight away without a race.
    explicit OutsideHolder(const std::filesystem::path& path)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string script = "echo locked; exec /bin/sleep 600";
        std::vector<std::string> args = {"/usr/bin/flock", "-x", path.string(), "/bin/sh", "-c", script};
        // argv holds pointers into these strings, so the vector must stay unchanged until
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // A group of its own: flock runs the shell as its child, and both go at the end.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // return 0 instead of blocking for good.
        close(fds[1]);
        char buffer[16] = {};
        EXPECT_GT(read(fds[0], buffer, sizeof buffer - 1), 0);
        EXPECT_STREQ(buffer, "locked\n");
        close(fds[0]);
    }
    ~OutsideHolder()
    {
        // The negative number addresses the whole process group. Killing flock alone would not
        // free the lock, since the command it started inherits the locked descriptor.
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
};

class UpdateLockTest : public testing::UpdaterTest
{
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        if (!is_root()) {
            GTEST_SKIP() << "needs root";
        }
        // This check succeeds at once, so a failure line counted in a test does not come from it.
        steps_.check_version = [] { return qel_common::Result<void>{}; };
    }

    // One cycle's wait and its failure line.
    std::pair<std::chrono::seconds, std::size_t> cycle_failing_with(const std::string& text)
    {
        // Clears earlier lines so that the count belongs to this one cycle.
        logs.clear();
        testing::RecordingSleeper sleeper(1);
        const auto wait = run_update_cycle(steps_, sleeper);
        return {wait, logs.count(qel_common::log::Level::Error, "[root-update] Update check failed: " + text)};
    }

    UpdateSteps steps_;
};

TEST_F(UpdateLockTest, RefusedLocksFailTheCycleWithTheirText)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::filesystem::path&)> arrange;
        std::string text;
    };
    // The link and the directory are refused by open itself, with the system's texts for ELOOP and
    // EISDIR. The foreign-owned file and the pipe do open, and it is the check of owner and kind
    // that turns them away.
    const Case cases[] = {
        {"a foreign owner",
         [](const std::filesystem::path& lock) {
             // The temporary stream closes the file at the end of the statement; only then is the
             // owner changed away from root.
             std::ofstream(lock).put('\n');
             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
         },
         "[root-update] update lock is not a root-owned regular file"},
        {"a symbolic link",
         [this](const std::filesystem::path& lock) {
             std::ofstream(scratch() / "elsewhere").put('\n');
             std::filesystem::create_symlink(scratch() / "elsewhere", lock);
         },
         "Too many levels of symbolic links"},
        {"a directory", [](const std::filesystem::path& lock) { std::filesystem::create_directory(lock); },
         "Is a directory"},
        {"a named pipe", [](const std::filesystem::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "[root-update] update lock is not a root-owned regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left, a directory included; for a symbolic link it
        // removes the link and not the target.
        std::filesystem::remove_all(layout_.update_lock);
        c.arrange(layout_.update_lock);
        // A pipe would block a reading open: O_RDWR does not, and it must not hang here.
        const auto [wait, lines] = cycle_failing_with(c.text);
        EXPECT_EQ(wait, 1800s);
        EXPECT_EQ(lines, 1u) << ::testing::PrintToString(logs.texts());
    }
    // The link's target was never touched.
    EXPECT_EQ(std::filesystem::file_size(scratch() / "elsewhere"), 1u);
}

TEST_F(UpdateLockTest, ALockHeldElsewhereFailsTheCycle)
{
    // Fails instead of skipping, so a machine without the program does not pass unnoticed; FAIL
    // also returns before the holder tries to start it.
    if (!std::filesystem::exists("/usr/bin/flock")) {
        FAIL() << "/usr/bin/flock is missing: install util-linux (scripts/install-deps)";
    }
    std::ofstream(layout_.update_lock).put('\n');
    OutsideHolder holder(layout_.update_lock);
    const auto [wait, lines] = cycle_failing_with("[root-update] another update is already running");
    EXPECT_EQ(wait, 1800s);
    EXPECT_EQ(lines, 1u) << ::testing::PrintToString(logs.texts());
}

TEST_F(UpdateLockTest, TheLockIsMode0600AfterUseAndFreeAfterTheCycle)
{
    std::ofstream(layout_.update_lock).put('\n');
    // Starts from a wider mode, to show that acquire also narrows a file that already exists.
    ASSERT_EQ(::chmod(layout_.update_lock.c_str(), 0666), 0);
    {
        auto lock = UpdateLock::acquire(layout_.update_lock);
        ASSERT_TRUE(lock) << lock.error().text;
        struct stat st
        {};
        ASSERT_EQ(::stat(layout_.update_lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // A second holder in this process is refused too (flock is per open file).
        auto second = UpdateLock::acquire(layout_.update_lock);
        // The refused attempt closes its own descriptor only, which leaves the first lock in
        // place.
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().text, "[root-update] another update is already running");
    }
    // Works because the first lock was released at the end of the block above. This one is a
    // temporary and is freed again at the end of the statement.
    EXPECT_TRUE(UpdateLock::acquire(layout_.update_lock));
    // Created fresh, it is 0600 as well.
    std::filesystem::remove(layout_.update_lock);
    // The open asks for 0666 less the umask, so it is the later fchmod that makes the mode exactly
    // 0600.
    ASSERT_TRUE(UpdateLock::acquire(layout_.update_lock));
    struct stat st
    {};
    ASSERT_EQ(::stat(layout_.update_lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
}

} // namespace
} // namespace libtarnwick::updater
