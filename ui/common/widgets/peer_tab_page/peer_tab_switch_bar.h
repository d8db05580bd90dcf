#pragma once

// The peer pane's tab switch bar: one icon per shown tab, in the model's order, with the tab's
// name as tooltip; the current one in the selected colour with a 2 px underline. The tabs are
// dragged by themselves: QTabBar moves them live, so the bar notes the dragged tab's position at
// press and release and reorders the model once, on release; then it follows the model again.
// A right click opens the visibility menu. GUI thread.

#include <menu_entries.h>
#include <peer_tab_model.h>
#include <ui_instance.h>

#include <QTabBar>

#include <functional>
#include <vector>

namespace ui {

// The icon of a tab number: clock, star, compass, address book, device group; a help icon else.
QString peerTabIconPath(int tab);

// The model's reorder target for a tab dragged from `from` to `to` (positions in the bar): the
// model names the position before which the tab lands, counted before its removal.
int reorderTarget(int from, int to);

// One check box per tab in `tabOrder`, disabled tabs left out, checked while the tab is visible;
// toggling calls setTabVisible and keeps the menu open. Inert while "peer-tab-visible" is fixed.
MenuEntries visibilityMenuEntries(PeerTabModel& model, bool visibleFixed);
// The visibility menu at a global position; answers the popup.
QWidget* openVisibilityMenu(UiInstance& instance, PeerTabModel& model, bool visibleFixed, QPoint globalPosition);

class PeerTabSwitchBar : public QTabBar
{
public:
    // `onTap` gets the tab number of a tap; `onMenu` the global position of a right click.
    PeerTabSwitchBar(UiInstance& instance, PeerTabModel& model, std::function<void(int)> onTap,
                     std::function<void(QPoint)> onMenu, QWidget* parent = nullptr);

    // The tab numbers shown, in order.
    std::vector<int> shownTabs() const;
    // Follows the model: the tabs, their icons and the current one.
    void rebuild();
    // A tap on the tab at `position`, as a click does.
    void tapAt(int position);
    // A drag of the tab at `from` dropped at `to`, as the mouse does.
    void dropped(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    UiInstance& m_instance;
    PeerTabModel& m_model;
    std::function<void(int)> m_onTap;
    std::function<void(QPoint)> m_onMenu;
    int m_pressedAt = -1;
    int m_draggedAt = -1;
    bool m_rebuilding = false;
};

} // namespace ui
