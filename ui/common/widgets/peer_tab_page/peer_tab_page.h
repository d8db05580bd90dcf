#pragma once

// The peer pane of the connection page: a 32 px header and the current tab's view below it. The
// header holds the tab switch bar, the search bar, the refresh buttons of the address-book and
// group tabs, the multi-selection button, the view and sort drop-downs and the tag-panel toggle;
// while multi-selection is on, the multi-selection bar replaces it. Everything follows the
// window-wide root's PeerTabModel. GUI thread.

#include "multi_selection_bar.h"
#include "peer_search_bar.h"
#include "peer_tab_dropdowns.h"
#include "peer_tab_switch_bar.h"
#include "refresh_widget.h"

#include <peer_tab_model.h>
#include <scheduler.h>
#include <ui_instance.h>

#include <QStackedLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace ui {

class PeerTabPage : public QWidget
{
public:
    static constexpr int kHeaderHeight = 32;
    static constexpr int kViewMargin = 12;

    // A tab: its view and the optional load, given the optional hint (none forces a pull).
    struct TabEntry
    {
        QWidget* view = nullptr;
        std::function<void(std::optional<bool> hint)> load;
    };

    explicit PeerTabPage(UiInstance& instance, QWidget* parent = nullptr);
    ~PeerTabPage() override;

    PeerTabModel& model() { return m_model; }
    const std::array<TabEntry, kPeerTabCount>& entries() const { return m_entries; }
    TabEntry& entry(PeerTabIndex tab) { return m_entries[std::size_t(tab)]; }
    // Empties the shown list when the tab changes, makes it current and starts its load with the
    // hint false; numbers outside the tabs do nothing.
    void handleTabSelection(int tab);
    // A tap on a tab: unless "peer-tab-index" is fixed, handleTabSelection and the number stored.
    void tapTab(int tab);
    // The view shown now, or the empty area while every tab is hidden.
    QWidget* shownView() const;
    QWidget* emptyArea() const { return m_empty; }
    void openVisibilityMenu(QPoint globalPosition);
    void toggleTagPanel();
    // Follows the model now.
    void rebuild();

    QWidget& header() { return *m_header; }
    PeerTabSwitchBar& switchBar() { return *m_switchBar; }
    PeerSearchBar& searchBar() { return *m_search; }
    RefreshWidget& abRefresh() { return *m_abRefresh; }
    RefreshWidget& groupRefresh() { return *m_groupRefresh; }
    HoverAction& multiSelectButton() { return *m_multiSelect; }
    PeerViewDropdown& viewDropdown() { return *m_viewDropdown; }
    PeerSortDropdown& sortDropdown() { return *m_sortDropdown; }
    HoverAction& tagToggle() { return *m_tagToggle; }
    MultiSelectionBar& multiSelectionBar() { return *m_multiBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadLocalOptions();
    QWidget* buildHeaderRow();
    void refreshHeader();
    void followCurrentBook();

    UiInstance& m_instance;
    PeerTabModel& m_model;
    const bool m_visibleFixed;
    std::array<TabEntry, kPeerTabCount> m_entries;
    TimerHandle m_repair;
    // The current address book's loading flag, followed across book changes.
    Rx<bool> m_abLoading{false};
    QMetaObject::Connection m_bookLoading;

    QStackedLayout* m_headerStack;
    QWidget* m_header;
    PeerTabSwitchBar* m_switchBar;
    PeerSearchBar* m_search;
    RefreshWidget* m_abRefresh;
    RefreshWidget* m_groupRefresh;
    HoverAction* m_multiSelect;
    PeerViewDropdown* m_viewDropdown;
    PeerSortDropdown* m_sortDropdown;
    HoverAction* m_tagToggle;
    MultiSelectionBar* m_multiBar;
    QStackedLayout* m_views;
    QWidget* m_empty;
};

} // namespace ui
