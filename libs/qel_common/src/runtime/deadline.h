#pragma once

// Deadlines on the monotonic clock of the process-wide Clock, fixed when an operation starts.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>

namespace qel_common::runtime {

using Deadline = std::chrono::steady_clock::time_point;

// How far a time-out too large for the clock reaches instead: 30 years.
constexpr auto kFarFuture = std::chrono::seconds{946080000};

// now + `ms`, or now + kFarFuture when the sum would leave the clock's range (the clock's end
// when even that would).
Deadline deadline_after(std::uint64_t ms);
Deadline deadline_after(Deadline now, std::uint64_t ms);

// Waits on the process-wide clock until `deadline`.
boost::asio::awaitable<void> sleep_until(Deadline deadline);
// The same, ending quietly when cancelled: the timer side of a race.
boost::asio::awaitable<void> sleep_until_quietly(Deadline deadline);

} // namespace qel_common::runtime
