#include "updater_thread_main.h"

#include <condition_variable>
#include <mutex>

namespace libtarnwick::updater {

// Stands in until the root updater's schedule lands: the thread only waits, for good.
void updater_thread_main()
{
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
}

} // namespace libtarnwick::updater
