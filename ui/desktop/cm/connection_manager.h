#pragma once

// The connection-manager window's content, chosen again at every change of the server model: one
// card when every connection is a remote-desktop one, tabs (one per connection, each the card
// beside the side page) as soon as another kind exists, and "Waiting" with a title bar when there
// is none. Each build first fits the window (CmWindowFit).

#include "cm_window_fit.h"
#include "connection_card.h"

#include <desktop_tab.h>

#include <ffi.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace ui::cm {

enum class CmFace
{
    waiting,
    card,
    tabs,
};

class ConnectionManager : public QWidget
{
public:
    static constexpr int kTabLabelWidth = 100;
    static constexpr int kBadgeSpacing = 4;
    static constexpr std::int64_t kTabTooltipMs = 1000;

    ConnectionManager(UiInstance& instance, std::shared_ptr<FFI> root, QWidget* parent = nullptr);
    ~ConnectionManager() override;

    CmFace face() const { return m_face; }
    // The shown card's holder (card face), the tab frame (tabs face) or the waiting column.
    ConnectionCard* card() const { return m_card; }
    DesktopTab* tabs() const { return m_tabs; }
    QWidget* waiting() const { return m_waiting; }
    CmWindowFit& fit() { return m_fit; }
    Rx<bool>& pageBlock() { return m_pageBlock; }
    Rx<bool>& sidePageBlock() { return m_sidePageBlock; }

    // The tab frame's close handler: true when the window closes.
    Task<bool> handleWindowCloseButton();
    // The tab controller's selection callback, with the tab's key.
    void onTabSelected(const std::string& key);
    // Closes the window, which ends every connection and then the host.
    std::function<void()> closeWindow;

private:
    void build();
    // The waiting column or the tab frame; none for the card face, whose holder puts the card in.
    void setFace(CmFace face, QWidget* content);
    QWidget* buildWaiting();
    QWidget* buildTabs(DesktopTab*& tabs);
    QWidget* buildTabPage(std::int32_t connId);
    void reevaluateBlocks();
    // Tab pages live in the tab frame while it shows, else in a hidden holder of the manager.
    // The holder is outside the window: pages no tab shows are not styled by the window's sheet
    // (a polish of each of their widgets) until the tabs show them.
    void parkPages();
    // Only the selected tab's page holds its card, and only while the tabs show.
    void activatePages();
    void dropParkedPages();

    UiInstance& m_instance;
    std::shared_ptr<FFI> m_root;
    ServerModel& m_server;
    Rx<bool> m_pageBlock{false};
    Rx<bool> m_sidePageBlock{false};
    CmFace m_face = CmFace::waiting;
    QPointer<QWidget> m_content;
    QPointer<ConnectionCard> m_card;
    QPointer<DesktopTab> m_tabs;
    QPointer<QWidget> m_waiting;
    std::unique_ptr<QWidget> m_park;
    CmWindowFit m_fit;
    TaskSet m_tasks;
};

} // namespace ui::cm
