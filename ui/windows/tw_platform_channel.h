#pragma once

// The client of the host channel of one window: window theme, unified title bar, clipping and
// frameless style, capture exclusion, pointer bumping and position, record-audio permission and
// termination. Answers of any shape are decoded to the replies the UI relies on, or none/false.

#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace ui {

enum class SystemWindowTheme
{
    light,
    dark,
};

enum class PermissionAuthorizeType
{
    undetermined,
    authorized,
    denied,
};

std::string systemWindowThemeText(SystemWindowTheme theme);
std::string permissionAuthorizeTypeText(PermissionAuthorizeType type);

struct HostPointer
{
    bool atTop = false;
    double dx = 0;
    double dy = 0;

    bool operator==(const HostPointer&) const = default;
};

// The host's answers as the UI reads them; anything else gives none (or false).
namespace host_replies {
using Json = nlohmann::ordered_json;
// A list of exactly two numbers: the window buttons' right edge and the title height.
std::optional<std::pair<double, double>> unifiedTitleBar(const Json& answer);
std::optional<double> windowButtonsWidth(const Json& answer);
bool isTrue(const Json& answer);
// A map with finite numbers "dx", "dy" (the offset from the window's centre) and "top" (the
// pointer at its screen's top edge).
std::optional<HostPointer> hostPointer(const Json& answer);
// An integer: above 0 authorized, 0 undetermined, below 0 denied.
std::optional<PermissionAuthorizeType> recordAudioPermission(const Json& answer);
} // namespace host_replies

// Methods the host may refuse throw their error to the caller's task where nothing catches it
// (the table's "not caught"); the others log and answer none or false.
class TwPlatformChannel
{
public:
    explicit TwPlatformChannel(UiInstance& instance)
        : m_instance(instance)
    {}

    Task<void> changeSystemWindowTheme(SystemWindowTheme theme);
    Task<std::optional<std::pair<double, double>>> useUnifiedTitleBar(bool compact);
    Task<std::optional<double>> getWindowButtonsWidth();
    Task<bool> setWindowClip(double width, double height, double radius);
    Task<bool> forceRepaint();
    Task<bool> focusWindow();
    Task<bool> setYieldToRemoteInput(bool on);
    Task<bool> setWindowExcludeFromCapture(bool on);
    Task<bool> setWindowFrameless();
    Task<bool> bumpMouse(int dx, int dy);
    Task<std::optional<HostPointer>> getHostPointer();
    // The usable screen size a window has outside full screen, as the host answers it; null when
    // the host fails.
    Task<nlohmann::ordered_json> getMacOSWorkAreaSize();
    void terminate();
    Task<bool> osxRequestAudio();
    Task<std::optional<PermissionAuthorizeType>> osxCanRecordAudio();

private:
    // The answer, null for none; throws the host's error.
    Task<nlohmann::ordered_json> invoke(std::string method, nlohmann::ordered_json argument);
    // False (logged with `what`) when the host fails.
    Task<bool> invokeChecked(std::string method, nlohmann::ordered_json argument);

    UiInstance& m_instance;
};

// The instance's client, made on first use (the host channel's `_windowUtil`).
TwPlatformChannel& windowUtil(UiInstance& instance);

} // namespace ui
