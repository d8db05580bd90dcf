/*
 * Turns resize events of the watched area into at most one queued update at a time. `eventFilter`
 * feeds `onLayout`, which stores the size and posts a step; the step reads the stored size only
 * when it runs.
 */
#include "view_style_updater.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>

namespace ui {

bool usableViewSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

ViewStyleUpdater::ViewStyleUpdater(QWidget& area, Scheduler& scheduler, Update update)
    : m_area(&area)
    , m_scheduler(scheduler)
    , m_update(std::move(update))
{
    area.installEventFilter(this);
}

ViewStyleUpdater::~ViewStyleUpdater()
{
    if (m_area) {
        m_area->removeEventFilter(this);
    }
}

void ViewStyleUpdater::onLayout(QSizeF size)
{
    if (!usableViewSize(size.width(), size.height()) || m_lastSize == size) {
        return;
    }
    m_lastSize = size;
    // Sizes 800x600, 810x600 and 820x600 arriving before the step runs give one update, with
    // 820x600.
    if (m_updatePending) {
        return;
    }
    m_updatePending = true;
    // The scheduler may still hold the step once the updater is gone; the expired token stops it
    // before it touches a member.
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.post([this, alive] {
        if (!alive.lock()) {
            return;
        }
        m_updatePending = false;
        if (m_lastSize && m_update) {
            m_update(*m_lastSize);
        }
    });
}

bool ViewStyleUpdater::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        onLayout(QSizeF(static_cast<QResizeEvent*>(event)->size()));
    }
    return false;
}

} // namespace ui
