/*
 * Computes deadlines that saturate instead of overflowing, and waits for them on the process-wide
 * clock, which is looked up anew for each call.
 */
#include "runtime/deadline.h"

#include "clock.h"

#include <limits>

namespace qel_common::runtime {

Deadline deadline_after(Deadline now, std::uint64_t ms)
{
    using Rep = Deadline::duration::rep;
    constexpr Rep kTicksPerMs = std::chrono::duration_cast<Deadline::duration>(std::chrono::milliseconds{1}).count();
    const Rep room = std::numeric_limits<Rep>::max() - now.time_since_epoch().count();
    // Dividing the room keeps the comparison itself from overflowing. With one hour of room left,
    // 7,200,000 ms exceeds the 3,600,000 that fit; thirty years do not fit either, so the result
    // is Deadline::max().
    if (ms > static_cast<std::uint64_t>(room / kTicksPerMs)) {
        const auto far = std::chrono::duration_cast<Deadline::duration>(kFarFuture);
        return far.count() > room ? Deadline::max() : now + far;
    }
    return now + Deadline::duration{static_cast<Rep>(ms) * kTicksPerMs};
}

Deadline deadline_after(std::uint64_t ms)
{
    return deadline_after(clock()->steady_now(), ms);
}

boost::asio::awaitable<void> sleep_until(Deadline deadline)
{
    // Holding the clock keeps it alive for the whole wait, even when a test swaps it meanwhile.
    auto current = clock();
    co_await current->wait_until(deadline);
}

boost::asio::awaitable<void> sleep_until_quietly(Deadline deadline)
{
    auto current = clock();
    co_await current->wait_until_quietly(deadline);
}

} // namespace qel_common::runtime
