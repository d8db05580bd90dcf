/*
 * Finds the executable path of a process by reading its /proc "exe" link, with /proc/self standing
 * for the caller. Both queries use one link reader, which reports errno on failure and decodes the
 * bytes leniently. A ServiceSlot holds the implementation, so a replacement can be installed and
 * later reset.
 */
#include "process_info.h"

#include "process_state.h"
#include "service_slot.h"
#include "system_error.h"
#include "utf8.h"

#include <unistd.h>

namespace platform::darwin {
namespace {

// The Mac's process-path buffer holds 4096 bytes; a longer path is cut there as it would be.
constexpr std::size_t kPathBufferBytes = 4096;

qel_common::Result<std::string> read_link(const std::string& link)
{
    char buffer[kPathBufferBytes];
    // readlink adds no terminating NUL, so the text is bounded by the returned count. A path cut
    // inside a UTF-8 character is still decoded, with the broken tail replaced.
    const auto n = readlink(link.c_str(), buffer, sizeof buffer);
    if (n < 0) {
        return qel_common::last_errno_error();
    }
    return qel_common::utf8::to_lossy(std::string_view(buffer, static_cast<std::size_t>(n)));
}

class LinuxProcessInfo final : public ProcessInfo
{
public:
    qel_common::Result<std::string> process_path(std::int32_t pid) override
    {
        return read_link("/proc/" + std::to_string(pid) + "/exe");
    }
    qel_common::Result<std::string> current_executable_path() override { return read_link("/proc/self/exe"); }
};

ServiceSlot<ProcessInfo, LinuxProcessInfo>& slot()
{
    static ServiceSlot<ProcessInfo, LinuxProcessInfo> instance;
    return instance;
}

const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

ProcessInfo& process_info()
{
    return slot().get();
}

void set_process_info(std::shared_ptr<ProcessInfo> replacement)
{
    slot().set(std::move(replacement));
}

} // namespace platform::darwin
