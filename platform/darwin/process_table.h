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

// A process's short command name as the kernel keeps it (Linux: 15 bytes of comm).
struct ProcessShortName
{
    std::int32_t pid = 0;
    std::string name;
};

class ProcessTable
{
public:
    virtual ~ProcessTable() = default;
    virtual std::vector<ProcessEntry> snapshot() = 0;
    // The pid and short name of every process: sysctl's KERN_PROC_ALL. None when the table
    // cannot be read.
    virtual std::optional<std::vector<ProcessShortName>> short_names() { return std::nullopt; }
    // sysctl's KERN_PROCARGS2 block of a process: the argument count (32 bits), the executable
    // path and its NUL, NUL padding to 8 bytes, then the arguments, each NUL-terminated. None
    // when the process is gone or not readable.
    virtual std::optional<std::string> procargs2(std::int32_t) { return std::nullopt; }
};

ProcessTable& process_table();
void set_process_table(std::shared_ptr<ProcessTable> replacement);

// The arguments of a cmdline file: NUL-separated, the last one NUL-terminated or not.
std::vector<std::string> parse_cmdline(std::string_view bytes);
// The effective uid of a status file: the second number of its "Uid:" line.
std::optional<std::uint32_t> parse_status_effective_uid(std::string_view text);

} // namespace platform::darwin
