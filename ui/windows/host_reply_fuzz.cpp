// The host channel's answers are outside input: any JSON gives a decoded reply or none, never a
// crash, and a decoded reply keeps what the answer held.

#include "tw_platform_channel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ui::host_replies;
    const auto answer = Json::parse(data, data + size, nullptr, false);
    if (answer.is_discarded()) {
        return 0;
    }
    if (unifiedTitleBar(answer) && !(answer.is_array() && answer.size() == 2)) {
        __builtin_trap();
    }
    if (windowButtonsWidth(answer) && !answer.is_number()) {
        __builtin_trap();
    }
    if (isTrue(answer) && answer != Json(true)) {
        __builtin_trap();
    }
    if (auto pointer = hostPointer(answer); pointer && pointer->atTop != answer["top"].get<bool>()) {
        __builtin_trap();
    }
    (void)recordAudioPermission(answer);
    return 0;
}
