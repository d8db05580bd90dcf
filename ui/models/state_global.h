#pragma once

// The state of one window (one UI instance) that no session model owns: its window id, full
// screen and maximized flags with the sizes derived from them, focus, the keyboard input source,
// the service status, the update link, per-peer relative-mouse flags and resolution choices.

#include <core_result.h>
#include <rx.h>
#include <task.h>

#include <map>
#include <optional>
#include <string>

namespace host {
class HostServices;
}

namespace ui {

class UiInstance;

enum class SvcStatus
{
    notReady,
    connecting,
    ready,
};

class StateGlobal
{
public:
    static constexpr double kResizeEdgeSize = 5.0;
    static constexpr double kWindowBorderWidth = 1.0;
    static constexpr int kTabBarHeight = 28;

    explicit StateGlobal(UiInstance& instance);

    int windowId = -1;
    Rx<bool> fullscreen{false};
    bool isMinimized = false;
    Rx<bool> isMaximized{false};
    Rx<bool> showTabBar{true};
    Rx<double> resizeEdgeSize{kResizeEdgeSize};
    Rx<double> windowBorderWidth{kWindowBorderWidth};
    Rx<SvcStatus> svcStatus{SvcStatus::notReady};
    Rx<bool> isFocused{false};
    Rx<bool> isPortrait{false};
    Rx<std::string> updateUrl;
    std::string inputSource;
    RxMap<std::string, bool> relativeMouseModeState;
    std::map<std::string, std::map<int, std::optional<std::string>>> lastResolutionGroupValues;
    // Video connections of the home page's refresh, written by its task.
    Rx<int> videoConnectionCount{0};

    int tabBarHeight() const { return fullscreen.get() ? 0 : kTabBarHeight; }

    // `procWnd`: also put the window itself into or out of full screen.
    void setFullscreen(bool value, bool procWnd = true);
    void setMaximized(bool value);
    double refreshResizeEdgeSize();
    std::string getInputSource(bool force = false);
    Task<void> setInputSource(std::string sessionId, std::string value);
    void resetLastResolutionGroupValues(const std::string& peerId);
    void setLastResolutionGroupValue(const std::string& peerId, int display, std::optional<std::string> value);
    std::optional<std::string> getLastResolutionGroupValue(const std::string& peerId, int display) const;

private:
    UiInstance& m_instance;
};

// The instance's window state, made on first use.
StateGlobal& stateGlobal(UiInstance& instance);
// The keyboard input source is "Input source 2": the UI turns key events into core calls.
bool isInputSourceUi(UiInstance& instance);

} // namespace ui
