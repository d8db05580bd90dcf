/*
 * Lays out a row of action buttons on a pan handle and paints the rounded bar behind them. Drags
 * of the handle go to panBy, while each button runs the callback moved into it. Sizes are derived
 * from one scale: at 2 the box is 400 × 90, the icons 48 and the divider 45 high. The screen-size
 * check is off and there is no chat model, so place() only moves to the position as it stands.
 */
#include "draggable_mobile_actions.h"

#include <icon_glyph.h>
#include <icon_set.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace ui {

DraggableMobileActions::DraggableMobileActions(double scale, DraggableKeyPosition& position, MobileActions actions,
                                               QWidget* parent)
    : Draggable(position, QSizeF(kWidth * scale, kHeight * scale), false, nullptr, parent)
    , m_scale(scale)
{
    setObjectName("draggableMobileActions");
    setAttribute(Qt::WA_TranslucentBackground);
    auto* handle = new PanHandle([this](QPointF delta) { panBy(delta); });
    handle->setObjectName("mobileActionsHandle");
    auto* row = new QHBoxLayout(handle);
    row->setContentsMargins(0, 0, 0, 0);
    const int iconSize = int(24 * scale);
    // Each button brings a stretch in front of it; with those around the divider and at the end,
    // the free width is shared equally.
    auto addButton = [&](const char* name, char32_t icon, std::function<void()> action) {
        auto* button = new QToolButton();
        button->setObjectName(QString("mobileAction:") + name);
        button->setAutoRaise(true);
        button->setText(IconGlyph::text(icon));
        IconGlyph::applyFont(*button, iconSize, Qt::white);
        QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
            // Calling an empty std::function would throw, so a button without an action does
            // nothing.
            if (action) {
                action();
            }
        });
        row->addStretch(1);
        row->addWidget(button);
    };
    addButton("back", icons::kArrowBack, std::move(actions.back));
    addButton("home", icons::kHome, std::move(actions.home));
    addButton("apps", icons::kMoreHoriz, std::move(actions.recentApps));
    row->addStretch(1);
    auto* divider = new QFrame();
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(int(kHeight * scale / 2));
    row->addWidget(divider);
    addButton("hide", icons::kExpandMore, std::move(actions.hide));
    row->addStretch(1);
    setContent(handle);
    place();
}

void DraggableMobileActions::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 15 * m_scale, 15 * m_scale);
    painter.fillPath(path, QColor(0, 0, 0, 160));
}

} // namespace ui
