// Launch arguments of a window: the NUL-separated input is the argument list; reading it, and
// printing it with secrets redacted, must take anything.

#include "launch_args.h"

#include "fuzz_input.h"

#include <redact.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args = ui::nulSeparatedArgs(data, size);
    const auto plan = ui::planLaunch(args);
    if (plan.kind == ui::LaunchKind::MultiWindow && plan.windowId &&
        plan.launchMap.value("windowId", -1) != *plan.windowId) {
        __builtin_trap();
    }
    (void)ui::printableArgs(args);
    for (const auto& arg : args) {
        (void)ui::decodeLaunchMap(arg);
        (void)ui::parseWindowId(arg);
    }
    return 0;
}
