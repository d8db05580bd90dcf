#include "posted_work_queue.h"

#include <QPointer>

#include <iterator>
#include <utility>

namespace host {

void PostedWorkQueue::post(PostedWork&& work)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(work));
    wakeLocked();
}

void PostedWorkQueue::wakeLocked()
{
    if (!std::exchange(m_drainPosted, true)) {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }
}

void PostedWorkQueue::drain()
{
    {
        std::lock_guard lock(m_mutex);
        m_drainPosted = false;
        if (m_next == m_turn.size()) {
            m_turn.clear();
            m_next = 0;
            m_turn.swap(m_posted);
        } else {
            // A nested turn: what the outer turn has left runs first, then what came since.
            m_turn.insert(m_turn.end(), std::make_move_iterator(m_posted.begin()),
                          std::make_move_iterator(m_posted.end()));
            m_posted.clear();
        }
    }
    // Only what was queued before this turn: work posted meanwhile waits for the next one, so the
    // loop's other events are not starved.
    const QPointer<PostedWorkQueue> alive(this);
    while (m_next < m_turn.size()) {
        PostedWork work = std::move(m_turn[m_next++]);
        work();
        if (!alive) {
            return;
        }
    }
    m_turn.clear();
    m_next = 0;
}

} // namespace host
