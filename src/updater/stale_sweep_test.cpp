/*
 * Runs the sweep over a scratch tmp directory filled from a table, then checks which entries are
 * gone. The rows marked as removed meet every condition, while each refused directory row misses
 * just one, so a failure points to the check that changed. A second test covers a tmp directory
 * that does not exist.
 */
#include "stale_sweep.h"
#include "updater_test_base.h"

#include <gtest/gtest.h>

#include <fstream>

namespace libtarnwick::updater {
namespace {

using namespace std::chrono_literals;

class StaleSweep : public testing::UpdaterTest
{};

TEST_F(StaleSweep, OnlyOldRootOwnedPrivateDirectoriesOfOurNamesGo)
{
    // Giving a directory to another uid needs root, and so does creating the root-owned ones that
    // the sweep accepts.
    if (!is_root()) {
        GTEST_SKIP() << "needs root";
    }
    struct Case
    {
        const char* name;
        std::string entry;
        enum Kind
        {
            Directory,
            File,
            Link
        } kind;
        // Applied to directories and files; a link row leaves it unused.
        mode_t mode;
        // Applied to directories only; files and links keep the uid of the test process, which is
        // root here.
        uid_t owner;
        std::chrono::nanoseconds age;
        bool removed;
    };
    const Case cases[] = {
        {"download dir, 0700, root, 1800 s", ".tarnwickdownload-abc", Case::Directory, 0700, 0, 1800s, true},
        {"staging dir, 0700, root, a day", ".tarnwickupdate-root-abc", Case::Directory, 0700, 0, 86400s, true},
        {"mode 0755", ".tarnwickdownload-m755", Case::Directory, 0755, 0, 1800s, false},
        {"mode 0700 with the sticky bit", ".tarnwickdownload-sticky", Case::Directory, 01700, 0, 1800s, false},
        {"owned by 65534", ".tarnwickdownload-nobody", Case::Directory, 0700, 65534, 1800s, false},
        {"1799 s old", ".tarnwickdownload-young", Case::Directory, 0700, 0, 1799s, false},
        {"1799.9 s old", ".tarnwickdownload-almost", Case::Directory, 0700, 0, 1799900ms, false},
        {"a future time", ".tarnwickdownload-future", Case::Directory, 0700, 0, -3600s, false},
        {"a regular file", ".tarnwickdownload-file", Case::File, 0700, 0, 1800s, false},
        {"a symbolic link to a qualifying directory", ".tarnwickupdate-root-link", Case::Link, 0700, 0, 1800s, false},
        {"the mount prefix", ".tarnwickmount-abc", Case::Directory, 0700, 0, 1800s, false},
        {"without the dot", "tarnwickdownload-abc", Case::Directory, 0700, 0, 1800s, false},
        {"the bare prefix", ".tarnwickdownload-", Case::Directory, 0700, 0, 1800s, true},
    };
    // Private, root-owned and 7200 s old, the target would pass the mode, owner and age checks
    // itself, so the link row depends on the link not being followed. The "keep" directory shows
    // whether a removal reached through a link.
    const auto link_target = scratch() / "target";
    std::filesystem::create_directories(link_target / "keep");
    ASSERT_EQ(::chmod(link_target.c_str(), 0700), 0);
    set_age(link_target, 7200s);
    for (const auto& c : cases) {
        const auto path = layout_.tmp / c.entry;
        switch (c.kind) {
        case Case::Directory:
            std::filesystem::create_directories(path / "inner");
            std::ofstream(path / "inner" / "image.dmg") << "x";
            // A link inside points out of the tree; removal must not follow it.
            std::filesystem::create_symlink(link_target, path / "inner" / "out");
            // Set explicitly because create_directories gives default permissions, which the umask
            // also narrows.
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
            break;
        case Case::File:
            std::ofstream(path) << "x";
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            break;
        case Case::Link:
            std::filesystem::create_symlink(link_target, path);
            break;
        }
        // The age comes last, since adding entries to a directory updates its modification time.
        set_age(path, c.age);
    }
    sweep_stale_update_dirs(layout_.tmp);
    for (const auto& c : cases) {
        // symlink_status looks at the link itself, so a link left behind counts as present even if
        // its target were gone.
        EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(layout_.tmp / c.entry)), c.removed)
            << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(link_target / "keep"));
    // Skipped entries must not be logged as warnings, nor may the successful removals.
    EXPECT_TRUE(logs.texts_at_least(qel_common::log::Level::Warn).empty());
}

TEST_F(StaleSweep, AMissingTmpEndsSilently)
{
    sweep_stale_update_dirs(layout_.tmp / "missing");
    EXPECT_TRUE(logs.texts().empty());
}

} // namespace
} // namespace libtarnwick::updater
