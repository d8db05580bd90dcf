/*
 * Receives the calls that other windows send to window 0 and turns them into work for the window
 * manager. The dispatcher picks an action by method name, small parsers turn text or JSON
 * arguments into typed values, and the resulting tasks are spawned on the instance without waiting
 * for them. Arguments are checked before anything is spawned, so a malformed call starts nothing.
 * The install step connects the dispatcher to the multi-window host and adds a callback for
 * changes of the active window.
 */
#include "main_window_calls.h"

#include "shell_neighbours.h"

#include <window_helpers.h>
#include <window_manager.h>

#include <ui_log.h>

#include <charconv>
#include <optional>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::app";

// Gives the integer under "id": {"id": 3} yields 3, while {"id": "3"}, a missing key or an
// argument that is no object yields nothing.
std::optional<int> idOf(const nlohmann::ordered_json& argument)
{
    if (!argument.is_object()) {
        return std::nullopt;
    }
    auto it = argument.find("id");
    return it != argument.end() && it->is_number_integer() ? std::optional(it->get<int>()) : std::nullopt;
}

// Accepts a text only if from_chars consumed all of it. "12" gives 12; "12a", " 12", "+12" and an
// empty text give nothing, and a number too large for int is refused through the error code.
std::optional<int> decimal(const std::string& text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? std::optional(value)
                                                                                     : std::nullopt;
}

// Tries each value from 0 up to and including Unknown, so it depends on the enum having no gaps
// and on Unknown staying its highest value.
std::optional<WindowType> windowTypeByName(const std::string& name)
{
    for (int i = 0; i <= int(WindowType::Unknown); ++i) {
        if (windowTypeName(WindowType(i)) == name) {
            return WindowType(i);
        }
    }
    return std::nullopt;
}

// "window id,peer id,session id,kind name"
void moveTab(UiInstance& instance, const nlohmann::ordered_json& argument)
{
    if (!argument.is_string()) {
        return;
    }
    std::vector<std::string> fields;
    const auto text = argument.get<std::string>();
    std::size_t start = 0;
    // Splits at every comma and keeps empty fields: "3,77,,x" gives four fields with an empty
    // third one, and a text without a comma gives a single field.
    while (true) {
        const auto comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // The count is tested before indexing, so fields[3] is read only when it exists. Any other
    // count leaves both optionals empty and ends in the warning below.
    const auto windowId = fields.size() == 4 ? decimal(fields[0]) : std::nullopt;
    const auto type = fields.size() == 4 ? windowTypeByName(fields[3]) : std::nullopt;
    if (!windowId || !type) {
        log::warn(kLogTarget, "move_tab_to_new_window: not four fields of a window, peer, session and kind");
        return;
    }
    instance.spawn(tarnwickWinManager(instance).moveTabToNewWindow(*windowId, fields[1], fields[2], *type),
                   "moveTabToNewWindow");
}

void openMonitor(UiInstance& instance, const nlohmann::ordered_json& argument)
{
    // The argument is JSON text inside a JSON string. With exceptions turned off, bad text parses
    // to a discarded value, which is no object, so the lookups below find nothing and the call is
    // refused.
    const auto json = argument.is_string() ? nlohmann::ordered_json::parse(argument.get<std::string>(), nullptr, false)
                                           : nlohmann::ordered_json();
    auto integer = [&](const char* key) -> std::optional<int> {
        auto it = json.is_object() ? json.find(key) : json.end();
        return json.is_object() && it != json.end() && it->is_number_integer() ? std::optional(it->get<int>())
                                                                               : std::nullopt;
    };
    const auto windowId = integer("window_id"), display = integer("display");
    const auto count = integer("display_count"), type = integer("window_type");
    const bool peer = json.is_object() && json.contains("peer_id") && json["peer_id"].is_string();
    if (!windowId || !display || !count || !type || !peer) {
        log::warn(kLogTarget, "open_monitor_session: the argument lacks a field");
        return;
    }
    // The rectangle is optional: without an object under "screen_rect" none is passed on. Inside a
    // present object, an edge that is missing or not a number becomes 0.0.
    std::optional<ScreenRect> rect;
    if (auto it = json.find("screen_rect"); it != json.end() && it->is_object()) {
        auto edge = [&](const char* key) {
            auto e = it->find(key);
            return e != it->end() && e->is_number() ? e->get<double>() : 0.0;
        };
        rect = ScreenRect{edge("l"), edge("t"), edge("r"), edge("b")};
    }
    instance.spawn(tarnwickWinManager(instance).openMonitorSession(*windowId, json["peer_id"].get<std::string>(),
                                                                   *display, *count, rect, *type),
                   "openMonitorSession");
}

} // namespace

void handleMainWindowCall(UiInstance& instance, const std::string& method, const nlohmann::ordered_json& argument)
{
    auto& manager = tarnwickWinManager(instance);
    if (method == "show" || method == "hide") {
        if (auto id = idOf(argument)) {
            instance.spawn(method == "show" ? manager.registerActiveWindow(*id) : manager.unregisterActiveWindow(*id),
                           "active windows");
        }
    } else if (method == "main_window_on_top") {
        windowOnTop(instance);
    } else if (method == "rebuild") {
        reloadCurrentWindow(instance);
    } else if (method == "move_tab_to_new_window") {
        moveTab(instance, argument);
    } else if (method == "open_monitor_session") {
        openMonitor(instance, argument);
    }
    // "remote_window_coords" and every other method: no answer yet.
}

void installMainWindowCalls(UiInstance& instance)
{
    // The handler keeps a reference to the instance, so the instance must outlive its registration
    // with the host.
    instance.host().multiWindow().setMethodHandler(
        0, "Main", [&instance](const std::string& method, const host::Json& argument, int, host::Reply) {
            handleMainWindowCall(instance, method, argument);
        });
    // This appends instead of replacing, so a second install on the same instance would leave two
    // callbacks that both run.
    tarnwickWinManager(instance).windowActiveCallbacks.push_back(
        [&instance]() -> Task<void> { co_await onActiveWindowChanged(instance); });
}

} // namespace ui
