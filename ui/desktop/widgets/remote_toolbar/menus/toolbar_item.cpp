#include "toolbar_item.h"

#include <QHBoxLayout>

namespace ui {

ToolbarItem::ToolbarItem(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // As wide as its button: a toolbar never squeezes an item.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarItem::setButton(QWidget* button)
{
    if (m_button) {
        m_button->hide();
        m_button->deleteLater();
    }
    m_button = button;
    if (button) {
        layout()->addWidget(button);
        button->show();
    }
    // An item not yet placed in a toolbar stays as it is: showing it would open a window of its own.
    if (!button) {
        hide();
    } else if (parentWidget()) {
        show();
    }
    updateGeometry();
}

} // namespace ui
