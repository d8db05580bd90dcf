#include "posted_work_queue.h"

#include <QPointer>

#include <utility>

namespace host {

void PostedWorkQueue::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    m_work.push_back(std::move(work));
    if (!std::exchange(m_drainPosted, true)) {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }
}

void PostedWorkQueue::drain()
{
    std::size_t left = 0;
    {
        std::lock_guard lock(m_mutex);
        m_drainPosted = false;
        left = m_work.size();
    }
    // Only what was queued before this turn: work posted meanwhile waits for the next one, so the
    // loop's other events are not starved. A nested loop inside some work drains the rest in order.
    const QPointer<PostedWorkQueue> alive(this);
    for (; left > 0; --left) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_work.empty()) {
                return;
            }
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
        if (!alive) {
            return;
        }
    }
}

} // namespace host
