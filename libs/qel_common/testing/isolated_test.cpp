/*
 * Gives each test its own folder tree and process-wide settings, and puts the real HOME back
 * afterwards. Setup, restart and teardown all settle pending stores and reset state before they
 * change HOME.
 */
#include "isolated_test.h"

#include "config/config.h"
#include "process_state.h"
#include "system_paths.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qel_common::testing {
namespace {

// No key-pair store thread may outlive its test: it would write into the next test's state.
constexpr auto kKeyPairStoreWait = std::chrono::seconds{30};

void settle_and_reset()
{
    // A timeout marks the test as failed, but the reset still runs.
    if (!config::wait_for_key_pair_stores(kKeyPairStoreWait)) {
        ADD_FAILURE() << "a key-pair store thread did not finish";
    }
    process_state::reset_all();
}

} // namespace

void IsolatedTest::SetUp()
{
    // Kept as an optional so that TearDown can tell an unset HOME from an empty one.
    if (const char* home = std::getenv("HOME")) {
        saved_home_ = home;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    base_ = pattern;
    home_ = base_ / "home";
    root_ = base_ / "root";
    scratch_ = base_ / "scratch";
    for (const auto& dir : {home_, root_ / "tmp", root_ / "etc", scratch_}) {
        std::filesystem::create_directories(dir);
    }
    settle_and_reset();
    setenv("HOME", home_.c_str(), 1);
    system_paths::set_root(root_);
    platform_ = std::make_shared<FakePlatform>();
    set_platform_services(platform_);
}

void IsolatedTest::restart_process_state()
{
    settle_and_reset();
    setenv("HOME", home_.c_str(), 1);
    system_paths::set_root(root_);
    set_platform_services(platform_);
}

void IsolatedTest::TearDown()
{
    // Must come before HOME is restored and the folder removed, while pending stores can still use
    // them.
    settle_and_reset();
    if (saved_home_) {
        setenv("HOME", saved_home_->c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    std::error_code ignored;
    // A base folder left without write permission could not be emptied.
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(base_, ignored);
}

} // namespace qel_common::testing
