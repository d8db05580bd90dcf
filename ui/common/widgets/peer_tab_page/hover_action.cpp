/*
 * Shows a tinted SVG icon in a fixed square box and turns mouse events into a tap. The hover
 * events and the setters here change state and request a repaint, and paintEvent() reads that
 * state back. setIcon() renders the artwork once into a cached pixmap, so a new colour needs
 * another setIcon() call while a rotation only repaints.
 */
#include "hover_action.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace ui {

QPixmap tintedSvg(const QString& path, const QColor& color, int size, qreal devicePixelRatio)
{
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        // The painter works in logical units: size 18 at ratio 2 fills a 36 by 36 pixel image. The
        // inner scope ends the painter before the image is moved from.
        QPainter painter(&image);
        QSvgRenderer(path).render(&painter, QRectF(0, 0, size, size));
        // Only the artwork's coverage stays; its colour becomes `color`.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), color);
    }
    return QPixmap::fromImage(std::move(image));
}

HoverAction::HoverAction(const QString& iconPath, const QColor& color, int iconSize, const QString& tooltip,
                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
    , m_onTap(std::move(onTap))
{
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    setIcon(iconPath, color);
}

void HoverAction::setHoverableWhenFalse(Rx<bool>* value)
{
    m_hoverableWhenFalse = value;
    if (value) {
        connect(value, &RxBase::changed, this, [this] { update(); });
    }
    update();
}

void HoverAction::setIcon(const QString& iconPath, const QColor& color)
{
    m_iconPath = iconPath;
    m_icon = tintedSvg(iconPath, color, m_iconSize, 2.0);
    update();
}

void HoverAction::setRotation(double degrees)
{
    m_rotation = degrees;
    update();
}

bool HoverAction::highlighted() const
{
    return m_hover || (m_hoverableWhenFalse && !m_hoverableWhenFalse->get());
}

void HoverAction::tap()
{
    if (m_onTap) {
        m_onTap();
    }
}

void HoverAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (highlighted()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_highlight);
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    // The highlight is drawn before this transform, so only the icon turns. Moving the origin to
    // the middle makes the rotation pivot on the icon's centre.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_rotation);
    painter.drawPixmap(QPointF(-m_iconSize / 2.0, -m_iconSize / 2.0), m_icon);
}

void HoverAction::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void HoverAction::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void HoverAction::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    if (m_onTapDown) {
        m_onTapDown(event->globalPosition().toPoint());
    }
}

void HoverAction::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press and a left release inside the box; dragging out before releasing
    // cancels it. Releasing another button in between clears m_pressed too, so the later left
    // release is no tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped) {
        tap();
    }
}

} // namespace ui
