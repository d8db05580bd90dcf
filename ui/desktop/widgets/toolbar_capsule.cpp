/*
 * Paints a rounded bar with buttons side by side, where a button draws nothing but a tint while
 * the pointer is over it. Colours are looked up at each paint, so a repaint picks up the current
 * scheme. Capsule and buttons need the same `compact` value for their heights to match.
 */
#include "toolbar_capsule.h"

#include "home_panels.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ui {

VarnoToolbarCapsuleButton::VarnoToolbarCapsuleButton(UiInstance& instance, const QString& tooltip,
                                                     std::function<void()> onTap, QWidget* icon, bool compact,
                                                     QWidget* parent)
    : QAbstractButton(parent)
    , m_instance(instance)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves; `paintEvent()` relies on that
    // to show and clear the tint.
    setAttribute(Qt::WA_Hover);
    setFixedSize(compact ? QSize(32, 28) : QSize(40, 36));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (icon) {
        icon->setParent(this);
        // The icon lies on top of the button, so without this it could catch clicks meant for the
        // button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

void VarnoToolbarCapsuleButton::paintEvent(QPaintEvent*)
{
    if (!underMouse()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor hover = homeScheme(m_instance).onSurface;
    hover.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover);
    // Half the height as radius gives round ends: a compact button of 32 by 28 gets 14, a normal
    // one of 40 by 36 gets 18.
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

VarnoToolbarCapsule::VarnoToolbarCapsule(UiInstance& instance, const std::vector<QWidget*>& children, bool compact,
                                         QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("varnoToolbarCapsule");
    setFixedHeight(compact ? 28 : 36);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto* child : children) {
        // The capsule becomes the owner of each child, so the pointers must not be null or deleted
        // elsewhere.
        child->setParent(this);
        layout->addWidget(child);
    }
}

void VarnoToolbarCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(homeScheme(m_instance).surfaceContainerHigh);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

} // namespace ui
