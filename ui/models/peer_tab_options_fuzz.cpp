// The stored tab options are any texts the core keeps: whatever they hold, the order is a
// permutation of the five tabs and the current tab one of them. The input is split at its first
// two newlines into "peer-tab-visible", "peer-tab-order" and "peer-tab-index"; its first byte
// also picks the disabled tabs.

#include "peer_tab_model.h"

#include <ui_log.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (ui::log::setLevel(ui::log::Level::Error), true);
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::array<bool, ui::kPeerTabCount> enabled{true, true, true, true, true};
    if (!text.empty()) {
        enabled[2] = (text[0] & 1) == 0;
        enabled[3] = (text[0] & 2) == 0;
        enabled[4] = (text[0] & 4) == 0;
    }
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        const auto cut = text.find('\n');
        parts[i] = text.substr(0, cut);
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    }
    parts[2] = text;
    const auto state = ui::PeerTabState::read(enabled, parts[0], parts[1], parts[2]);
    auto sorted = state.tabOrder;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::array<int, ui::kPeerTabCount>{0, 1, 2, 3, 4}) {
        std::abort();
    }
    if (state.currentTab < 0 || state.currentTab >= ui::kPeerTabCount) {
        std::abort();
    }
    return 0;
}
