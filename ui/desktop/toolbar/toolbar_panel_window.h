#pragma once

// The main window's side of the floating toolbar panel: a window of its own, kept beside the
// main window by the host, that draws the selected tab's overlay bar while the main window is
// not in full screen. One per UI instance; only the main window (window id below 1) uses it.
// Bars claim and release it; one synchronisation pass at a time creates the panel window once,
// sends the bar's values only when their text changed and "show" only when the size changed, and
// tracks where the host put the panel. The panel's presses come back through onPanelCall. Any
// failure disables the panel for the life of the main window: the bars then stay in their pages.
// GUI thread.

#include "session_toolbar_view.h"
#include "toolbar_panel_messages.h"

#include <pending.h>
#include <rx.h>
#include <task.h>

#include <nlohmann/json.hpp>

#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

namespace ui {

class UiInstance;

inline constexpr const char* kToolbarPanelTitle = "Varno toolbar panel";
inline constexpr const char* kToolbarPanelMethod = "varno_toolbar_panel";
inline constexpr std::int64_t kPanelReadyTimeoutMs = 15000;

// What the panel needs of the overlay bar that claims it.
class ToolbarPanelOwner
{
public:
    virtual ~ToolbarPanelOwner() = default;

    virtual std::string peerId() const = 0;
    // The values the panel draws (the main window's brightness and translated labels included).
    virtual PanelState panelState() const = 0;
    // 56 wide, the vertical bar's length high.
    virtual QSize panelSize() const = 0;
    // The bar's callbacks, which the panel's presses call.
    virtual SessionToolbarViewSpec panelView() const = 0;
    // Opens the bar's "More" menu at the main window's edge on the panel's side.
    virtual void showMenu(const PanelPlacement& placement) = 0;
};

// The top of the panel's "More" button in the main window: below the display group when the bar
// has one.
double panelMenuTop(const PanelPlacement& placement, int displays);
// Where the menu opens: from the main window's edge on the panel's side, level with "More".
QRect panelMenuRect(const PanelPlacement& placement, int displays, QSize mainWindow);

class ToolbarPanelWindow
{
public:
    explicit ToolbarPanelWindow(UiInstance& instance);
    ToolbarPanelWindow(const ToolbarPanelWindow&) = delete;
    ToolbarPanelWindow& operator=(const ToolbarPanelWindow&) = delete;

    static ToolbarPanelWindow& of(UiInstance& instance);

    // The panel is used at all: only in the main window, and until the first failure.
    Rx<bool> enabled{false};
    // The bar the panel shows, once its placement is known; null otherwise. For comparison only:
    // the bar may be gone before the next pass clears it.
    Rx<const ToolbarPanelOwner*> current{nullptr};

    bool showsTab(const std::string& peerId) const;
    void claim(const std::shared_ptr<ToolbarPanelOwner>& owner);
    // Only the owner releases.
    void release(const ToolbarPanelOwner* owner);

    // A press in the panel (an action JSON text). Answers nothing.
    Task<std::optional<nlohmann::ordered_json>> onPanelCall(std::string text);

    std::optional<PanelPlacement> placement() const { return m_placement; }
    std::optional<int> panelWindowId() const { return m_panelId; }

private:
    void requestSync();
    Task<void> run();
    // The failure, when the pass failed.
    Task<std::optional<std::string>> syncOnce();
    Task<std::optional<std::string>> ensureWindow();
    Task<bridge::Result<nlohmann::ordered_json, bridge::BridgeError>> callChannel(std::string method,
                                                                                  nlohmann::ordered_json argument);
    void applyPlacement(const nlohmann::ordered_json& reply);
    void onChannel(const std::string& method, const nlohmann::ordered_json& argument);
    std::shared_ptr<ToolbarPanelOwner> currentBar() const;

    UiInstance& m_instance;
    std::weak_ptr<ToolbarPanelOwner> m_owner;
    const ToolbarPanelOwner* m_ownerId = nullptr;
    std::weak_ptr<ToolbarPanelOwner> m_current;
    std::optional<int> m_panelId;
    std::optional<bridge::Pending<void>> m_ready;
    std::optional<bridge::Resolver<void>> m_readyResolver;
    std::optional<std::string> m_lastState;
    std::optional<QSize> m_lastSize;
    std::optional<PanelPlacement> m_placement;
    bool m_running = false;
    bool m_dirty = false;
};

} // namespace ui
