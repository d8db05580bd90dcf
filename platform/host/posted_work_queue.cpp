#include "posted_work_queue.h"

#include <QPointer>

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
    Turn turn;
    {
        std::lock_guard lock(m_mutex);
        m_drainPosted = false;
        turn.work.swap(m_posted);
        m_posted.swap(m_spare);
    }
    // Only what was queued before this turn: work posted meanwhile waits for the next one, so the
    // loop's other events are not starved.
    const QPointer<PostedWorkQueue> alive(this);
    m_turns.push_back(&turn);
    // A nested turn returns with the list as it found it, so the levels stay where they were.
    for (std::size_t level = 0; level < m_turns.size(); ++level) {
        Turn& running = *m_turns[level];
        while (running.next < running.work.size()) {
            running.work[running.next++]();
            if (!alive) {
                return;
            }
        }
    }
    m_turns.pop_back();
    turn.work.clear();
    std::lock_guard lock(m_mutex);
    if (turn.work.capacity() > m_spare.capacity()) {
        m_spare.swap(turn.work);
    }
}

} // namespace host
