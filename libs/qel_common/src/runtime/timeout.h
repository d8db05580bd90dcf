#pragma once

// Time-outs as operators: an operation races a wait on the process-wide clock; whichever ends
// first wins and the other is cancelled and dropped. The cancelled wait ends without an
// exception: every operation that beats its deadline would otherwise pay for one.

#include "result.h"
#include "runtime/deadline.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <optional>
#include <type_traits>
#include <utility>

namespace qel_common::runtime {

inline constexpr std::string_view kDeadlineElapsed = "deadline has elapsed";

inline Error deadline_elapsed()
{
    return make_error(ErrorKind::TimedOut, std::string(kDeadlineElapsed));
}

// The operation's value, or nothing when `deadline` passed first.
template <class T>
boost::asio::awaitable<std::optional<T>> race_deadline(Deadline deadline, boost::asio::awaitable<T> op)
{
    using namespace boost::asio::experimental::awaitable_operators;
    auto outcome = co_await (std::move(op) || sleep_until_quietly(deadline));
    if (outcome.index() == 1) {
        co_return std::nullopt;
    }
    co_return std::optional<T>(std::move(std::get<0>(outcome)));
}

inline boost::asio::awaitable<bool> race_deadline(Deadline deadline, boost::asio::awaitable<void> op)
{
    using namespace boost::asio::experimental::awaitable_operators;
    auto outcome = co_await (std::move(op) || sleep_until_quietly(deadline));
    co_return outcome.index() == 0;
}

// An operation yielding Result<T>: its result, or "deadline has elapsed" (TimedOut).
template <class T>
boost::asio::awaitable<Result<T>> with_deadline(Deadline deadline, boost::asio::awaitable<Result<T>> op)
{
    auto outcome = co_await race_deadline(deadline, std::move(op));
    if (!outcome) {
        co_return deadline_elapsed();
    }
    co_return std::move(*outcome);
}

// with_deadline with the deadline fixed now: now + `ms` on the monotonic clock.
template <class T>
boost::asio::awaitable<Result<T>> timeout_future(std::uint64_t ms, boost::asio::awaitable<Result<T>> op)
{
    return with_deadline(deadline_after(ms), std::move(op));
}

} // namespace qel_common::runtime
