#pragma once

// Runs a test's steps on the WebRTC runtime, where the stack and its handlers run too, and waits
// for their outcome from the test's thread.

#include "runtime/block_on.h"
#include "webrtc/io_runtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <optional>

namespace qel_common::testing {

// use_future needs a default value for T, which Result has not: it travels in an optional.
template <class T>
boost::asio::awaitable<std::optional<T>> optional_of(boost::asio::awaitable<T> op)
{
    co_return co_await std::move(op);
}

template <class T>
std::future<std::optional<T>> start_on_webrtc_runtime(boost::asio::awaitable<T> op)
{
    return boost::asio::co_spawn(*webrtc::webrtc_io_runtime(), optional_of(std::move(op)), boost::asio::use_future);
}

template <class T>
T run_on_webrtc_runtime(boost::asio::awaitable<T> op)
{
    return *start_on_webrtc_runtime(std::move(op)).get();
}

// On a runtime of the test's own, for when the WebRTC runtime is to look unavailable.
template <class T>
T run_here(boost::asio::awaitable<T> op)
{
    return *runtime::block_on(optional_of(std::move(op)));
}

} // namespace qel_common::testing
