/*
 * Window helpers of one UI instance: theme, raising and closing windows, the update check,
 * starting the service, and the sizes and texts other code asks for. The helpers work on state
 * reached through the instance, such as its host, its registry and the core, and keep none of
 * their own. Work that must wait is either a task the caller awaits or is spawned on the instance,
 * in which case the helper returns before it is done.
 */
#include "window_helpers.h"

#include "startup_trace.h"
#include "tw_platform_channel.h"
#include "window_manager.h"

#include <desktop_tab_controller.h>
#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::windows";

std::string idsText(const std::set<int>& ids)
{
    std::string text = "{";
    for (int id : ids) {
        // A size above 1 means an id already follows the brace, so the comma is skipped for the
        // first one. The ids 3 and 1 give "{1, 3}", as a set is walked in ascending order.
        text += (text.size() > 1 ? ", " : "") + std::to_string(id);
    }
    return text + "}";
}

} // namespace

void updateSystemWindowTheme(UiInstance& instance)
{
    // The step is recorded before the preference is read, so the trace shows the call even when no
    // theme is sent.
    startupTrace(instance).steps.push_back("updateSystemWindowTheme");
    const ThemeMode preference = MyTheme::getThemeModePreference(instance);
    // With the system preference there is no explicit theme to send, and the host is not called.
    if (preference == ThemeMode::system) {
        return;
    }
    instance.spawn(windowUtil(instance).changeSystemWindowTheme(
                       preference == ThemeMode::light ? SystemWindowTheme::light : SystemWindowTheme::dark),
                   "setWindowTheme");
}

void windowOnTop(UiInstance& instance, std::optional<int> windowId)
{
    log::info(kLogTarget, "Bring window '" + (windowId ? std::to_string(*windowId) : std::string("null")) + "' on top");
    if (windowId) {
        instance.host().multiWindow().focus(*windowId);
        instance.host().multiWindow().show(*windowId);
        nlohmann::ordered_json argument = nlohmann::ordered_json::object();
        argument["id"] = *windowId;
        instance.spawn(
            [](UiInstance& i, nlohmann::ordered_json argument) -> Task<void> {
                (void)co_await tarnwickWinManager(i).call(WindowType::Main, "show", std::move(argument));
            }(instance, std::move(argument)),
            "show");
        return;
    }
    auto& control = instance.mainWindowControl();
    // A minimized window is restored first, then shown and focused.
    if (stateGlobal(instance).isMinimized) {
        control.restore();
    }
    control.show();
    control.focus();
    // Id 0 stands for the main window here; the branch for a given id returns before this and does
    // not register it.
    registerActiveWindow(instance, 0);
}

void setResizable(UiInstance& instance, bool on)
{
    instance.mainWindowControl().setResizable(on);
}

void disableWindowMovable(UiInstance& instance, std::optional<int> windowId)
{
    if (windowId) {
        instance.host().multiWindow().setMovable(*windowId, false);
    } else {
        instance.mainWindowControl().setMovable(false);
    }
}

Task<void> onActiveWindowChanged(UiInstance& instance)
{
    auto& manager = tarnwickWinManager(instance);
    log::info(kLogTarget, "[MultiWindowHandler] active window changed: " + idsText(manager.activeWindows));
    // While any window is still active nothing is closed. An empty set is what starts the shutdown
    // below.
    if (!manager.activeWindows.empty()) {
        co_return;
    }
    try {
        co_await manager.closeAllSubWindows();
    } catch (const std::exception& e) {
        // The error is only logged, so a sub window that fails to close does not keep the main
        // window from closing.
        log::error(kLogTarget, std::string("closeAllSubWindows failed: ") + e.what());
    }
    log::info(kLogTarget, "Start closing Tarnwick...");
    auto& control = instance.mainWindowControl();
    // Lifted before close(), so that the window's own close prevention does not hold the request
    // back.
    control.setPreventClose(false);
    control.close();
    // The ticks outlive this window: their channel is their own, not the closing window's.
    std::shared_ptr<host::MethodChannel> channel = instance.host().makeHostChannel(nullptr);
    periodicImmediate(instance.scheduler(), kTerminatePeriodMs,
                      [channel] { channel->invoke("terminate", nullptr, nullptr); });
}

void checkUpdate(UiInstance& instance)
{
    startupTrace(instance).steps.push_back("checkUpdate");
    // A core call that fails counts as not custom, so the check goes on.
    if (callCore(instance, [](auto& core) { return core.isCustomClient(); }).value_or(false)) {
        return;
    }
    // Registered before the core is asked below, so the event cannot arrive with no handler in
    // place.
    platformFFI(instance).registerEventHandler("check_software_update_finish", "check_software_update_finish",
                                               [&instance](const PlatformFFI::Event& event) -> Task<void> {
                                                   auto url = event.find("url");
                                                   // An event without a "url" string leaves the known
                                                   // update URL as it was.
                                                   if (url != event.end() && url->is_string()) {
                                                       stateGlobal(instance).updateUrl.set(url->get<std::string>());
                                                   }
                                                   // This is what makes the lambda a coroutine: nothing
                                                   // else in it awaits, and without it there would be
                                                   // no Task to return.
                                                   co_return;
                                               });
    instance.spawn(
        [](UiInstance& i) -> Task<void> {
            co_await i.delay(kUpdateCheckDelayMs);
            // The URL reaches the UI through the event handler above; the result here is only
            // looked at for an error.
            auto asked = co_await callCore(i, [](auto& core) { return core.mainGetSoftwareUpdateUrl(); });
            if (!asked) {
                log::warn(kLogTarget, "mainGetSoftwareUpdateUrl failed: " + asked.error().message);
            }
        }(instance),
        "checkUpdate");
}

Task<bool> callMainCheckSuperUserPermission(UiInstance& instance)
{
    auto granted = co_await callCore(instance, [](auto& core) { return core.mainCheckSuperUserPermission(); });
    // Runs once the permission answer is in, whether it was granted, refused or failed. A failed
    // call is then returned as not granted.
    windowOnTop(instance);
    co_return granted.value_or(false);
}

Task<void> start_service(UiInstance& instance)
{
    // Only an installed client asks for permission, and a refusal leaves the option untouched.
    // Otherwise, also when the core call fails, the option is written straight away.
    if (callCore(instance, [](auto& core) { return core.mainIsInstalled(); }).value_or(false)) {
        if (!co_await callMainCheckSuperUserPermission(instance)) {
            co_return;
        }
    }
    co_await mainSetBoolOption(instance, "stop-service", false);
}

bool isInHomePage(UiInstance& instance)
{
    // find only looks the controller up, so asking does not create one; without a controller the
    // answer is false.
    auto controller = instance.registry().find<DesktopTabController>();
    return controller && controller->state().selected == 0;
}

WindowSize getIncomingOnlySettingsSize()
{
    return {768, 600};
}

WindowSize getIncomingOnlyHomeSize()
{
    // The content and the window's frame around it.
    return {kIncomingOnlyHomeContentSize.width + 2, kIncomingOnlyHomeContentSize.height + 38};
}

// Gives a reference to the stored size, which starts as the constant content size. A caller that
// writes to it changes what the overload below returns for this instance.
WindowSize& imcomingOnlyHomeSize(UiInstance& instance)
{
    return instance.registry().permanent<WindowSize>(
        "imcomingOnlyHomeSize", [] { return std::make_shared<WindowSize>(kIncomingOnlyHomeContentSize); });
}

WindowSize getIncomingOnlyHomeSize(UiInstance& instance)
{
    const WindowSize column = imcomingOnlyHomeSize(instance);
    // The same frame margins as in the overload without an instance, added to the stored size: a
    // column of 300 by 400 gives 302 by 438. The two have to change together.
    return {column.width + 2, column.height + 38};
}

bool isPointInRect(double x, double y, const host::Rect& rect)
{
    // All four edges belong to the rectangle: with x 10 and width 100, both 10 and 110 are inside.
    // A point on the edge shared by two adjoining rectangles is in both.
    return rect.x <= x && x <= rect.x + rect.width && rect.y <= y && y <= rect.y + rect.height;
}

QWidget* workaroundWindowBorder(UiInstance&, QWidget* view)
{
    // The view is handed back as it is, with no widget put around it.
    return view;
}

std::string svcStatusText(SvcStatus status)
{
    switch (status) {
    case SvcStatus::notReady:
        return "SvcStatus.notReady";
    case SvcStatus::connecting:
        return "SvcStatus.connecting";
    case SvcStatus::ready:
        return "SvcStatus.ready";
    }
    // Only a value outside the enumerators gets here, and it reads as not ready.
    return "SvcStatus.notReady";
}

std::string locationStatusText(LocationStatus status)
{
    switch (status) {
    case LocationStatus::bread:
        return "LocationStatus.bread";
    case LocationStatus::pathLocation:
        return "LocationStatus.pathLocation";
    case LocationStatus::fileSearchBar:
        return "LocationStatus.fileSearchBar";
    }
    return "LocationStatus.bread";
}

std::string desktopTypeText(DesktopType type)
{
    return "DesktopType." + std::string(desktopTypeName(type));
}

} // namespace ui
