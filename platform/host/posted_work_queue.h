#pragma once

// Work for the UI thread's loop, run in the order it was posted from one queue: a burst of posts
// costs one wake-up of the loop instead of one each, and one lock for the whole burst's turn.
// Work still queued when the queue dies is dropped. Posting is safe from any thread; the work
// runs on the queue's thread.

#include "posted_work.h"

#include <QObject>

#include <cstddef>
#include <mutex>
#include <vector>

namespace host {

class PostedWorkQueue final : public QObject
{
public:
    // By reference: the work is moved once, into the queue.
    void post(PostedWork&& work);
    // The work `make` returns, built in its place in the queue: not moved at all on the way in.
    template <class Make>
    void emplace(Make&& make)
    {
        std::lock_guard lock(m_mutex);
        m_posted.emplace_back(PostedWork::MadeBy{}, make);
        wakeLocked();
    }

private:
    // Under the lock: one drain per burst of posts.
    void wakeLocked();
    void drain();

    std::mutex m_mutex;
    std::vector<PostedWork> m_posted;
    bool m_drainPosted = false;
    // The turn being run, on the queue's thread only: a nested loop inside some work goes on
    // from `m_next`. Its buffer and the posted one trade places, so neither is allocated again.
    std::vector<PostedWork> m_turn;
    std::size_t m_next = 0;
};

} // namespace host
