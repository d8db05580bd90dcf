/*
 * Shows the model's tabs as a bar and as a menu of switches, while order, visibility and the
 * current tab stay in the model. A mouse release is resolved into a tap, handed to the owner's
 * callback, or a drop, written to the model as one reorder. Both end in rebuild(), which brings
 * the bar back in line with the model. Each bar tab carries its tab number as data, because
 * positions and numbers differ once tabs are hidden or moved. The bar does not watch the model, so
 * other changes need a call to rebuild().
 */
#include "peer_tab_switch_bar.h"

#include "hover_action.h"

#include <my_group_panel.h>
#include <tab_strip.h>
#include <theme.h>

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace ui {

QString peerTabIconPath(int tab)
{
    switch (tab) {
    case 0:
        return QStringLiteral(":/assets/clock.svg");
    case 1:
        return QStringLiteral(":/assets/star.svg");
    case 2:
        return QStringLiteral(":/assets/compass.svg");
    case 3:
        return QStringLiteral(":/assets/address-book.svg");
    case 4:
        return deviceGroupIconPath();
    default:
        return QStringLiteral(":/assets/help.svg");
    }
}

// A move right must name the slot after the destination, because the dragged tab still counts: 0
// to 2 gives 3, while 3 to 1 stays 1.
int reorderTarget(int from, int to)
{
    return to > from ? to + 1 : to;
}

MenuEntries visibilityMenuEntries(PeerTabModel& model, bool visibleFixed)
{
    MenuEntries entries;
    PeerTabModel* tabs = &model;
    for (int tab : model.tabOrder()) {
        // The range is tested first because the number indexes both the enabled and the visible
        // flags.
        if (tab < 0 || tab >= kPeerTabCount || !model.tabEnabled()[std::size_t(tab)]) {
            continue;
        }
        // This is a copy of the flag taken when the menu is built. The model is changed through
        // the callback, which holds a plain pointer, so the model must outlive the entries.
        auto shown = std::make_shared<Rx<bool>>(model.tabVisible()[std::size_t(tab)]);
        MenuEntryOptions options;
        options.enabled = std::make_shared<Rx<bool>>(!visibleFixed);
        options.padding = QMargins(12, 0, 12, 0);
        entries.push_back(std::make_shared<MenuEntrySwitchSync>(
            shown,
            [tabs, tab, visibleFixed](bool visible) -> Task<void> {
                // Tested again here although the entry is disabled, since setOption() can be
                // called without going through the check box.
                if (!visibleFixed) {
                    tabs->setTabVisible(tab, visible);
                }
                co_return;
            },
            model.tabTooltip(tab), std::move(options)));
    }
    return entries;
}

QWidget* openVisibilityMenu(UiInstance& instance, PeerTabModel& model, bool visibleFixed, QPoint globalPosition)
{
    auto* menu =
        new PopupMenu(instance, buildMenuItems(instance, visibilityMenuEntries(model, visibleFixed), MenuConfig{}));
    menu->setObjectName("peerTabVisibilityMenu");
    return showRightMenu(instance, menu, globalPosition);
}

PeerTabSwitchBar::PeerTabSwitchBar(UiInstance& instance, PeerTabModel& model, std::function<void(int)> onTap,
                                   std::function<void(QPoint)> onMenu, QWidget* parent)
    : QTabBar(parent)
    , m_instance(instance)
    , m_model(model)
    , m_onTap(std::move(onTap))
    , m_onMenu(std::move(onMenu))
{
    setObjectName("peerTabSwitchBar");
    setMovable(true);
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setIconSize(QSize(18, 18));
    const auto& theme = MyTheme::current(instance);
    setStyleSheet(QString("QTabBar::tab { padding: 4px 6px; margin-right: 2px; border: none;"
                          " border-bottom: 2px solid transparent; background: transparent; border-radius: 0; }"
                          " QTabBar::tab:selected { border-bottom: 2px solid %1; }"
                          " QTabBar::tab:hover:!selected { background: %2; border-radius: 6px; }")
                      .arg(theme.scheme.primary.name(), theme.scheme.surfaceContainerHigh.name()));
    // QTabBar reports moves while the drag is still going on. Following them keeps the dragged
    // tab's present position: after moves 0 to 1 and 1 to 2, m_draggedAt is 2. Moves of other tabs
    // don't match `from` and are ignored.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (!m_rebuilding && from == m_draggedAt) {
            m_draggedAt = to;
        }
    });
    rebuild();
}

std::vector<int> PeerTabSwitchBar::shownTabs() const
{
    std::vector<int> tabs;
    for (int i = 0; i < count(); ++i) {
        tabs.push_back(tabData(i).toInt());
    }
    return tabs;
}

void PeerTabSwitchBar::rebuild()
{
    m_rebuilding = true;
    const auto order = m_model.visibleEnabledOrderedIndexs();
    // Tabs are recreated only when the order differs. After a drag the bar usually has the model's
    // order already, and just icons, tooltips and selection are refreshed.
    if (shownTabs() != order) {
        while (count() > 0) {
            removeTab(count() - 1);
        }
        for (int tab : order) {
            const int at = addTab(QString());
            setTabData(at, tab);
        }
    }
    const auto& scheme = MyTheme::current(m_instance).scheme;
    for (int i = 0; i < count(); ++i) {
        const int tab = tabData(i).toInt();
        const bool current = tab == m_model.currentTab();
        setTabIcon(i,
                   QIcon(tintedSvg(peerTabIconPath(tab), current ? scheme.primary : scheme.onSurfaceVariant, 18, 2.0)));
        setTabToolTip(i, QString::fromStdString(m_model.tabTooltip(tab)));
        // If the model's current tab is not among those shown, nothing matches here and the bar
        // keeps whatever selection it has.
        if (current) {
            setCurrentIndex(i);
        }
    }
    m_rebuilding = false;
}

void PeerTabSwitchBar::tapAt(int position)
{
    if (position >= 0 && position < count() && m_onTap) {
        m_onTap(tabData(position).toInt());
    }
    // QTabBar selects a clicked tab by itself. If the callback left the model's current tab alone,
    // this puts the selection back.
    rebuild();
}

void PeerTabSwitchBar::dropped(int from, int to)
{
    if (from != to && from >= 0 && to >= 0) {
        m_model.reorder(from, reorderTarget(from, to));
    }
    rebuild();
}

void PeerTabSwitchBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // tabAt() answers -1 for a press beside the tabs, and the release then stops early.
        m_pressedAt = tabAt(event->position().toPoint());
        m_draggedAt = m_pressedAt;
    }
    QTabBar::mousePressEvent(event);
}

void PeerTabSwitchBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first so that it ends its own drag before rebuild() may remove tabs.
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressedAt < 0) {
        return;
    }
    const int from = m_pressedAt;
    const int to = m_draggedAt;
    // Cleared before the tap or drop is handled, so that the callbacks and the rebuild find no
    // drag pending.
    m_pressedAt = m_draggedAt = -1;
    if (from != to) {
        // The bar already shows the new order; the model gets it once.
        dropped(from, to);
    } else if (tabAt(event->position().toPoint()) == from) {
        tapAt(from);
    } else {
        // The press began on a tab but ended elsewhere without a move: no tap, only the selection
        // is brought back to the model's.
        rebuild();
    }
}

void PeerTabSwitchBar::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_onMenu) {
        m_onMenu(event->globalPos());
    }
    event->accept();
}

} // namespace ui
