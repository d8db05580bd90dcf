/*
 * Runs the directory, pid file and socket guards against real files and reads modes, owners and
 * contents back with separate calls, so the code under test never vouches for itself. The fixture
 * tests share one directory path, which each test creates, replaces by a link or leaves missing as
 * its case needs. Where a link is planted, its target lies in scratch space, and a followed link
 * would show as a changed target or a pid that was read. Foreign ownership is set up with chown,
 * so those cases depend on running as root.
 */
#include "ipc_fs.h"

#include "isolated_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::ipc::fs {
namespace {

namespace stdfs = std::filesystem;

// Uses lstat, so a link is reported as itself and not as its target. The 07777 mask keeps the
// sticky and set-id bits, which a 0777 mask would hide.
mode_t mode_of(const stdfs::path& path)
{
    struct stat st
    {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

uid_t owner_of(const stdfs::path& path)
{
    struct stat st
    {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_uid;
}

// Replaces any old content. The temporary stream closes at the end of the statement, so the text
// is in the file before the next call looks at it.
void write_file(const stdfs::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const stdfs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IpcListenerFiles : public qel_common::testing::IsolatedTest
{
protected:
    // Only builds the path; each test has to create what it wants to find there.
    stdfs::path dir() const { return system_root() / "tmp" / "Varno-service"; }
};

TEST_F(IpcListenerFiles, MissingDirectoryIsCreatedWithTheChannelMode)
{
    auto created = ensure_ipc_parent_dir(dir(), "_service", true);
    ASSERT_TRUE(created) << created.error().text;
    // False although the directory was just made: creating it is no repair, so the caller has
    // nothing to scrub.
    EXPECT_FALSE(*created);
    EXPECT_EQ(mode_of(dir()), 0711u);

    const auto user_dir = system_root() / "tmp" / "Varno-0";
    ASSERT_TRUE(ensure_ipc_parent_dir(user_dir, "", false));
    EXPECT_EQ(mode_of(user_dir), 0700u);
}

TEST_F(IpcListenerFiles, RefusesWhatIsNotASafeDirectory)
{
    // The link leads to a real directory, so an open that followed it would succeed; only the
    // no-follow open makes this case fail.
    const auto elsewhere = scratch() / "elsewhere";
    stdfs::create_directory(elsewhere);
    stdfs::create_directory_symlink(elsewhere, dir());
    auto linked = ensure_ipc_parent_dir(dir(), "_service", true);
    ASSERT_FALSE(linked);
    // rfind with position 0 is a "starts with" test. The tail after "err=" is left unchecked.
    EXPECT_EQ(
        linked.error().text.rfind(
            "failed to open ipc parent dir (no-follow): postfix=_service, parent=" + dir().string() + ", err=", 0),
        0u)
        << linked.error().text;

    // Removes the link itself, not the directory behind it, and frees the name for a regular file.
    stdfs::remove(dir());
    write_file(dir(), "x");
    auto file = ensure_ipc_parent_dir(dir(), "_service", true);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(),
              (qel_common::Error{qel_common::ErrorKind::PermissionDenied,
                                 "ipc parent is not directory: postfix=_service, parent=" + dir().string()}));
}

TEST_F(IpcListenerFiles, ExtraModeBitsAreClearedAndCountAsRepaired)
{
    stdfs::create_directory(dir());
    // 01711 differs from 0711 by the sticky bit alone, so a comparison of just the rwx bits would
    // find nothing to repair.
    ASSERT_EQ(::chmod(dir().c_str(), 01711), 0);
    auto repaired = ensure_ipc_parent_dir(dir(), "_service", true);
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(*repaired);
    EXPECT_EQ(mode_of(dir()), 0711u);
    // Already right: nothing to repair.
    EXPECT_FALSE(*ensure_ipc_parent_dir(dir(), "_service", true));
}

TEST_F(IpcListenerFiles, RootTakesBackAForeignServiceDirectoryButNotAUserOne)
{
    // Without root this test fails instead of being skipped, and FAIL also returns before the
    // chown calls.
    if (::geteuid() != 0) {
        FAIL() << "this test needs root: it changes owners";
    }
    stdfs::create_directory(dir());
    ASSERT_EQ(::chown(dir().c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(dir().c_str(), 0777), 0);
    auto repaired = ensure_ipc_parent_dir(dir(), "_service", true);
    ASSERT_TRUE(repaired) << repaired.error().text;
    EXPECT_TRUE(*repaired);
    EXPECT_EQ(owner_of(dir()), 0u);
    EXPECT_EQ(mode_of(dir()), 0711u);

    // The same foreign owner on a per-user directory is an error even for root, and the directory
    // must keep its owner.
    const auto user_dir = system_root() / "tmp" / "Varno-0";
    stdfs::create_directory(user_dir);
    ASSERT_EQ(::chown(user_dir.c_str(), 4242, 4242), 0);
    auto refused = ensure_ipc_parent_dir(user_dir, "", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              (qel_common::Error{qel_common::ErrorKind::PermissionDenied,
                                 "unsafe ipc parent owner, postfix=, expected uid 0, got 4242: " + user_dir.string()}));
    EXPECT_EQ(owner_of(user_dir), 4242u);
}

TEST(IpcListenerPidFile, ParsesOnlyAPlainPid)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<std::uint64_t> want;
    };
    // The two space characters in the third case are U+3000 and U+00A0, so trimming goes beyond
    // ASCII. 18446744073709551616 is 2^64, one more than the result type holds. After 63 spaces
    // the "1" is byte 64 and the "2" byte 65, so the pid read is 1. "\xff" and "12" are separate
    // literals because a hex escape would otherwise take in the digits.
    const Case cases[] = {
        {"plus and newline", "+123\n", 123},
        {"digits", "4242", 4242},
        {"unicode space around", "\xE3\x80\x80 77\xC2\xA0", 77},
        {"letters", "abc", std::nullopt},
        {"zero", "0", std::nullopt},
        {"empty", "", std::nullopt},
        {"minus", "-5", std::nullopt},
        {"two signs", "++5", std::nullopt},
        {"inner space", "1 2", std::nullopt},
        {"beyond 64 bits", "18446744073709551616", std::nullopt},
        {"digits past byte 64 are not read", std::string(63, ' ') + "12", 1},
        {"invalid utf-8",
         "\xff"
         "12",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_ipc_pid(c.text), c.want);
    }
}

TEST_F(IpcListenerFiles, PidFileIsWrittenOnlyAsTheOwnersRegularFile)
{
    stdfs::create_directory(dir());
    const auto pid_file = dir() / "ipc_service.pid";
    // Longer than the new pid on purpose: without truncation, writing 123 would leave "12399999
    // old text". The 0644 below shows that the mode of an existing file is tightened too.
    write_file(pid_file, "99999999 old text");
    ASSERT_EQ(::chmod(pid_file.c_str(), 0644), 0);
    ASSERT_TRUE(write_ipc_pid_file(pid_file, 123));
    EXPECT_EQ(read_file(pid_file), "123");
    EXPECT_EQ(mode_of(pid_file), 0600u);
    EXPECT_EQ(read_ipc_pid_file(pid_file), 123u);

    const auto target = scratch() / "target";
    write_file(target, "keep");
    stdfs::remove(pid_file);
    stdfs::create_symlink(target, pid_file);
    auto linked = write_ipc_pid_file(pid_file, 5);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().text.rfind("failed to open pid file with no-follow '" + pid_file.string() + "': ", 0), 0u);
    EXPECT_EQ(read_file(target), "keep");
    // A linked pid file is not read either.
    write_file(target, "77");
    // "77" would parse as a pid, so an empty answer can only come from refusing the link.
    EXPECT_EQ(read_ipc_pid_file(pid_file), std::nullopt);

    // Root can open the foreign file whatever its mode, so it is the owner check that must refuse.
    // The "1" still in place afterwards shows that nothing was truncated before that check.
    if (::geteuid() == 0) {
        stdfs::remove(pid_file);
        write_file(pid_file, "1");
        ASSERT_EQ(::chown(pid_file.c_str(), 4242, 4242), 0);
        auto foreign = write_ipc_pid_file(pid_file, 5);
        ASSERT_FALSE(foreign);
        EXPECT_EQ(foreign.error().text,
                  "pid file owner mismatch: expected uid 0, got 4242 for '" + pid_file.string() + "'");
        EXPECT_EQ(read_file(pid_file), "1");
    }
}

TEST_F(IpcListenerFiles, EntriesAreRemovedWithoutFollowingLinks)
{
    stdfs::create_directory(dir());
    const int fd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto target = scratch() / "target";
    write_file(target, "keep");
    stdfs::create_symlink(target, dir() / "ipc_service");
    EXPECT_TRUE(remove_ipc_dir_entry(fd, dir(), "ipc_service"));
    // symlink_status looks at the link itself. Plain exists() would follow it and also answer
    // false for a link left dangling.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir() / "ipc_service")));
    EXPECT_EQ(read_file(target), "keep");

    EXPECT_TRUE(remove_ipc_dir_entry(fd, dir(), "missing"));
    auto slash = remove_ipc_dir_entry(fd, dir(), "a/b");
    ASSERT_FALSE(slash);
    EXPECT_EQ(slash.error().text,
              "invalid ipc parent entry name (contains '/'): parent=" + dir().string() + ", entry=a/b");

    // The name now belongs to a directory with a child: removal is not recursive, so it fails
    // until "inside" is gone.
    stdfs::create_directories(dir() / "ipc_service" / "inside");
    auto full = remove_ipc_dir_entry(fd, dir(), "ipc_service");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().text.rfind("failed to remove preexisting ipc parent dir entry by fd: parent=", 0), 0u);
    stdfs::remove(dir() / "ipc_service" / "inside");
    EXPECT_TRUE(remove_ipc_dir_entry(fd, dir(), "ipc_service"));
    ::close(fd);
}

TEST_F(IpcListenerFiles, StaleSocketAndScrub)
{
    stdfs::create_directory(dir());
    // Regular files stand in for the socket, since removal goes by name. The "other" file shows
    // that scrubbing leaves unrelated entries alone.
    write_file(dir() / "ipc_service", "");
    write_file(dir() / "ipc_service.pid", "1");
    write_file(dir() / "other", "");
    remove_stale_ipc_socket(dir() / "ipc_service", "_service");
    EXPECT_FALSE(stdfs::exists(dir() / "ipc_service"));
    EXPECT_TRUE(stdfs::exists(dir() / "ipc_service.pid"));

    // Put back so that the scrub has both the socket name and the pid file to remove.
    write_file(dir() / "ipc_service", "");
    ASSERT_TRUE(scrub_ipc_dir(dir(), "_service"));
    EXPECT_FALSE(stdfs::exists(dir() / "ipc_service"));
    EXPECT_FALSE(stdfs::exists(dir() / "ipc_service.pid"));
    EXPECT_TRUE(stdfs::exists(dir() / "other"));

    // A stale socket that cannot be removed is logged at Debug and the start goes on.
    stdfs::create_directories(dir() / "ipc_service" / "inside");
    // The non-empty directory makes the removal fail. A single record is expected although this is
    // the second call, so the earlier success must have logged nothing.
    remove_stale_ipc_socket(dir() / "ipc_service", "_service");
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, qel_common::log::Level::Debug);
    EXPECT_EQ(records[0].target, "libtarnwick::ipc::ipc_fs");
    EXPECT_EQ(
        records[0].text.rfind("Failed to remove stale ipc socket via secure parent fd: postfix=_service, err=", 0), 0u);

    // A missing directory is an error for the scrub, unlike a missing entry inside it.
    stdfs::remove_all(dir());
    auto gone = scrub_ipc_dir(dir(), "_service");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text.rfind("failed to open ipc parent dir for scrub (no-follow): postfix=_service", 0), 0u);
}

} // namespace
} // namespace libtarnwick::ipc::fs
