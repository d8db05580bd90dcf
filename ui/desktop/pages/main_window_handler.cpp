#include "main_window_handler.h"

#include "main_call_args.h"

#include <account_models.h>
#include <connect_routing.h>
#include <ffi.h>
#include <shell_neighbours.h>
#include <tw_platform_channel.h>
#include <window_helpers.h>
#include <window_manager.h>

#include <spawn_then.h>
#include <ui_log.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <string_view>
#include <variant>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::home";
using Json = nlohmann::ordered_json;

host::Answer none()
{
    return host::Answer(std::optional<Json>());
}

host::Answer answer(Json value)
{
    return host::Answer(std::optional<Json>(std::move(value)));
}

// The caller's failure; the reason names fields only, never their values.
host::Answer failed(const std::string& method, const std::string& why)
{
    log::warn(kLogTarget, "[Main] " + method + " failed: " + why);
    return qel_common::make_error(qel_common::ErrorKind::Other, why);
}

Json rectToMap(const QRect& r)
{
    return {{"l", double(r.x())},
            {"t", double(r.y())},
            {"r", double(r.x() + r.width())},
            {"b", double(r.y() + r.height())}};
}

} // namespace

Json screenToMap(const QRect& geometry, const QRect& available, double scaleFactor)
{
    return {{"frame", rectToMap(geometry)}, {"visibleFrame", rectToMap(available)}, {"scaleFactor", scaleFactor}};
}

namespace {

// Empties an argument whose members hold no object or array, as most do: the JSON library frees a
// container with members through a stack it allocates, so this spares an allocation a call. A
// nested one is left whole, for the library's own way, which is safe at any depth.
void releaseFlat(Json& argument)
{
    if (!argument.is_object()) {
        return;
    }
    auto& members = argument.get_ref<Json::object_t&>();
    if (std::none_of(members.begin(), members.end(), [](const auto& m) { return m.second.is_structured(); })) {
        members.clear();
    }
}

// "show" or "hide": the registry's own task for the window, or why the argument names none.
std::variant<Task<void>, std::string> activeWindowCall(TarnwickMultiWindowManager& manager, std::string_view name,
                                                       const Json& argument)
{
    auto id = decodeWindowIdArgument(argument);
    if (auto* why = std::get_if<std::string>(&id)) {
        return std::move(*why);
    }
    if (name == "show") {
        return manager.registerActiveWindow(std::get<int>(id));
    }
    return manager.unregisterActiveWindow(std::get<int>(id));
}

// The registry's manager is looked up once, where the handler is installed: it is permanent.
Task<host::Answer> handleCall(UiInstance& instance, TarnwickMultiWindowManager& manager, std::string method,
                              Json argument, int from)
{
    (void)from;
    // Compared by length first: a call is matched against up to a dozen names.
    const std::string_view name = method;
    if (name == "main_window_on_top") {
        windowOnTop(instance);
    } else if (name == "refresh_current_user") {
        if (auto* global = globalFFI(instance)) {
            instance.spawn(global->userModel.refreshCurrentUser(), "refreshCurrentUser");
        }
    } else if (name == "get_screen_list") {
        Json list = Json::array();
        for (auto* screen : QGuiApplication::screens()) {
            list.push_back(screenToMap(screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()));
        }
        co_return answer(list.dump());
    } else if (name == "rebuild") {
        reloadCurrentWindow(instance);
    } else if (name == "show" || name == "hide") {
        auto call = activeWindowCall(manager, name, argument);
        if (auto* why = std::get_if<std::string>(&call)) {
            co_return failed(method, *why);
        }
        co_await std::move(std::get<Task<void>>(call));
    } else if (name == "connect") {
        auto call = decodeConnectArgument(argument);
        if (auto* why = std::get_if<std::string>(&call)) {
            co_return failed(method, *why);
        }
        auto& connect = std::get<ConnectCall>(call);
        co_await connectMainDesktop(instance, std::move(connect.id), std::move(connect.options));
    } else if (name == "bump_mouse") {
        auto call = decodeBumpMouseArgument(argument);
        if (auto* why = std::get_if<std::string>(&call)) {
            log::warn(kLogTarget, "[Main] bump_mouse: " + *why);
            co_return answer(false);
        }
        const auto bump = std::get<BumpMouseCall>(call);
        co_return answer(co_await windowUtil(instance).bumpMouse(bump.dx, bump.dy));
    } else if (name == "move_tab_to_new_window") {
        auto call = decodeMoveTabArgument(argument);
        for (const auto& line : call.logLines) {
            log::debug(kLogTarget, line);
        }
        if (call.windowId && call.type) {
            co_await manager.moveTabToNewWindow(*call.windowId, call.peerId, call.sessionId, *call.type);
        }
    } else if (name == "open_monitor_session") {
        auto call = decodeOpenMonitorArgument(argument);
        if (auto* why = std::get_if<std::string>(&call)) {
            co_return failed(method, *why);
        }
        const auto& open = std::get<OpenMonitorCall>(call);
        co_await manager.openMonitorSession(open.windowId, open.peerId, open.display, open.displayCount,
                                            open.screenRect, open.windowType);
    } else if (name == "varno_toolbar_panel") {
        const std::string text = argument.is_string() ? argument.get<std::string>() : argument.dump();
        auto reply = co_await ToolbarPanelWindow::of(instance).onPanelCall(text);
        co_return reply ? answer(*reply) : none();
    } else if (name == "remote_window_coords") {
        if (auto id = decodeRemoteWindowCoordsArgument(argument)) {
            const auto coords = co_await manager.getOtherRemoteWindowCoords(*id);
            co_return answer(Json(coords).dump());
        }
    }
    co_return none();
}

} // namespace

Task<host::Answer> handleMainWindowCall(UiInstance& instance, std::string method, Json argument, int from)
{
    return handleCall(instance, tarnwickWinManager(instance), std::move(method), std::move(argument), from);
}

void installMainWindowHandler(UiInstance& instance)
{
    instance.host().multiWindow().setMethodHandler(
        0, "Main",
        [&instance, &manager = tarnwickWinManager(instance)](const std::string& method, host::Json argument, int from,
                                                             host::Reply reply) {
            // Most calls end without waiting: answered at once, with no task of their own. "show" and
            // "hide", sent by every window as it gains and loses focus, run the registry's task alone.
            if (method == "show" || method == "hide") {
                auto call = activeWindowCall(manager, method, argument);
                releaseFlat(argument);
                if (auto* why = std::get_if<std::string>(&call)) {
                    reply(failed(method, *why));
                    return;
                }
                spawnThen(
                    instance, std::move(std::get<Task<void>>(call)),
                    [reply = std::move(reply)]() mutable { reply(none()); }, "main window call");
                return;
            }
            spawnThen(instance, handleCall(instance, manager, method, std::move(argument), from), std::move(reply),
                      "main window call");
        },
        {"bump_mouse"});
}

void removeMainWindowHandler(UiInstance& instance)
{
    instance.host().multiWindow().setMethodHandler(0, "Main", nullptr);
}

} // namespace ui
