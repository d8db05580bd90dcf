// The switch-grant answer reader on any text: no crash, every refusal has a reason, and an
// acceptance comes only from a text holding an "accepted" member.

#include "switch_grant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::common;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answer = read_switch_grant_answer(text);
    if (const auto* refused = std::get_if<SwitchGrantRefused>(&answer); refused && refused->reason.empty()) {
        std::abort();
    }
    if (!std::holds_alternative<SwitchGrantRefused>(answer) && text.find("accepted") == std::string_view::npos &&
        text.find('\\') == std::string_view::npos) {
        std::abort();
    }
    return 0;
}
