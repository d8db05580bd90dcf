/*
 * Paints an icon on a rounded box and runs its press callback on click. Enter and leave events
 * drive two things together: the hover flag, which picks the box colour, and a one-shot timer that
 * shows the tooltip.
 */
#include "hover_icon_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace ui {

HoverIconButton::HoverIconButton(UiInstance& instance, Options options, QWidget* parent)
    : QAbstractButton(parent)
    , m_scheduler(instance.scheduler())
    , m_options(std::move(options))
{
    setObjectName("hoverIconButton");
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_options.tooltip);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_options.onPressed) {
            m_options.onPressed();
        }
    });
}

HoverIconButton::~HoverIconButton()
{
    // The timer's callback uses this button, so it must not outlive it.
    m_tooltipTimer.cancel();
}

QSize HoverIconButton::sizeHint() const
{
    // A 16 by 16 icon with 4 pixels of padding on each side asks for 24 by 24.
    return m_options.iconSize.grownBy(m_options.padding);
}

void HoverIconButton::enterEvent(QEnterEvent* event)
{
    setHover(true);
    if (!m_options.tooltip.isEmpty()) {
        // A repeated enter restarts the delay instead of leaving two timers running.
        m_tooltipTimer.cancel();
        m_tooltipTimer = m_scheduler.singleShot(kTooltipDelayMs, [this] {
            // Placed at the middle of the button's bottom edge.
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_options.tooltip, this);
        });
    }
    QAbstractButton::enterEvent(event);
}

void HoverIconButton::leaveEvent(QEvent* event)
{
    setHover(false);
    m_tooltipTimer.cancel();
    QToolTip::hideText();
    QAbstractButton::leaveEvent(event);
}

void HoverIconButton::setHover(bool hover)
{
    if (m_hover != hover) {
        m_hover = hover;
        update();
    }
}

void HoverIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(box, m_hover ? m_options.hoverColor : m_options.color);
    const QRect content = rect().marginsRemoved(m_options.padding);
    // In a button smaller than its hint the icon is limited to the space inside the padding.
    const QSize size = m_options.iconSize.boundedTo(content.size());
    const QRect iconRect(content.center() - QPoint(size.width() / 2, size.height() / 2), size);
    m_options.icon.paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace ui
