#pragma once

// The programs the root updater runs: by absolute path from a `ToolPaths` record, with an
// argument array (no shell, no PATH lookup), each output stream capped, killed after a time
// limit. Behind an interface with a process-wide slot, so tests swap in stand-ins or fakes.

#include "result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace libtarnwick::updater {

// The Mac's paths; tests point fields at stand-ins.
struct ToolPaths
{
    std::filesystem::path mktemp = "/usr/bin/mktemp";
    std::filesystem::path hdiutil = "/usr/bin/hdiutil";
    std::filesystem::path ditto = "/usr/bin/ditto";
    std::filesystem::path plist_buddy = "/usr/libexec/PlistBuddy";
    std::filesystem::path codesign = "/usr/bin/codesign";
    std::filesystem::path chmod = "/bin/chmod";
    std::filesystem::path bash = "/bin/bash";
    std::filesystem::path who = "/usr/bin/who";
    std::filesystem::path id = "/usr/bin/id";
    std::filesystem::path launchctl = "/bin/launchctl";
};

struct ToolOutput
{
    std::string out;
    std::string err;
    // As waitpid reports it: a tool killed at its time limit shows SIGKILL.
    int wait_status = 0;
};

inline constexpr std::chrono::seconds kToolTimeLimit{60};
// `hdiutil attach` and `ditto` move a whole bundle.
inline constexpr std::chrono::seconds kCopyToolTimeLimit{900};
inline constexpr std::size_t kToolOutputCapBytes = 1 << 20;

class ToolRunner
{
public:
    virtual ~ToolRunner() = default;
    // Runs the program to its end. Fails only when it cannot be started, with the system's
    // error; a non-zero exit, a kill at the limit or output beyond the cap (dropped) is a
    // result like any other.
    virtual qel_common::Result<ToolOutput> run(const std::filesystem::path& program,
                                               const std::vector<std::string>& args,
                                               std::chrono::seconds limit = kToolTimeLimit) = 0;
    // Starts the program detached: a grandchild in a process group of its own, stdio on
    // /dev/null, no other descriptor, PATH=/usr/bin:/bin:/usr/sbin:/sbin as its whole
    // environment; not waited for. Fails with the system's error when it cannot be started.
    virtual qel_common::Result<void> spawn_detached(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args) = 0;
};

class SystemToolRunner final : public ToolRunner
{
public:
    qel_common::Result<ToolOutput> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       std::chrono::seconds limit = kToolTimeLimit) override;
    qel_common::Result<void> spawn_detached(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) override;
};

ToolRunner& tool_runner();
// nullptr restores the real one.
void set_tool_runner(std::shared_ptr<ToolRunner> replacement);

ToolPaths tool_paths();
void set_tool_paths(ToolPaths paths);

// True when the tool exited by itself with status 0.
bool exited_successfully(int wait_status);
// "exit status: 1", "signal: 9".
std::string exit_status_text(int wait_status);
// "ExitStatus(unix_wait_status(256))".
std::string exit_status_debug(int wait_status);

} // namespace libtarnwick::updater
