#pragma once

// Runs a system program as a child process and captures its standard output. Always by
// absolute path with an argument array: no shell, no PATH lookup, a fixed minimal environment.

#include "result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::darwin {

struct RunLimits
{
    // More output than this kills the child and fails the run.
    std::size_t max_output_bytes = 65536;
    // A child still running after this is killed and the run fails.
    std::chrono::milliseconds timeout{5000};
};

class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    // The child's standard output; its exit status is not examined. `args` follow argv[0],
    // which is the program path itself.
    virtual qel_common::Result<std::string> run(const std::filesystem::path& program,
                                                const std::vector<std::string>& args, const RunLimits& limits) = 0;
};

// posix_spawn with stdin and stderr on /dev/null, stdout on a pipe, PATH=/usr/bin:/bin:/usr/sbin:/sbin
// as the whole environment. The child leads a process group of its own, so a kill reaches
// whatever it started.
class SpawnCommandRunner final : public CommandRunner
{
public:
    qel_common::Result<std::string> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                        const RunLimits& limits) override;
};

CommandRunner& command_runner();
// nullptr restores the real one.
void set_command_runner(std::shared_ptr<CommandRunner> replacement);

} // namespace platform::darwin
