#pragma once

// Fakes of the processor facts and of the child-process runner, for the fingerprint's tests.

#include "command_runner.h"
#include "system_info.h"

#include <map>
#include <mutex>
#include <vector>

namespace qel_common::testing {

class FakeSystemInfo final : public platform::darwin::SystemInfo
{
public:
    std::vector<platform::darwin::LogicalCpu> cpus;
    // Absent: the query fails.
    std::optional<std::uint32_t> physical_cpus;

    std::vector<platform::darwin::LogicalCpu> logical_cpus() override { return cpus; }
    Result<std::uint32_t> sysctl_u32(std::string_view name) override;
};

// Replays recorded outputs by program path and records every run. A program without an
// answer cannot be started.
class FakeCommandRunner final : public platform::darwin::CommandRunner
{
public:
    struct Run
    {
        std::filesystem::path program;
        std::vector<std::string> args;
        platform::darwin::RunLimits limits;
    };

    void answer(const std::filesystem::path& program, Result<std::string> output);
    std::vector<Run> runs() const;

    Result<std::string> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const platform::darwin::RunLimits& limits) override;

private:
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Result<std::string>> answers_;
    std::vector<Run> runs_;
};

// An executable /bin/sh script `dir`/`name` running `body`: a recorder, a flood, a hang.
std::filesystem::path write_shell_script(const std::filesystem::path& dir, const std::string& name,
                                         const std::string& body);

// What a Mac prints (the interface en0, the address a4:83:e7:12:34:56).
extern const char* const kMacRouteOutput;
extern const char* const kMacNetworksetupOutput;

} // namespace qel_common::testing
