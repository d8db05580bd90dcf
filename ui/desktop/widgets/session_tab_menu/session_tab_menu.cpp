/*
 * Turns a right-click on a tab's label row into a freshly filled popup menu. The event filter sees
 * the press first, asks `m_canOpen` and hands the position to `open()`, which refills the one menu
 * object and returns while the menu is still showing. Row and menu are Qt children of the widget
 * and go with it.
 */
#include "session_tab_menu.h"

#include <QBoxLayout>
#include <QMenu>
#include <QMouseEvent>

namespace ui {

SessionTabMenu::SessionTabMenu(std::function<bool()> canOpen, std::function<std::vector<TabMenuEntry>()> itemsBuilder,
                               QWidget* parent)
    : QWidget(parent)
    , m_canOpen(std::move(canOpen))
    , m_itemsBuilder(std::move(itemsBuilder))
    , m_labelRow(new QWidget(this))
{
    setObjectName("sessionTabMenu");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labelRow);
    m_labelRow->installEventFilter(this);
}

QMenu& SessionTabMenu::menu()
{
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setObjectName("tabMenu");
        m_menu->setMinimumWidth(kMinimumWidth);
    }
    return *m_menu;
}

bool SessionTabMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_labelRow && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->buttons() == Qt::RightButton && m_canOpen && m_canOpen()) {
            open(press->position().toPoint());
            // Consumes the press, so the row does not also act on the one that opened the menu.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SessionTabMenu::open(QPoint local)
{
    m_entries = m_itemsBuilder ? m_itemsBuilder() : std::vector<TabMenuEntry>{};
    QMenu& shown = menu();
    // Drops the last opening's actions together with their connections; without this the entries
    // would pile up.
    shown.clear();
    for (const auto& entry : m_entries) {
        if (entry.divider) {
            shown.addSeparator();
            continue;
        }
        QAction* action = shown.addAction(QString::fromStdString(entry.label));
        action->setEnabled(entry.enabled);
        // The slot holds its own copy of the callback, so it does not depend on `m_entries`, which
        // the next opening replaces.
        connect(action, &QAction::triggered, this, [onTap = entry.onTap] {
            if (onTap) {
                onTap();
            }
        });
    }
    shown.popup(m_labelRow->mapToGlobal(local));
}

} // namespace ui
