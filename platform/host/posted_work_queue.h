#pragma once

// Work for the UI thread's loop, run in the order it was posted from one queue: a burst of posts
// costs one wake-up of the loop instead of one each. Work still queued when the queue dies is
// dropped. Posting is safe from any thread; the work runs on the queue's thread.

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace host {

class PostedWorkQueue final : public QObject
{
public:
    void post(std::function<void()> work);

private:
    void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
    bool m_drainPosted = false;
};

} // namespace host
