#pragma once

// Runs one awaitable to its end on a fresh single-threaded runtime: for threads that own their
// runtime and for tests. Timers wait on the process-wide clock.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <utility>

namespace qel_common::runtime {

template <class T>
T block_on(boost::asio::awaitable<T> op)
{
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(op), boost::asio::use_future);
    io.run();
    return future.get();
}

} // namespace qel_common::runtime
