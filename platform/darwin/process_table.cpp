/*
 * Lists processes by walking the numeric directories of /proc, in a light form (pid and short
 * name) and a full one (path, arguments, effective uid). Processes can exit during the walk, so
 * each file is read on its own and a failure costs an entry or a field, not the whole list. The
 * raw bytes go through parse_cmdline and parse_status_effective_uid, which keep no state and can
 * be called on their own. A third query packs one process into a KERN_PROCARGS2 block.
 */
#include "process_table.h"

#include "process_state.h"
#include "service_slot.h"
#include "utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform::darwin {
namespace {

// cmdline and status are small; a hostile process cannot make us read more than this.
constexpr std::size_t kProcFileLimit = 256 * 1024;

// Returns nullopt only when the file cannot be opened. A read that fails later ends the loop, and
// the bytes gathered so far are returned.
std::optional<std::string> read_small_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Read in pieces: most of these files hold a few hundred bytes, and a snapshot reads two
    // per process.
    std::string bytes;
    char piece[4096];
    while (bytes.size() < kProcFileLimit && in) {
        // The request shrinks near the limit, so the result never exceeds 262144 bytes. A short
        // last read sets the stream's fail state, yet gcount still tells how many bytes to keep.
        in.read(piece, static_cast<std::streamsize>(std::min(sizeof piece, kProcFileLimit - bytes.size())));
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

std::optional<std::string> read_exe(const std::filesystem::path& dir)
{
    char buffer[4096];
    const auto n = readlink((dir / "exe").c_str(), buffer, sizeof buffer);
    if (n <= 0) {
        return std::nullopt;
    }
    return qel_common::utf8::to_lossy(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// What the file holds, up to `limit` bytes, with one read: comm and exe are tiny.
std::optional<std::string> read_once(const char* path, std::size_t limit)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes(limit, '\0');
    const auto n = ::read(fd, bytes.data(), limit);
    ::close(fd);
    if (n < 0) {
        return std::nullopt;
    }
    // The string was sized to the limit for the read, so cut it to what arrived; otherwise the
    // names would carry trailing NULs.
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

class LinuxProcessTable final : public ProcessTable
{
public:
    std::optional<std::vector<ProcessShortName>> short_names() override
    {
        // readdir, not directory_iterator: the capturer scans the whole table every second.
        DIR* proc = ::opendir("/proc");
        if (!proc) {
            return std::nullopt;
        }
        std::vector<ProcessShortName> names;
        char path[300];
        while (const dirent* item = ::readdir(proc)) {
            std::int32_t pid = 0;
            const std::string_view name{item->d_name};
            const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
            // from_chars stops at the first non-digit and accepts a minus sign. Requiring the end
            // of the name and a pid above 0 skips entries such as "self".
            if (err != std::errc{} || end != name.data() + name.size() || pid <= 0) {
                continue;
            }
            std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
            auto comm = read_once(path, 64);
            // The process may have exited since readdir returned its directory, so it is left out
            // and the scan goes on.
            if (!comm) {
                continue;
            }
            if (!comm->empty() && comm->back() == '\n') {
                comm->pop_back();
            }
            names.push_back({pid, std::move(*comm)});
        }
        ::closedir(proc);
        return names;
    }

    // Builds the block from two separate reads and gives nothing unless both succeed. The path
    // goes in as raw bytes, without the UTF-8 decoding that snapshot applies.
    std::optional<std::string> procargs2(std::int32_t pid) override
    {
        const std::filesystem::path dir = "/proc/" + std::to_string(pid);
        char exe[4096];
        const auto n = readlink((dir / "exe").c_str(), exe, sizeof exe);
        auto cmdline = read_small_file(dir / "cmdline");
        if (n <= 0 || !cmdline) {
            return std::nullopt;
        }
        // The argument count is the number of NULs, so the last argument must have one too: "a\0b"
        // becomes "a\0b\0" and counts 2.
        if (!cmdline->empty() && cmdline->back() != '\0') {
            cmdline->push_back('\0');
        }
        const auto argc = static_cast<std::int32_t>(std::count(cmdline->begin(), cmdline->end(), '\0'));
        std::string block(sizeof argc, '\0');
        std::memcpy(block.data(), &argc, sizeof argc);
        block.append(exe, static_cast<std::size_t>(n));
        block.push_back('\0');
        // Padding is measured from the start of the block, count included. For "/bin/sh", 4 + 7 +
        // 1 = 12 bytes need 4 more to reach 16; the outer remainder makes it 0, not 8, when
        // already aligned.
        block.append((8 - block.size() % 8) % 8, '\0');
        block += *cmdline;
        return block;
    }

    std::vector<ProcessEntry> snapshot() override
    {
        std::vector<ProcessEntry> entries;
        std::error_code ec;
        // If /proc cannot be opened, the error code form yields an end iterator and the list comes
        // back empty.
        for (const auto& item : std::filesystem::directory_iterator("/proc", ec)) {
            const auto name = item.path().filename().string();
            std::int32_t pid = 0;
            const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
            if (err != std::errc{} || end != name.data() + name.size() || pid <= 0) {
                continue;
            }
            // From here the entry is kept whatever fails: an unreadable file leaves its field
            // unset, so callers must expect an entry with little more than a pid.
            ProcessEntry entry;
            entry.pid = pid;
            entry.exe = read_exe(item.path());
            if (auto cmdline = read_small_file(item.path() / "cmdline")) {
                entry.args = parse_cmdline(*cmdline);
            }
            if (auto status = read_small_file(item.path() / "status")) {
                entry.uid = parse_status_effective_uid(*status);
            }
            // Kernel threads have no executable, and other users' links may be unreadable, so the
            // short name stands in. It ends in a newline that is not part of the name.
            if (entry.exe) {
                entry.name = std::filesystem::path(*entry.exe).filename().string();
            } else if (auto comm = read_small_file(item.path() / "comm")) {
                if (!comm->empty() && comm->back() == '\n') {
                    comm->pop_back();
                }
                entry.name = qel_common::utf8::to_lossy(*comm);
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    }
};

ServiceSlot<ProcessTable, LinuxProcessTable>& slot()
{
    static ServiceSlot<ProcessTable, LinuxProcessTable> instance;
    return instance;
}

const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

ProcessTable& process_table()
{
    return slot().get();
}

void set_process_table(std::shared_ptr<ProcessTable> replacement)
{
    slot().set(std::move(replacement));
}

std::vector<std::string> parse_cmdline(std::string_view bytes)
{
    std::vector<std::string> args;
    while (!bytes.empty()) {
        const auto nul = bytes.find('\0');
        const auto arg = bytes.substr(0, nul);
        args.push_back(qel_common::utf8::to_lossy(arg));
        // No NUL means this was an unterminated last argument. With a NUL, removing it may empty
        // the view and end the loop, so "a\0" gives one argument and not an extra empty one.
        if (nul == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(nul + 1);
    }
    return args;
}

// The first "Uid:" line decides: if it is malformed the answer is nullopt, and later lines are not
// tried. For "Uid:\t1000\t4242" the first pass consumes 1000 and the second returns 4242.
std::optional<std::uint32_t> parse_status_effective_uid(std::string_view text)
{
    while (!text.empty()) {
        const auto eol = text.find('\n');
        auto line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.substr(0, 4) != "Uid:") {
            continue;
        }
        line.remove_prefix(4);
        // Real, effective, saved, filesystem: the second field is the effective uid.
        for (int field = 0; field < 2; ++field) {
            // from_chars does not skip blanks itself. With one field, as in "Uid:\t5", the view is
            // empty on the second pass and the parse fails.
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                line.remove_prefix(1);
            }
            std::uint32_t uid = 0;
            const auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), uid);
            if (err != std::errc{} || end == line.data()) {
                return std::nullopt;
            }
            if (field == 1) {
                // A number followed by other characters, such as "2x", is refused. The first field
                // needs no such test, because its leftover makes the second parse fail.
                if (end != line.data() + line.size() && *end != ' ' && *end != '\t') {
                    return std::nullopt;
                }
                return uid;
            }
            line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        }
    }
    return std::nullopt;
}

} // namespace platform::darwin
