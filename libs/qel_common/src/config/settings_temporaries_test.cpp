/*
 * Checks that the first load for a settings folder removes temporaries whose process is gone and
 * leaves other entries alone. Real leftovers come from child processes killed in the middle of a
 * store, and further entries are planted by hand under names built from a dead or a live pid. Each
 * test then loads a record and compares the folder and the log with what it expects. A folder is
 * swept once per process state, so the entries must be in place before the load that is meant to
 * sweep them, or the state must be restarted.
 */
#include "settings_temporaries.h"

#include "config.h"
#include "config2.h"
#include "isolated_test.h"
#include "settings_file.h"
#include "settings_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel_common::config {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTemporaries : public testing::IsolatedTest
{
protected:
    static fs::path folder() { return config_file_path("").parent_path(); }

    static void write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static bool present(const fs::path& path)
    {
        std::error_code ec;
        // Looks at the entry itself, so a dangling link counts as present. An error other than
        // absence also counts as present.
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    }

    static std::vector<std::string> names_starting(const std::string& prefix)
    {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code a missing folder gives an empty listing instead of an exception,
        // which matters while a child has not yet created it.
        for (const auto& entry : fs::directory_iterator(folder(), ec)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with(prefix)) {
                names.push_back(name);
            }
        }
        return names;
    }

    static std::string removal_line(const std::string& name)
    {
        return "Removed leftover temporary file '" + (folder() / name).string() + "'";
    }

    // The pid of a child that has exited and been reaped.
    static pid_t dead_pid()
    {
        // Waiting for the child matters: until it is reaped its pid still exists, and the signal
        // probe in the sweep would take it for a live process.
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        return child;
    }

    // Children that store in a loop, each killed with SIGKILL once its temporary is on disk, until
    // one of them leaves its temporary behind. Returns the names they left.
    static std::vector<std::string> temporaries_of_killed_stores()
    {
        TomlTable document;
        // Long enough that a store spends most of its time with its temporary written but not renamed.
        document.add("enc_id", std::string(std::size_t{256} << 10, 'x'));
        std::vector<std::string> left;
        // A child can finish its rename between the last poll and the kill and leave nothing
        // behind, so up to 50 children are tried, stopping at the first that leaves a file.
        for (int child_number = 0; child_number < 50 && left.empty(); ++child_number) {
            const pid_t child = ::fork();
            if (child == 0) {
                // The child never returns into the test code; only the signal from the parent ends
                // it.
                for (;;) {
                    store_settings_file("", document);
                }
            }
            // The underscore belongs to the prefix: without it pid 123 would also match the files
            // of pid 1234.
            const std::string prefix = std::to_string(child) + "_";
            // At most 20000 polls with 100 microseconds of sleep, so about two seconds or a little
            // more per child, after which it is killed even if no temporary was seen.
            for (int poll = 0; poll < 20000 && names_starting(prefix).empty(); ++poll) {
                ::usleep(100);
            }
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // Listed again once the child is gone, because the name seen while polling may have
            // been renamed since.
            left = names_starting(prefix);
        }
        return left;
    }
};

TEST_F(SettingsStoreTemporaries, NextLoadRemovesWhatKilledStoresLeftAndNothingElse)
{
    const auto left = temporaries_of_killed_stores();
    ASSERT_FALSE(left.empty()) << "no store was killed with its temporary on disk";

    const std::string dead = std::to_string(dead_pid());
    const auto target = scratch() / "target";
    write(target, "kept");
    const auto plant_file = [](const fs::path& path) { write(path, "partial"); };
    struct Case
    {
        const char* name;
        std::string entry;
        std::function<void(const fs::path&)> plant;
        bool removed;
    };
    // The names follow "<pid>_<tid>_<stamp>". Only the first case meets all the conditions, and
    // each later one breaks a single condition: the process is alive, the entry is not a regular
    // file, the owner differs, or the name has another form. Pid 1 belongs to a running process,
    // and the file stays whether the probe succeeds or is refused.
    const Case cases[] = {
        {"a dead process's file", dead + "_7_1", plant_file, true},
        {"this live process's file", std::to_string(::getpid()) + "_7_1", plant_file, false},
        {"another live process's file", "1_7_1", plant_file, false},
        {"a link to a file", dead + "_7_2", [&](const fs::path& path) { fs::create_symlink(target, path); }, false},
        {"a dangling link", dead + "_7_3",
         [&](const fs::path& path) { fs::create_symlink(scratch() / "missing", path); }, false},
        {"a folder", dead + "_7_4", [](const fs::path& path) { fs::create_directory(path); }, false},
        {"a named pipe", dead + "_7_5", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         false},
        {"another owner's file", dead + "_7_6",
         [&](const fs::path& path) {
             plant_file(path);
             // Only the owner makes this case differ from the first one. A failed assertion here
             // leaves just the lambda, but still marks the test as failed.
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << "planting a foreign-owned file needs root";
         },
         false},
        {"two numbers only", dead + "_7", plant_file, false},
        {"a suffix", dead + "_7_8.toml", plant_file, false},
        {"a leading zero", "0" + dead + "_7_9", plant_file, false},
        {"letters in the stamp", dead + "_7_1a", plant_file, false},
        {"no stamp", dead + "_7_", plant_file, false},
    };
    for (const auto& c : cases) {
        c.plant(folder() / c.entry);
    }
    // From here on the log holds only what the load writes.
    logs.clear();

    config_load();

    std::vector<std::string> want_lines;
    for (const auto& name : left) {
        EXPECT_FALSE(present(folder() / name)) << name;
        want_lines.push_back(removal_line(name));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Absent exactly when the case is marked as removed, so a leftover that stays and an entry
        // wrongly deleted both fail.
        EXPECT_EQ(present(folder() / c.entry), !c.removed);
        if (c.removed) {
            want_lines.push_back(removal_line(c.entry));
        }
    }
    // The link to this file had a dead process's name, so this shows that the sweep did not reach
    // through the link.
    EXPECT_TRUE(present(target));
    auto lines = logs.texts_at_least(log::Level::Debug);
    // The order of a directory listing is not specified, so both lists are sorted before they are
    // compared.
    std::sort(lines.begin(), lines.end());
    std::sort(want_lines.begin(), want_lines.end());
    // Comparing the full lists also shows that the skipped entries produce no log line.
    EXPECT_EQ(lines, want_lines);
}

TEST_F(SettingsStoreTemporaries, OncePerFolderPerProcess)
{
    const auto planted = std::to_string(dead_pid()) + "_7_1";
    fs::create_directories(folder());
    // Uses up the folder's only sweep while it holds no temporaries, so the file planted next
    // comes too late for it.
    config_load();
    write(folder() / planted, "partial");
    logs.clear();

    // Every record lives in the same folder: none of their later loads looks again.
    config_load();
    config2_load();
    EXPECT_TRUE(present(folder() / planted));
    EXPECT_TRUE(logs.texts_at_least(log::Level::Debug).empty());

    // Runs the registered resets, one of which empties the set of swept folders, as if a new
    // process had started. The next load may then sweep the folder again.
    restart_process_state();
    config2_load();
    EXPECT_FALSE(present(folder() / planted));
    EXPECT_EQ(logs.count(log::Level::Info, removal_line(planted)), 1u);
}

TEST_F(SettingsStoreTemporaries, FailedRemovalIsLoggedAndTheLoadGoesOn)
{
    const auto planted = std::to_string(dead_pid()) + "_7_1";
    // Gives the load a value that differs from the default, so the test can tell that it read the
    // file despite the failed removal.
    write(config_file_path(""), "key_confirmed = true\n");
    write(folder() / planted, "partial");
    // Root removes files from any folder it may not write: an immutable folder stops it too.
    const int dir = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    int flags = 0;
    ASSERT_EQ(::ioctl(dir, FS_IOC_GETFLAGS, &flags), 0);
    // The flags as they were before the change, kept for the restore at the end of the test.
    const int writable_flags = flags;
    if (::geteuid() == 0) {
        flags |= FS_IMMUTABLE_FL;
        ASSERT_EQ(::ioctl(dir, FS_IOC_SETFLAGS, &flags), 0) << "the folder's file system keeps no immutable flag";
    } else {
        // Removing an entry needs write permission on its folder, which mode 0500 withholds while
        // listing and reading still work.
        ASSERT_EQ(::chmod(folder().c_str(), 0500), 0);
    }
    // The fixture removes the folder after the test.
    struct Restore
    {
        int dir;
        int flags;
        fs::path path;
        // The flags go back first, because an immutable folder would refuse the change of mode.
        // The descriptor is needed for that call and is therefore closed last.
        ~Restore()
        {
            ::ioctl(dir, FS_IOC_SETFLAGS, &flags);
            ::chmod(path.c_str(), 0700);
            ::close(dir);
        }
    } restore{dir, writable_flags, folder()};
    logs.clear();

    EXPECT_TRUE(config_load().key_confirmed);

    EXPECT_TRUE(present(folder() / planted));
    // The immutable flag makes the removal fail with EPERM and the missing write permission with
    // EACCES, hence the two texts.
    const std::string reason = ::geteuid() == 0 ? "Operation not permitted" : "Permission denied";
    EXPECT_EQ(logs.texts_at_least(log::Level::Debug),
              std::vector<std::string>{"Failed to remove leftover temporary file '" + (folder() / planted).string() +
                                       "': " + reason});
}

} // namespace
} // namespace qel_common::config
