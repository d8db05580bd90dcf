// Any text as the core's trusted-device list: nothing crashes, the rows come newest first, the
// days left are a number at any time, and rows written back as JSON read as the same values.

#include "trusted_devices.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto rows = ui::parseTrustedDevices(text);
    nlohmann::json written = nlohmann::json::array();
    for (std::size_t i = 0; i < rows.devices.size(); ++i) {
        const auto& d = rows.devices[i];
        check(i == 0 || rows.devices[i - 1].time >= d.time);
        for (std::int64_t now : {std::numeric_limits<std::int64_t>::min(), std::int64_t(0), d.time,
                                 std::numeric_limits<std::int64_t>::max()}) {
            const std::string days = d.daysRemaining(now);
            check(!days.empty() && days.find_first_not_of("0123456789") == std::string::npos);
        }
        written.push_back(
            {{"hwid", *d.hwid}, {"time", d.time}, {"id", d.id}, {"name", d.name}, {"platform", d.platform}});
    }
    const auto again = ui::parseTrustedDevices(written.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    check(!again.error && again.devices.size() == rows.devices.size());
    for (std::size_t i = 0; i < rows.devices.size(); ++i) {
        check(*again.devices[i].hwid == *rows.devices[i].hwid && again.devices[i].time == rows.devices[i].time &&
              again.devices[i].platform == rows.devices[i].platform);
    }
    return 0;
}
