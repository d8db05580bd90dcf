#pragma once

// The probe and latency threads run each asynchronous step on a single-threaded runtime of
// their own, built for that step and dropped after it.

#include "log.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <exception>
#include <memory>
#include <optional>

namespace libtarnwick::common {

namespace detail {

// The runtime, or none after logging "Failed building the Runtime" (no descriptor left, say).
inline std::unique_ptr<boost::asio::io_context> build_runtime()
{
    try {
        auto io = std::make_unique<boost::asio::io_context>(1);
        // Asio makes its reactor (epoll, eventfd, timerfd) at first use; a timer makes it now, so
        // a runtime that cannot do I/O fails here and not in the middle of a step.
        const boost::asio::steady_timer reactor_now(*io);
        return io;
    } catch (const std::exception& error) {
        qel_common::log::error("libtarnwick::common", std::string("Failed building the Runtime: ") + error.what());
        return nullptr;
    }
}

} // namespace detail

// `op`'s value, or none when the runtime could not be built.
template <class T>
std::optional<T> run_on_own_runtime(boost::asio::awaitable<T> op)
{
    auto io = detail::build_runtime();
    if (!io) {
        return std::nullopt;
    }
    auto future = boost::asio::co_spawn(*io, std::move(op), boost::asio::use_future);
    io->run();
    return future.get();
}

// Whether the runtime could be built (and `op` ran to its end).
inline bool run_on_own_runtime(boost::asio::awaitable<void> op)
{
    auto io = detail::build_runtime();
    if (!io) {
        return false;
    }
    auto future = boost::asio::co_spawn(*io, std::move(op), boost::asio::use_future);
    io->run();
    future.get();
    return true;
}

} // namespace libtarnwick::common
