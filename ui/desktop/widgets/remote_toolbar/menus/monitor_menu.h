#pragma once

// The remote toolbar's monitor choice: one button per display (and one for all displays where
// the peer runs several UI sessions), either in the toolbar row or in a "Select Monitor"
// drop-down whose icon is a miniature of the peer's display layout; and the display switchers.

#include "monitor_geometry.h"
#include "toolbar_item.h"

#include <docking_geometry.h>
#include <icon_menu_button.h>

#include <memory>
#include <string>

namespace ui {

class FFI;

// Clockwise quarter turns of the drop-down's button on that edge.
int monitorMenuQuarterTurns(ToolbarEdge edge);

class MonitorMenu : public ToolbarItem
{
    Q_OBJECT

public:
    MonitorMenu(std::string peerId, std::shared_ptr<FFI> root, ToolbarEdge edge, QWidget* parent = nullptr);

    // The drop-down's button; null in row mode.
    IconSubmenuButton* submenuButton() const { return m_submenu; }
    int quarterTurns() const { return m_quarterTurns; }
    // In row mode the buttons themselves, in drop-down mode those of the open menu.
    std::vector<IconMenuButton*> monitorButtons() const;

private:
    void rebuild();
    QWidget* buildMonitorList(bool inRow);
    IconMenuButton* buildMonitorButton(int display, bool inRow, QWidget* parent);
    void onPressed(int display, bool inRow);

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
    ToolbarEdge m_edge;
    IconSubmenuButton* m_submenu = nullptr;
    int m_quarterTurns = 0;
};

// The main toolbar's switcher to the next display; hidden for fewer than two displays.
class MainMonitorSwitchButton : public ToolbarItem
{
    Q_OBJECT

public:
    MainMonitorSwitchButton(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent = nullptr);

private:
    void rebuild();

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
};

// Whether the collapsed toolbar shows its small switcher: both local monitor-switch options on
// (read through the core at each call), several displays and a privacy mode that allows it.
bool minimizedMonitorSwitchShown(FFI& root, const std::string& peerId);
// The cycle of the peer: its displays and its current one.
MonitorCycle monitorCycle(FFI& root, const std::string& peerId);
// Steps to the next display, in another window when the session shows displays apart.
void nextMonitor(FFI& root, const std::string& peerId);

} // namespace ui
