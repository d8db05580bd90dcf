/*
 * Makes a whole list row act as its radio: a left release inside the row becomes a click on the
 * radio, whose handler reports the value.
 */
#include "radio_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace ui {

RadioRow::RadioRow(QWidget* title, QString value, const QString& groupValue,
                   std::function<void(const QString&)> onChanged, bool dense, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
    , m_radio(new QRadioButton)
{
    auto* row = new QHBoxLayout(this);
    // Compact density; dense rows are tighter still.
    row->setContentsMargins(dense ? 8 : 16, dense ? 0 : 4, dense ? 8 : 16, dense ? 0 : 4);
    row->addWidget(title, 1);
    row->addWidget(m_radio);
    m_radio->setAutoExclusive(false);
    m_radio->setChecked(m_value == groupValue);
    connect(m_radio, &QRadioButton::clicked, this, [this] {
        // Without auto-exclusion a click toggles the radio, so one on a checked row would clear
        // it.
        m_radio->setChecked(true);
        if (m_onChanged) {
            m_onChanged(m_value);
        }
    });
}

void RadioRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the row before letting go chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_radio->click();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace ui
