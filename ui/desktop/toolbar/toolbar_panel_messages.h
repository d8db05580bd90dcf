#pragma once

// The texts between the main window and the toolbar panel window, and the host's placement
// map: the bar's values sent to the panel ("state"), the panel's button presses
// ("varno_toolbar_panel"), and where the host put the panel ("show" reply, "placed"). Every
// decoder takes outside input: what it does not accept it refuses, without throwing.

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The labels the panel shows, translated by the main window.
inline constexpr std::array<std::string_view, 8> kPanelLabelKeys = {
    "Display",           "More", "Turn off the microphone", "Turn on the microphone", "Turn off the sound",
    "Turn on the sound", "Chat", "End the session"};

struct PanelState
{
    int displays = 0;
    int display = 0;
    bool mic = false;
    bool sound = false;
    bool chat = false;
    bool dark = false;
    std::map<std::string, std::string> labels;

    bool operator==(const PanelState&) const = default;
};

// Compact, keys in a fixed order, so that equal values give equal texts. The labels are the
// eight keys in their order; a key without a label is left out.
std::string encodePanelState(const PanelState& state);
// The panel's reading: none when the text is not a JSON map; a member of another type takes its
// default (0, false); a label that is not a text, or of another key, is left out.
std::optional<PanelState> decodePanelState(std::string_view text);

enum class PanelActionKind
{
    ready,
    display,
    mic,
    sound,
    chat,
    hangup,
    menu,
};

struct PanelAction
{
    PanelActionKind kind = PanelActionKind::ready;
    // The display index, only with `display`.
    int value = 0;

    bool operator==(const PanelAction&) const = default;
};

std::string encodePanelAction(const PanelAction& action);
// None for a text that is not a JSON map, an unknown action, or "display" without an integer
// "value" that fits an int.
std::optional<PanelAction> decodePanelAction(std::string_view text);

struct PanelPlacement
{
    bool left = false;
    // The panel's top edge in the main window's logical coordinates.
    double top = 0;

    bool operator==(const PanelPlacement&) const = default;
};

// None unless a map with a text "side" and a finite number "top"; any side but "left" is the right.
std::optional<PanelPlacement> decodePanelPlacement(const nlohmann::ordered_json& reply);
nlohmann::ordered_json encodePanelPlacement(const PanelPlacement& placement);

} // namespace ui
