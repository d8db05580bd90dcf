#pragma once

// The base of the updater's schedule, lock and sweep tests: a fake clock, a fake session gate,
// the stock product name, auto-update on, and the folders of the updater's files below the
// test's system root.

#include "clock.h"
#include "config/app_names.h"
#include "config/option_scopes.h"
#include "fake_clock.h"
#include "fake_session_gate.h"
#include "isolated_test.h"
#include "update_paths.h"

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater::testing {

class UpdaterTest : public qel_common::testing::IsolatedTest
{
public:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        install_defaults();
    }

    // Again after restart_process_state, for the next case of a table.
    void install_defaults()
    {
        clock_ = std::make_shared<qel_common::testing::FakeClock>();
        qel_common::set_clock(clock_);
        gate_ = std::make_shared<FakeSessionGate>();
        set_session_gate(gate_);
        qel_common::config::set_app_name("Tarnwick");
        qel_common::config::set_option("allow-auto-update", "Y");
        layout_ = path_layout();
        for (const auto& dir : {layout_.update_lock.parent_path(), layout_.failure_marker.parent_path(), layout_.tmp}) {
            std::filesystem::create_directories(dir);
        }
    }

    static bool is_root() { return geteuid() == 0; }

    // Sets the modification time of `path` (no link followed) to the fake clock's now - age.
    void set_age(const std::filesystem::path& path, std::chrono::nanoseconds age)
    {
        const auto when = clock_->system_now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
        const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
        const timespec times[2] = {{since_epoch.count() / 1'000'000'000, since_epoch.count() % 1'000'000'000},
                                   {since_epoch.count() / 1'000'000'000, since_epoch.count() % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    std::shared_ptr<qel_common::testing::FakeClock> clock_;
    std::shared_ptr<FakeSessionGate> gate_;
    PathLayout layout_;
};

} // namespace libtarnwick::updater::testing
