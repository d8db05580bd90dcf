/*
 * Derives processor facts from a cpuinfo text and the system version from an os-release text.
 * CpuinfoSystemInfo reads its file within a size bound and passes the text to parse_cpuinfo, from
 * which logical_cpus and sysctl_u32 each take their part. Nothing is cached, so each query sees
 * the file as it is then. The parsers work on text alone and can be used without the files.
 */
#include "system_info.h"

#include "process_state.h"
#include "service_slot.h"
#include "system_paths.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace platform::darwin {
namespace {

// A machine with thousands of processors writes a few megabytes; anything longer is not cpuinfo.
constexpr std::size_t kMaxCpuinfoBytes = 16 * 1024 * 1024;

// A carriage return is dropped only at the end, which lets values from CRLF lines compare like
// others.
std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Cuts at the dot and does not round: "2399.998" gives 2399. Text that is not a number, or one
// beyond 64 bits, gives 0, the same as a missing speed.
std::uint64_t whole_megahertz(std::string_view value)
{
    const auto dot = value.find('.');
    const auto digits = value.substr(0, dot);
    std::uint64_t mhz = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mhz);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    return mhz;
}

// What has been gathered for one processor until a blank line ends it. The flags tell an id that
// was absent from one whose value was empty.
struct Block
{
    bool processor = false;
    LogicalCpu cpu;
    std::string physical_id;
    std::string core_id;
    bool has_physical_id = false;
    bool has_core_id = false;
};

ServiceSlot<SystemInfo, CpuinfoSystemInfo>& slot()
{
    static ServiceSlot<SystemInfo, CpuinfoSystemInfo> instance;
    return instance;
}

// Initialized for its side effect: the reset hook is registered at static initialization, and the
// slot itself is built when first needed.
const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

CpuinfoFacts parse_cpuinfo(std::string_view text)
{
    CpuinfoFacts facts;
    // Hyper-threads share a pair and collapse into one entry, while core ids repeat across sockets
    // and need the physical id beside them. Eight processors over (0,0), (0,1), (1,0) and (1,1)
    // give 4.
    std::set<std::pair<std::string, std::string>> cores;
    Block block;
    auto finish = [&] {
        // A block without a "processor" line is discarded, which also makes repeated blank lines
        // harmless.
        if (block.processor) {
            facts.cpus.push_back(block.cpu);
            if (block.has_physical_id && block.has_core_id) {
                cores.emplace(block.physical_id, block.core_id);
            }
        }
        block = Block{};
    };
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (trim(line).empty()) {
            finish();
            continue;
        }
        // The first colon splits the line, so a value may contain more of them.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto key = trim(line.substr(0, colon));
        const auto value = trim(line.substr(colon + 1));
        if (key == "processor") {
            block.processor = true;
        } else if (key == "model name") {
            block.cpu.brand = std::string(value);
        } else if (key == "cpu MHz") {
            block.cpu.mhz = whole_megahertz(value);
        } else if (key == "physical id") {
            block.physical_id = std::string(value);
            block.has_physical_id = true;
        } else if (key == "core id") {
            block.core_id = std::string(value);
            block.has_core_id = true;
        }
    }
    // The text may end without a blank line, and the last processor would then be lost.
    finish();
    facts.physical_cores = static_cast<std::uint32_t>(cores.size());
    return facts;
}

CpuinfoSystemInfo::CpuinfoSystemInfo(std::filesystem::path cpuinfo)
    : cpuinfo_(std::move(cpuinfo))
{}

qel_common::Result<CpuinfoFacts> CpuinfoSystemInfo::read() const
{
    const auto path = cpuinfo_.value_or(qel_common::system_paths::get(qel_common::system_paths::Entry::Cpuinfo));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return qel_common::make_error(qel_common::ErrorKind::NotFound, "cannot read " + path.string());
    }
    // Files under /proc report no size: read to the end, within the bound.
    std::string text;
    char buffer[16384];
    // The last, shorter read reports failure although it delivered bytes; the gcount test keeps
    // them and ends the loop once nothing came.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each piece, so memory stays within the bound plus one buffer, and a file
        // of exactly the bound is accepted.
        if (text.size() > kMaxCpuinfoBytes) {
            return qel_common::make_error(qel_common::ErrorKind::InvalidData, path.string() + " is too long");
        }
    }
    return parse_cpuinfo(text);
}

// A file that cannot be read looks the same here as one listing no processor: both give an empty
// list.
std::vector<LogicalCpu> CpuinfoSystemInfo::logical_cpus()
{
    auto facts = read();
    if (!facts) {
        return {};
    }
    return std::move(facts->cpus);
}

qel_common::Result<std::uint32_t> CpuinfoSystemInfo::sysctl_u32(std::string_view name)
{
    if (name != "hw.physicalcpu") {
        return qel_common::make_error(qel_common::ErrorKind::NotFound, "unknown system control " + std::string(name));
    }
    auto facts = read();
    if (!facts) {
        return facts.error();
    }
    // Some cpuinfo texts carry no ids. That is reported as an error so that a caller does not take
    // 0 for a real count.
    if (facts->physical_cores == 0) {
        return qel_common::make_error(qel_common::ErrorKind::NotFound, "no core ids in the processor list");
    }
    return facts->physical_cores;
}

// The first matching line wins. VERSION_ID="24.04" gives 24.04; quotes go only as a matching pair,
// so a single stray quote stays. Without a final newline, end is the text size and the next start
// passes it, which ends the loop.
std::string os_release_version_id(std::string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.starts_with("VERSION_ID=")) {
            line.remove_prefix(11);
            if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
                line = line.substr(1, line.size() - 2);
            }
            return std::string(line);
        }
        start = end + 1;
    }
    return {};
}

// Implementations that do not override this inherit it. A file that does not open reads as empty
// text, which names no version and gives "".
std::string SystemInfo::os_product_version()
{
    std::ifstream in(qel_common::system_paths::under_root("/etc/os-release"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.bad() ? std::string() : os_release_version_id(text);
}

SystemInfo& system_info()
{
    return slot().get();
}

void set_system_info(std::shared_ptr<SystemInfo> replacement)
{
    slot().set(std::move(replacement));
}

} // namespace platform::darwin
