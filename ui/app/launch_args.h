#pragma once

// Reading the launch arguments of a window: which kind starts, with which id and launch map.

#include <window_kind.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using OrderedJson = nlohmann::ordered_json;

enum class LaunchKind
{
    Main,
    // "multi_window": a session window (or nothing, for a kind that is no session kind).
    MultiWindow,
    ToolbarPanel,
    ConnectionManager,
    Install,
    UpdateInstalled,
};

struct LaunchPlan
{
    LaunchKind kind = LaunchKind::Main;
    // Multi-window only: the id (none when it is not a decimal integer) and the decoded map.
    std::optional<int> windowId;
    bool invalidWindowId = false;
    OrderedJson launchMap = OrderedJson::object();
    WindowType windowType = WindowType::Unknown;
    // Set for the five session kinds: their instance kind and the app type text of the binding.
    std::optional<DesktopType> desktopType;
    std::string appType;
};

// The third argument as a map: an empty text, a text that is not JSON or not a map give {}.
OrderedJson decodeLaunchMap(std::string_view text);
// The map's "type" when it is an integer, else -1.
long long launchTypeIndex(const OrderedJson& map);
// A decimal integer that fits an int, nothing else.
std::optional<int> parseWindowId(std::string_view text);

LaunchPlan planLaunch(const std::vector<std::string>& args);

} // namespace ui
