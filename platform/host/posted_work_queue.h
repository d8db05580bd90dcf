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
    // One turn's work, held by the drain that runs it: each piece runs where it lies (nothing
    // appends to a turn once it is taken), and a queue that ends inside some work does not take
    // the running work with it.
    struct Turn
    {
        std::vector<PostedWork> work;
        std::size_t next = 0;
    };

    // Under the lock: one drain per burst of posts.
    void wakeLocked();
    void drain();

    std::mutex m_mutex;
    std::vector<PostedWork> m_posted;
    // The last turn's emptied buffer, the next posts' room: two buffers trade places, so neither
    // is allocated again.
    std::vector<PostedWork> m_spare;
    bool m_drainPosted = false;
    // The turns being run, outermost first, on the queue's thread only: a nested loop inside some
    // work runs what the outer turns have left before its own.
    std::vector<Turn*> m_turns;
};

} // namespace host
