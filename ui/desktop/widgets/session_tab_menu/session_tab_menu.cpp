#include "session_tab_menu.h"

#include <QBoxLayout>
#include <QMenu>
#include <QMouseEvent>

namespace ui {

SessionTabMenu::SessionTabMenu(std::function<bool()> canOpen, std::function<std::vector<TabMenuEntry>()> itemsBuilder,
                               QWidget* labelRow, QWidget* parent)
    : QWidget(parent)
    , m_canOpen(std::move(canOpen))
    , m_itemsBuilder(std::move(itemsBuilder))
    , m_labelRow(labelRow)
    , m_menu(new QMenu(this))
{
    setObjectName("sessionTabMenu");
    m_menu->setObjectName("tabMenu");
    m_menu->setMinimumWidth(kMinimumWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labelRow);
    m_labelRow->installEventFilter(this);
}

bool SessionTabMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_labelRow && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->buttons() == Qt::RightButton && m_canOpen && m_canOpen()) {
            open(press->position().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SessionTabMenu::open(QPoint local)
{
    m_entries = m_itemsBuilder ? m_itemsBuilder() : std::vector<TabMenuEntry>{};
    m_menu->clear();
    for (const auto& entry : m_entries) {
        if (entry.divider) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString::fromStdString(entry.label));
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [onTap = entry.onTap] {
            if (onTap) {
                onTap();
            }
        });
    }
    m_menu->popup(m_labelRow->mapToGlobal(local));
}

} // namespace ui
