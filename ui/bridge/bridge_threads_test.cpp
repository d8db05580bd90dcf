#include "node_pool.h"
#include "read_mostly_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace bridge {
namespace {

TEST(ReadMostlyLock, ReadersNeverSeeAHalfWrittenChange)
{
    ReadMostlyLock lock;
    // The writer keeps both equal; a reader that sees them differ ran inside a write.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> torn{0};
    std::atomic<std::uint64_t> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::shared_lock shared(lock);
                if (first != second) {
                    ++torn;
                }
                ++reads;
            }
        });
    }
    // On a loaded machine the readers may not run at all before the writes end: wait for them.
    while (reads.load() < 4) {
        std::this_thread::yield();
    }
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        std::lock_guard exclusive(lock);
        first = i;
        std::this_thread::yield();
        second = i;
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(second, 2000u);
}

// Counts its live copies, so that a value dropped twice or never shows.
struct Counted
{
    static inline std::atomic<int> live{0};
    int payload = 0;

    explicit Counted(int p)
        : payload(p)
    {
        ++live;
    }
    Counted(Counted&& other) noexcept
        : payload(other.payload)
    {
        ++live;
    }
    ~Counted() { --live; }
};

TEST(NodePool, ValuesMadeOnSomeThreadsAreDroppedOnceOnAnother)
{
    using Pool = NodePool<Counted>;
    constexpr int kPerThread = 20000;
    std::atomic<Pool::Node*> queue{nullptr};
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t) {
        makers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Pool::Node* node = Pool::make(Counted(t * kPerThread + i));
                Pool::Node* top = queue.load();
                do {
                    node->next.store(top);
                } while (!queue.compare_exchange_weak(top, node));
            }
        });
    }
    std::vector<bool> seen(4 * kPerThread);
    std::size_t dropped = 0;
    auto drain = [&] {
        Pool::Chain released;
        for (Pool::Node* node = queue.exchange(nullptr); node != nullptr;) {
            Pool::Node* next = node->next.load();
            EXPECT_FALSE(seen[node->value.payload]) << node->value.payload;
            seen[node->value.payload] = true;
            Pool::drop(node, released);
            ++dropped;
            node = next;
        }
        // Back to the makers while they still make.
        Pool::release(released);
    };
    while (dropped < seen.size()) {
        drain();
    }
    for (auto& t : makers) {
        t.join();
    }
    drain();
    EXPECT_EQ(dropped, seen.size());
    EXPECT_EQ(Counted::live.load(), 0);
}

} // namespace
} // namespace bridge
