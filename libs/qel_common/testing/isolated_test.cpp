#include "isolated_test.h"

#include "process_state.h"
#include "system_paths.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qel_common::testing {

void IsolatedTest::SetUp()
{
    if (const char* home = std::getenv("HOME")) {
        saved_home_ = home;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-test-XXXXXX").string();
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
    process_state::reset_all();
    setenv("HOME", home_.c_str(), 1);
    system_paths::set_root(root_);
}

void IsolatedTest::TearDown()
{
    process_state::reset_all();
    if (saved_home_) {
        setenv("HOME", saved_home_->c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    std::error_code ignored;
    std::filesystem::permissions(base_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(base_, ignored);
}

} // namespace qel_common::testing
