// The bridge's hot paths beside their floors: a sync round trip against the bare C calls it
// makes, stream delivery against plain tasks on the same executor, and the frame hand-over
// against a copy of the frame it avoids.

#include "bench_ratio.h"
#include "bridge_instance.h"
#include "control.h"
#include "frame_handover.h"
#include "manual_executor.h"
#include "recorded_calls_bench.h"
#include "tarnwick_impl.h"
#include "threaded_executor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <thread>
#include <vector>

namespace bridge {
namespace {

constexpr std::size_t kStreamBatch = 20000;
// Starting from a std::size_t keeps the whole product in that type: 3840 * 2160 * 4 = 33,177,600
// bytes.
constexpr std::size_t kFrameBytes = std::size_t{3840} * 2160 * 4;

// The cast checks nothing, so Fn must be the type of the function that `name` stands for. A name
// that is not in the process gives a null pointer.
template <class Fn>
Fn symbol(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

void BM_SyncRoundTrip(benchmark::State& state)
{
    standin_core::reset();
    auto executor = std::make_shared<testing::ManualExecutor>();
    BridgeInstance instance(executor);
    auto api = std::move(TarnwickImpl::create(instance).value());
    const auto id = SessionId::randomV4();
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(api->sessionGetRgbaSize(id, 0));
        // The floor's loop makes the same call with its own counter, so whatever it costs falls on
        // both sides of the ratio.
        testing::forgetCalls(state, n);
    }
    api.reset();
    standin_core::reset();
}

// The same record, call and free, made directly through the core's symbols.
void BM_SyncRoundTripFloor(benchmark::State& state)
{
    standin_core::reset();
    auto newBytes = symbol<decltype(&::new_uint_8_list_0)>("new_uint_8_list_0");
    auto sizeOf = symbol<decltype(&::wire_session_get_rgba_size)>("wire_session_get_rgba_size");
    auto release = symbol<decltype(&::free_WireSyncReturn)>("free_WireSyncReturn");
    const auto id = SessionId::randomV4();
    std::size_t n = 0;
    for (auto _ : state) {
        // The call takes over the record, so this loop releases only the answer.
        wire_uint_8_list* record = newBytes(16);
        std::memcpy(record->ptr, id.bytes().data(), 16);
        WireValue* answer = sizeOf(record, 0);
        // The answer is core memory, so it must be read before release() gets it.
        benchmark::DoNotOptimize(answer->value.list.items[0]->value.int64);
        release(answer);
        testing::forgetCalls(state, n);
    }
    standin_core::reset();
}

void BM_StreamDelivery(benchmark::State& state)
{
    standin_core::reset();
    standin_core::setCoreThreads(static_cast<std::size_t>(state.range(0)));
    auto executor = std::make_shared<testing::ThreadedExecutor>();
    BridgeInstance instance(executor);
    auto api = std::move(TarnwickImpl::create(instance).value());
    std::atomic<std::size_t> delivered{0};
    auto subscription = api->sessionStart(SessionId::randomV4(), "peer").listen([&](EventToUI) {
        // Relaxed order is enough because the counter publishes no other data; the loop below only
        // compares its value.
        delivered.fetch_add(1, std::memory_order_relaxed);
    });
    std::size_t want = 0;
    for (auto _ : state) {
        // The target grows with the counter, which is never reset: after three iterations both
        // stand at 60,000.
        want += kStreamBatch;
        standin_core::postRgbaBurst(subscription.port(), 0, kStreamBatch);
        while (delivered.load(std::memory_order_relaxed) < want) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(want));
    // Cancelling and then syncing lets the executor finish its queued work while the api, and the
    // counter that the listener captured by reference, still exist.
    subscription.cancel();
    executor->sync();
    api.reset();
    standin_core::reset();
}

// Poster threads started once and kept warm, as the core's are: each round, every thread posts
// its consecutive share of the batch, all at the same time.
class WarmPosters
{
public:
    WarmPosters(std::size_t threads, std::function<void()> postOne)
        : m_postOne(std::move(postOne))
    {
        for (std::size_t t = 0; t < threads; ++t) {
            // Taking differences of rounded-down bounds makes the shares add up to the exact batch
            // even when it does not divide evenly. Three threads would get 6666, 6667 and 6667 of
            // the 20,000.
            const std::size_t share = kStreamBatch * (t + 1) / threads - kStreamBatch * t / threads;
            // The threads start in the constructor's body, when the atomics they wait on are
            // already initialized.
            m_threads.emplace_back([this, share] { work(share); });
        }
    }
    ~WarmPosters()
    {
        // The flag is set before the round number changes, so a worker woken by that change sees
        // it. The change itself is needed because an atomic wait does not return while the value
        // stays the same.
        m_stopping = true;
        m_round.fetch_add(1);
        m_round.notify_all();
        for (auto& t : m_threads) {
            t.join();
        }
    }

    // Returns once every share was posted.
    void round()
    {
        // Reset before the new round is announced; otherwise the count of a fast worker could be
        // wiped out and the loop below would wait forever. One caller at a time may run a round.
        m_posted.store(0);
        m_round.fetch_add(1);
        m_round.notify_all();
        // Each wait ends when the count moves away from n, which may be after one worker or
        // several, so the loop loads it again until all have reported.
        for (auto n = m_posted.load(); n < m_threads.size(); n = m_posted.load()) {
            m_posted.wait(n);
        }
    }

private:
    void work(std::size_t share)
    {
        for (std::uint64_t seen = 0;;) {
            // Returns at once if the round has already moved past `seen`, so a worker that arrives
            // late does not miss its start.
            m_round.wait(seen);
            seen = m_round.load();
            if (m_stopping) {
                return;
            }
            for (std::size_t i = 0; i < share; ++i) {
                m_postOne();
            }
            m_posted.fetch_add(1);
            // Waking one waiter is enough, since round() is the only place that waits on this
            // count.
            m_posted.notify_one();
        }
    }

    std::function<void()> m_postOne;
    // Grows by one for each round and once more to stop. Workers compare it with the last value
    // they saw.
    std::atomic<std::uint64_t> m_round{0};
    std::atomic<std::size_t> m_posted{0};
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
};

// Plain tasks posted from as many warm threads to the same kind of executor.
void BM_PlainTasks(benchmark::State& state)
{
    testing::ThreadedExecutor executor;
    std::atomic<std::size_t> ran{0};
    // Declared after the executor and the counter, so its destructor joins the threads before
    // either of them is destroyed.
    WarmPosters posters(static_cast<std::size_t>(state.range(0)),
                        [&] { executor.post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); }); });
    std::size_t want = 0;
    for (auto _ : state) {
        want += kStreamBatch;
        posters.round();
        // round() returns when the tasks are posted, not when they have run.
        while (ran.load(std::memory_order_relaxed) < want) {
            std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(want));
    executor.sync();
}

void BM_FrameHandover(benchmark::State& state)
{
    standin_core::reset();
    // Poisoning would write to the frame's bytes at each release, a cost of the very size that the
    // hand-over is meant to avoid.
    standin_core::setPoisonOnRelease(false);
    auto executor = std::make_shared<testing::ManualExecutor>();
    BridgeInstance instance(executor);
    auto api = std::move(TarnwickImpl::create(instance).value());
    auto accessor = bindFrameAccessor(processLookup()).value();
    const auto id = SessionId::randomV4();
    const std::string text = id.toString();
    standin_core::setFrame(text, 0, std::vector<std::uint8_t>(kFrameBytes, 7));
    std::size_t n = 0;
    for (auto _ : state) {
        // The hand-over uses up the armed frame, so each iteration arms the same one again instead
        // of storing 33 MB anew.
        standin_core::rearmFrame(text, 0);
        auto outcome = handOverFrame(*api, accessor, id, 0, [](std::span<const std::uint8_t> frame) {
            // Touches a single byte, so the consumer's cost does not grow with the frame.
            benchmark::DoNotOptimize(frame[frame.size() - 1]);
            return true;
        });
        benchmark::DoNotOptimize(outcome);
        testing::forgetCalls(state, n);
    }
    api.reset();
    standin_core::reset();
}

void BM_FrameMemcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> frame(kFrameBytes, 7);
    std::vector<std::uint8_t> copy(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), kFrameBytes);
        benchmark::DoNotOptimize(copy.data());
        // Together with the line above, this makes the compiler treat the copied bytes as used;
        // otherwise it could drop the memcpy.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_SyncRoundTrip);
BENCHMARK(BM_SyncRoundTripFloor);
// The arguments become part of the benchmark names, such as BM_StreamDelivery/4, and the ratios
// below find the runs by those names.
BENCHMARK(BM_StreamDelivery)->Arg(1)->Arg(4);
BENCHMARK(BM_PlainTasks)->Arg(1)->Arg(4);
BENCHMARK(BM_FrameHandover);
BENCHMARK(BM_FrameMemcpy);

// Within 2x of the floor; at least half the plain task rate; under 1 % of a frame copy.
VARNO_BENCH_RATIO(sync, "sync round trip vs bare C calls", "BM_SyncRoundTrip", "BM_SyncRoundTripFloor", 0.5);
VARNO_BENCH_RATIO(stream1, "stream delivery from 1 core thread vs plain tasks", "BM_StreamDelivery/1",
                  "BM_PlainTasks/1", 0.5);
VARNO_BENCH_RATIO(stream4, "stream delivery from 4 core threads vs plain tasks", "BM_StreamDelivery/4",
                  "BM_PlainTasks/4", 0.5);
// A floor of 100 means that the memcpy must take at least 100 times as long as the hand-over.
VARNO_BENCH_RATIO(frame, "3840x2160 frame hand-over vs memcpy of the frame", "BM_FrameHandover", "BM_FrameMemcpy", 100);

} // namespace
} // namespace bridge
