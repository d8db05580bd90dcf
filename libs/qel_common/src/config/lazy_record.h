#pragma once

// A process-wide settings record behind a reader-writer lock, loaded on first use. The first
// use is a resettable flag rather than std::call_once, so each test starts from the file again.

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace qel_common::config {

template <class Record>
struct GuardedRecord
{
    // On a cache line of its own: readers on many threads bounce only the lock.
    alignas(64) std::shared_mutex lock;
    Record record;
};

template <class Record>
class LazyRecord
{
public:
    // Runs `load` on the first use (other first users wait for it) and keeps its result.
    template <class Load>
    GuardedRecord<Record>& get(Load&& load)
    {
        if (!ready_.load(std::memory_order_acquire)) {
            std::lock_guard init(init_mutex_);
            if (!ready_.load(std::memory_order_relaxed)) {
                auto record = load();
                std::unique_lock lock(global_.lock);
                global_.record = std::move(record);
                ready_.store(true, std::memory_order_release);
            }
        }
        return global_;
    }

    // The process-state reset: defaults now, the file again at the next use.
    void reset()
    {
        std::lock_guard init(init_mutex_);
        std::unique_lock lock(global_.lock);
        global_.record = Record{};
        ready_ = false;
    }

private:
    GuardedRecord<Record> global_;
    std::mutex init_mutex_;
    std::atomic<bool> ready_{false};
};

} // namespace qel_common::config
