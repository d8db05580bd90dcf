#pragma once

// The list of running processes, as the Mac's sysctl process list gives it. On Linux from /proc,
// whose cmdline and status files other users' processes control: their parsers take any bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::darwin {

struct ProcessEntry
{
    std::int32_t pid = 0;
    // The file name of the executable, else the kernel's short command name.
    std::string name;
    std::optional<std::vector<std::string>> args;
    std::optional<std::string> exe;
    std::optional<std::uint32_t> uid;
};

class ProcessTable
{
public:
    virtual ~ProcessTable() = default;
    virtual std::vector<ProcessEntry> snapshot() = 0;
};

ProcessTable& process_table();
void set_process_table(std::shared_ptr<ProcessTable> replacement);

// The arguments of a cmdline file: NUL-separated, the last one NUL-terminated or not.
std::vector<std::string> parse_cmdline(std::string_view bytes);
// The effective uid of a status file: the second number of its "Uid:" line.
std::optional<std::uint32_t> parse_status_effective_uid(std::string_view text);

} // namespace platform::darwin
