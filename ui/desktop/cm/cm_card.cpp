/*
 * Sizes a child widget within fixed bounds and makes the window's clip follow it. A resize or a
 * changed size hint leads to place, which reports the new size; after the next paint, fit records
 * it for the instance and sets the clip. The record outlives a single card, so reapplyFit can set
 * the same clip again later.
 */
#include "cm_card.h"

#include "card_rules.h"

#include <after_next_frame.h>
#include <tw_platform_channel.h>

#include <QEvent>
#include <QWidgetItem>

#include <algorithm>

namespace ui::cm {

CmCardFit& cmCardFit(UiInstance& instance)
{
    return instance.registry().permanent<CmCardFit>("cmCardFit");
}

Task<void> reapplyFit(UiInstance& instance)
{
    const auto& fit = cmCardFit(instance);
    if (!fit.lastCardSize || !fit.clipsWindow) {
        co_return;
    }
    const QSize size = *fit.lastCardSize;
    const double radius = fit.lastCardRadius;
    co_await windowUtil(instance).setWindowClip(size.width(), size.height(), radius);
}

CmCard::CmCard(UiInstance& instance, double radius, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_radius(radius)
    , m_child(child)
{
    child->setParent(this);
}

CmCard::~CmCard() = default;

QSize CmCard::sizeHint() const
{
    // Asked through a layout item, so the child's size policy and its minimum and maximum count as
    // they would in a layout.
    const QSize hint = QWidgetItem(m_child).sizeHint();
    return {std::min(hint.width(), kCardBoundWidth) + 2 * kCmCardInset,
            std::min(hint.height(), kCardBoundHeight) + 2 * kCmCardInset};
}

void CmCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool CmCard::event(QEvent* event)
{
    // The child's size hint changed.
    if (event->type() == QEvent::LayoutRequest) {
        place();
    }
    return QWidget::event(event);
}

void CmCard::place()
{
    // A widget narrower than both insets would give a negative bound, so it stops at 0.
    const int boundWidth = std::clamp(width() - 2 * kCmCardInset, 0, kCardBoundWidth);
    const int boundHeight = std::clamp(height() - 2 * kCmCardInset, 0, kCardBoundHeight);
    // The card bounds what it shows and reports, which may then be smaller than the child's minimum.
    const QWidgetItem item(m_child);
    const QSize hint = item.sizeHint().expandedTo(item.minimumSize());
    const int w = std::min(hint.width(), boundWidth);
    // The height is asked for the final width, since wrapped text grows taller when the bound
    // narrows it.
    const int h = std::min(item.hasHeightForWidth() ? item.heightForWidth(w) : hint.height(), boundHeight);
    m_child->setGeometry((width() - w) / 2, kCmCardInset, w, h);
    report(QSize(w, h));
}

void CmCard::report(QSize size)
{
    // Layout requests that change nothing end here, without another clip call.
    if (m_lastSize == size) {
        return;
    }
    m_lastSize = size;
    if (m_reportPending) {
        return; // the pending report takes the newest size
    }
    m_reportPending = true;
    afterNextPaint(*m_child, m_instance.scheduler(), [this] {
        m_reportPending = false;
        if (m_lastSize) {
            m_tasks.spawn(fit(*m_lastSize));
        }
    });
}

Task<void> CmCard::fit(QSize size)
{
    // Recorded before the check, so a window that starts clipping later already finds the size and
    // radius.
    auto& record = cmCardFit(m_instance);
    record.lastCardSize = size;
    record.lastCardRadius = clipRadius(m_radius, size.width(), size.height());
    const double radius = record.lastCardRadius;
    if (!record.clipsWindow) {
        co_return;
    }
    // Failures are the channel's to log; the card goes on.
    co_await windowUtil(m_instance).setWindowClip(size.width(), size.height(), radius);
    if (auto& onFitted = cmCardFit(m_instance).onFitted) {
        onFitted();
    }
    if (!m_repainted) {
        // Set before the task starts, so each card asks for the repaint at most once.
        m_repainted = true;
        UiInstance& instance = m_instance;
        // Spawned on the instance rather than in the card's own tasks, so it does not end with the
        // card; the owner is passed as an argument for the same reason.
        instance.spawn([](UiInstance& owner) -> Task<void> { co_await windowUtil(owner).forceRepaint(); }(instance),
                       "forceRepaint");
    }
}

} // namespace ui::cm
