#pragma once

// Base fixture for every test that touches process-wide state: a fresh temporary HOME and
// system-paths root, fake platform services, a log capture, and all process state reset before
// and after (once pending key-pair stores have finished).

#include "fake_platform.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qel_common::testing {

class IsolatedTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // <tmp>/home, set as HOME.
    const std::filesystem::path& home() const { return home_; }
    // <tmp>/root, the system-paths root; holds tmp/ and etc/.
    const std::filesystem::path& system_root() const { return root_; }
    // A scratch folder of the test's own.
    const std::filesystem::path& scratch() const { return scratch_; }

    // As if the process started again: every process state reset, then the test's HOME, root
    // and fake platform installed again.
    void restart_process_state();

    // Installed as the platform services for the test.
    FakePlatform& platform() { return *platform_; }

    LogCapture logs;

private:
    std::filesystem::path base_;
    std::filesystem::path home_;
    std::filesystem::path root_;
    std::filesystem::path scratch_;
    std::optional<std::string> saved_home_;
    std::shared_ptr<FakePlatform> platform_;
};

} // namespace qel_common::testing
