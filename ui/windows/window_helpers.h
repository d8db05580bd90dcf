#pragma once

// The window helpers every window kind shares: bring a window to the front, end the application
// when no window is left, the window theme, the update check, the service start, and a few
// sizes and texts.

#include <host_services.h>
#include <state_global.h>
#include <task.h>
#include <ui_instance.h>

#include <optional>
#include <set>
#include <string>

class QWidget;

namespace ui {

inline constexpr std::int64_t kTerminatePeriodMs = 30;
inline constexpr std::int64_t kUpdateCheckDelayMs = 1000;

// Sets the host's window theme unless the theme follows the system.
void updateSystemWindowTheme(UiInstance& instance);

// No id: the main window, restored first when minimized, shown, focused and marked active. An
// id: that window is focused and shown, and window 0 hears "show" so that it marks it active.
void windowOnTop(UiInstance& instance, std::optional<int> windowId = std::nullopt);

void setResizable(UiInstance& instance, bool on);
// The window (the main window without an id) is no longer moved by dragging its background.
void disableWindowMovable(UiInstance& instance, std::optional<int> windowId = std::nullopt);

// The main window's callback on the active windows: with none left, every sub-window saves and
// closes, the main window closes and the host is asked to terminate every 30 ms.
Task<void> onActiveWindowChanged(UiInstance& instance);

// Nothing in a custom client; else the update link arrives as "check_software_update_finish"
// after the core's check, asked 1 s later.
void checkUpdate(UiInstance& instance);

// When installed, only after the administrator's permission; then the option "stop-service" off.
Task<void> start_service(UiInstance& instance);
Task<bool> callMainCheckSuperUserPermission(UiInstance& instance);

// The main window's home tab is selected.
bool isInHomePage(UiInstance& instance);

struct WindowSize
{
    double width = 0;
    double height = 0;
};
inline constexpr WindowSize kIncomingOnlyHomeContentSize{280, 300};
WindowSize getIncomingOnlySettingsSize();
WindowSize getIncomingOnlyHomeSize();
// The incoming-only home's last measured column, 280 x 300 until measured; one per window.
WindowSize& imcomingOnlyHomeSize(UiInstance& instance);
// That column and the window's frame around it (2 x 38).
WindowSize getIncomingOnlyHomeSize(UiInstance& instance);

// Edges included.
bool isPointInRect(double x, double y, const host::Rect& rect);

// The view unchanged: no window border to work around on this platform.
QWidget* workaroundWindowBorder(UiInstance& instance, QWidget* view);

// "SvcStatus.ready", "LocationStatus.bread".
enum class LocationStatus
{
    bread,
    pathLocation,
    fileSearchBar,
};
std::string svcStatusText(SvcStatus status);
std::string locationStatusText(LocationStatus status);
std::string desktopTypeText(DesktopType type);

} // namespace ui
