#pragma once

// Processor facts as the Mac's system-information facility and `sysctlbyname` give them.
// The Linux stand-in reads them from a cpuinfo file.

#include "result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::darwin {

struct LogicalCpu
{
    // As the system gives it; may be any bytes on Linux.
    std::string brand;
    std::uint64_t mhz = 0;

    bool operator==(const LogicalCpu&) const = default;
};

class SystemInfo
{
public:
    virtual ~SystemInfo() = default;
    // One entry per logical processor, in the system's order.
    virtual std::vector<LogicalCpu> logical_cpus() = 0;
    // An unsigned 32-bit system control such as "hw.physicalcpu".
    virtual qel_common::Result<std::uint32_t> sysctl_u32(std::string_view name) = 0;
    // "kern.osproductversion" (such as "14.5"); "" when it cannot be read. The Linux stand-in
    // gives VERSION_ID of /etc/os-release.
    virtual std::string os_product_version();
};

// VERSION_ID of an os-release text, its quotes removed; "" when it names none.
std::string os_release_version_id(std::string_view text);

struct CpuinfoFacts
{
    std::vector<LogicalCpu> cpus;
    // Distinct (physical id, core id) pairs; 0 when the text names none.
    std::uint32_t physical_cores = 0;
};

// The text of a Linux /proc/cpuinfo: "model name" is the brand, "cpu MHz" rounded down the speed.
CpuinfoFacts parse_cpuinfo(std::string_view text);

// The Linux stand-in over a cpuinfo file: the system-paths entry by default, read at each query.
class CpuinfoSystemInfo final : public SystemInfo
{
public:
    CpuinfoSystemInfo() = default;
    explicit CpuinfoSystemInfo(std::filesystem::path cpuinfo);
    std::vector<LogicalCpu> logical_cpus() override;
    // "hw.physicalcpu" only; any other name, or a file naming no core, is an error.
    qel_common::Result<std::uint32_t> sysctl_u32(std::string_view name) override;

private:
    qel_common::Result<CpuinfoFacts> read() const;

    std::optional<std::filesystem::path> cpuinfo_;
};

SystemInfo& system_info();
// nullptr restores the real one.
void set_system_info(std::shared_ptr<SystemInfo> replacement);

} // namespace platform::darwin
