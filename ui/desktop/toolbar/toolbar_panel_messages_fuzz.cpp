// Every decoder of the panel's outside input on arbitrary text: none throws, and whatever one
// accepts re-encodes to a text that decodes to the same members.

#include "toolbar_panel.h"
#include "toolbar_panel_messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ui::isToolbarPanelArgument(text);
    if (auto state = ui::decodePanelState(text)) {
        if (ui::decodePanelState(ui::encodePanelState(*state)) != state) {
            std::abort();
        }
    }
    if (auto action = ui::decodePanelAction(text)) {
        if (ui::decodePanelAction(ui::encodePanelAction(*action)) != action) {
            std::abort();
        }
    }
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (auto placement = ui::decodePanelPlacement(json)) {
        if (ui::decodePanelPlacement(ui::encodePanelPlacement(*placement)) != placement) {
            std::abort();
        }
    }
    return 0;
}
