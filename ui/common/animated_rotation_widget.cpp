/*
 * Draws a hidden child widget through a rotated painter and adds one full turn for each press. The
 * target and the starting point are counted in turns, and the animation's value from 0 to 1 blends
 * between them, with a repaint at each new value. A left press followed by a release inside the
 * widget leads to press(), which may also be called directly.
 */
#include "animated_rotation_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

AnimatedRotationWidget::AnimatedRotationWidget(UiInstance& instance, QWidget* child, std::function<void()> onPressed,
                                               std::function<void(bool)> onHover, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_onPressed(std::move(onPressed))
    , m_onHover(std::move(onHover))
    , m_rotation(instance.scheduler(), kTurnMs)
{
    m_child->setParent(this);
    // Drawn by this widget, turned; never shown on its own.
    m_child->hide();
    // A hidden child in no layout gets no size by itself, and paintEvent needs one to centre it.
    m_child->resize(m_child->sizeHint());
    m_rotation.setProgress(1);
    m_rotation.onValue([this](double) { update(); });
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

double AnimatedRotationWidget::shownTurns() const
{
    return m_fromTurns + (m_turns - m_fromTurns) * m_rotation.value();
}

void AnimatedRotationWidget::press()
{
    // Taken before the target and progress change, so a press in mid-turn goes on from the drawn
    // angle: at 0.5 of the first turn, the next run goes from 0.5 to 2 without a jump.
    m_fromTurns = shownTurns();
    m_turns += 1;
    m_rotation.setProgress(0);
    m_rotation.forward();
    if (m_onPressed) {
        m_onPressed();
    }
}

QSize AnimatedRotationWidget::sizeHint() const
{
    return m_child->sizeHint();
}

void AnimatedRotationWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    // The origin moves to the centre, turns, then steps back by half the child's size, so the
    // child spins about its own middle.
    painter.translate(centre);
    painter.rotate(shownTurns() * 360.0);
    painter.translate(-QPointF(m_child->width(), m_child->height()) / 2);
    m_child->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

void AnimatedRotationWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void AnimatedRotationWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is cleared wherever the release lands; one outside the widget cancels the press.
    if (std::exchange(m_pressed, false) && rect().contains(event->position().toPoint())) {
        press();
    }
}

void AnimatedRotationWidget::enterEvent(QEnterEvent*)
{
    if (m_onHover) {
        m_onHover(true);
    }
}

void AnimatedRotationWidget::leaveEvent(QEvent*)
{
    if (m_onHover) {
        m_onHover(false);
    }
}

} // namespace ui
