#pragma once

// A shared lock for data that many threads read at once and few change: each reader counts itself
// in a slot of its own cache line, so concurrent readers never write a line another reader
// touches. A writer announces itself, then waits for every slot to drain; readers arriving then
// step aside until it is done. Not recursive on either side.

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

namespace bridge {

class ReadMostlyLock
{
public:
    void lock_shared() noexcept
    {
        auto& readers = slot();
        for (;;) {
            // Both sides use sequentially consistent order: a reader that counted itself before
            // the writer announced is seen by the writer, and one that counted itself after sees
            // the announcement.
            readers.fetch_add(1);
            if (!m_writing.load()) {
                return;
            }
            readers.fetch_sub(1, std::memory_order_release);
            while (m_writing.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        }
    }
    void unlock_shared() noexcept { slot().fetch_sub(1, std::memory_order_release); }

    void lock()
    {
        m_writers.lock();
        m_writing.store(true);
        for (auto& s : m_slots) {
            while (s.readers.load() != 0) {
                std::this_thread::yield();
            }
        }
    }
    void unlock()
    {
        m_writing.store(false, std::memory_order_release);
        m_writers.unlock();
    }

private:
    static constexpr std::size_t kSlots = 32;

    struct alignas(64) Slot
    {
        std::atomic<int> readers{0};
    };

    std::atomic<int>& slot() noexcept
    {
        static std::atomic<std::size_t> nextThread{0};
        thread_local const std::size_t index = nextThread.fetch_add(1, std::memory_order_relaxed) % kSlots;
        return m_slots[index].readers;
    }

    std::array<Slot, kSlots> m_slots;
    alignas(64) std::atomic<bool> m_writing{false};
    std::mutex m_writers;
};

} // namespace bridge
