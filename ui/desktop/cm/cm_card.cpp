#include "cm_card.h"

#include "card_rules.h"

#include <after_next_frame.h>
#include <tw_platform_channel.h>

#include <QEvent>
#include <QVBoxLayout>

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

SizeReporter::SizeReporter(Scheduler& scheduler, QWidget* child, std::function<void(QSize)> onSize, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_onSize(std::move(onSize))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The card bounds the reporter, which may then be smaller than its child's minimum.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(child);
}

void SizeReporter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_lastSize == size()) {
        return;
    }
    m_lastSize = size();
    if (m_reportPending) {
        return; // the pending report takes the newest size
    }
    m_reportPending = true;
    afterNextPaint(*this, m_scheduler, [this] {
        m_reportPending = false;
        if (m_onSize && m_lastSize) {
            m_onSize(*m_lastSize);
        }
    });
}

CmCard::CmCard(UiInstance& instance, double radius, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_radius(radius)
    , m_child(child)
    , m_reporter(new SizeReporter(
          instance.scheduler(), child, [this](QSize size) { m_tasks.spawn(fit(size)); }, this))
{}

CmCard::~CmCard() = default;

QSize CmCard::sizeHint() const
{
    const QSize hint = m_reporter->sizeHint();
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
    const int boundWidth = std::clamp(width() - 2 * kCmCardInset, 0, kCardBoundWidth);
    const int boundHeight = std::clamp(height() - 2 * kCmCardInset, 0, kCardBoundHeight);
    const QSize hint = m_reporter->sizeHint().expandedTo(m_reporter->minimumSizeHint());
    const int w = std::min(hint.width(), boundWidth);
    const int h =
        std::min(m_reporter->hasHeightForWidth() ? m_reporter->heightForWidth(w) : hint.height(), boundHeight);
    m_reporter->setGeometry((width() - w) / 2, kCmCardInset, w, h);
}

Task<void> CmCard::fit(QSize size)
{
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
        m_repainted = true;
        UiInstance& instance = m_instance;
        instance.spawn([](UiInstance& owner) -> Task<void> { co_await windowUtil(owner).forceRepaint(); }(instance),
                       "forceRepaint");
    }
}

} // namespace ui::cm
