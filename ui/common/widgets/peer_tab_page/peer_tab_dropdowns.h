#pragma once

// The view and sort drop-downs of the peer pane's header. Each is an 18 px icon that remembers
// where it was pressed and opens there a popup menu with a disabled header and radio rows 36 px
// high. The view menu stores "peer-card-ui-type" and closes on a choice (its radios are disabled
// while that option is fixed); the sort menu stores "peer-sorting" and stays open. GUI thread.

#include "hover_action.h"

#include <peer_tab_model.h>
#include <popup_menu.h>
#include <radio_row.h>
#include <ui_instance.h>

#include <QPoint>
#include <QPointer>

#include <string>
#include <vector>

namespace ui {

// The view icon of a layout: a grid, stacked bars, a list.
QString peerUiTypeIconPath(PeerUiType type);

class PeerViewDropdown : public HoverAction
{
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kElevation = 8;

    explicit PeerViewDropdown(UiInstance& instance, QWidget* parent = nullptr);

    // The header and the three rows, grid, tile and list; the rows are kept for tests.
    PopupMenuItems menuItems();
    const std::vector<QPointer<RadioRow>>& rows() const { return m_rows; }
    void openMenu();
    void choose(PeerUiType type, QWidget* from);

private:
    UiInstance& m_instance;
    QPoint m_pressed;
    std::vector<QPointer<RadioRow>> m_rows;
};

class PeerSortDropdown : public HoverAction
{
public:
    // Repairs a sort key that is none of the four: "Remote ID", stored.
    explicit PeerSortDropdown(UiInstance& instance, QWidget* parent = nullptr);

    PopupMenuItems menuItems();
    const std::vector<QPointer<RadioRow>>& rows() const { return m_rows; }
    void openMenu();
    void choose(const std::string& key);

private:
    UiInstance& m_instance;
    QPoint m_pressed;
    std::vector<QPointer<RadioRow>> m_rows;
};

} // namespace ui
