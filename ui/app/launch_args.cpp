/*
 * Sorts an argument list into one LaunchPlan. planLaunch checks the first argument for a window
 * launch, then searches the whole list for the install flags, and treats the rest as the main
 * window. In a multi-window launch the second argument gives the window id and the third a JSON
 * map, whose "type" selects the window type and, through kSessionKinds, the session kind.
 * Malformed text becomes an empty map, type -1 or no id.
 */
#include "launch_args.h"

#include <toolbar_panel.h>

#include <algorithm>
#include <charconv>

namespace ui {

OrderedJson decodeLaunchMap(std::string_view text)
{
    if (text.empty()) {
        return OrderedJson::object();
    }
    // The false turns parse exceptions off, so bad JSON comes back as a discarded value.
    auto map = OrderedJson::parse(text, nullptr, false);
    if (map.is_discarded() || !map.is_object()) {
        return OrderedJson::object();
    }
    return map;
}

long long launchTypeIndex(const OrderedJson& map)
{
    auto it = map.find("type");
    // A "type" of "2" or 2.0 also gives -1, as neither is stored as an integer.
    if (it == map.end() || !it->is_number_integer()) {
        return -1;
    }
    return it->get<long long>();
}

std::optional<int> parseWindowId(std::string_view text)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it can't use, so "12x" parses as 12 and only the ptr
    // check rejects it. "-5" passes, "+5" and " 5" do not.
    if (text.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return value;
}

namespace {

struct SessionKind
{
    WindowType type;
    DesktopType desktop;
    const char* appType;
};

constexpr SessionKind kSessionKinds[] = {
    {WindowType::RemoteDesktop, DesktopType::remote, "remote"},
    {WindowType::FileTransfer, DesktopType::fileTransfer, "file transfer"},
    {WindowType::ViewCamera, DesktopType::viewCamera, "view camera"},
    {WindowType::PortForward, DesktopType::portForward, "port forward"},
    {WindowType::Terminal, DesktopType::terminal, "terminal"},
};

} // namespace

LaunchPlan planLaunch(const std::vector<std::string>& args)
{
    LaunchPlan plan;
    if (!args.empty() && args[0] == "multi_window") {
        plan.kind = LaunchKind::MultiWindow;
        const std::string idText = args.size() > 1 ? args[1] : std::string();
        plan.windowId = parseWindowId(idText);
        plan.invalidWindowId = !plan.windowId;
        const std::string third = args.size() > 2 ? args[2] : std::string();
        // Tested before decoding, so a toolbar panel keeps its window id but has an empty map and
        // an Unknown type.
        if (isToolbarPanelArgument(third)) {
            plan.kind = LaunchKind::ToolbarPanel;
            return plan;
        }
        plan.launchMap = decodeLaunchMap(third);
        plan.windowType = windowTypeFromIndex(launchTypeIndex(plan.launchMap));
        if (plan.windowId) {
            // The id from the arguments overwrites a "windowId" already in the map. Indexing by
            // key works because decodeLaunchMap returns an object even for bad text.
            plan.launchMap["windowId"] = *plan.windowId;
        }
        for (const auto& kind : kSessionKinds) {
            if (kind.type == plan.windowType) {
                plan.desktopType = kind.desktop;
                plan.appType = kind.appType;
            }
        }
        return plan;
    }
    if (!args.empty() && args[0] == "--cm") {
        plan.kind = LaunchKind::ConnectionManager;
        plan.desktopType = DesktopType::cm;
        plan.appType = "cm";
        return plan;
    }
    // Found at any position, and it wins over "--update-installed" when both are given.
    if (std::find(args.begin(), args.end(), "--install") != args.end()) {
        plan.kind = LaunchKind::Install;
        plan.appType = "main";
        return plan;
    }
    if (std::find(args.begin(), args.end(), "--update-installed") != args.end()) {
        plan.kind = LaunchKind::UpdateInstalled;
        plan.appType = "main";
        return plan;
    }
    plan.kind = LaunchKind::Main;
    plan.desktopType = DesktopType::main;
    plan.appType = "main";
    return plan;
}

} // namespace ui
