#pragma once

// Tasks started together on the caller's executor: the first to succeed, or all to their end.

#include "result.h"
#include "runtime/async_lock.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace libtarnwick::common {

// The first success; the others are cancelled then. When every task fails, the failure of the
// one that ended last; with no task, a NotFound error.
template <class T>
boost::asio::awaitable<qel_common::Result<T>>
first_success(std::vector<boost::asio::awaitable<qel_common::Result<T>>> ops)
{
    if (ops.empty()) {
        co_return qel_common::make_error(qel_common::ErrorKind::NotFound, "nothing to ask");
    }
    struct State
    {
        std::shared_ptr<qel_common::runtime::Signal> done = qel_common::runtime::make_signal();
        std::size_t pending = 0;
        bool won = false;
        std::optional<qel_common::Result<T>> outcome;
        std::vector<std::unique_ptr<boost::asio::cancellation_signal>> cancels;
    };
    auto state = std::make_shared<State>();
    state->pending = ops.size();
    const auto executor = co_await boost::asio::this_coro::executor;
    for (auto& op : ops) {
        state->cancels.push_back(std::make_unique<boost::asio::cancellation_signal>());
        boost::asio::co_spawn(
            executor, std::move(op),
            boost::asio::bind_cancellation_slot(
                state->cancels.back()->slot(), [state](std::exception_ptr thrown, qel_common::Result<T> result) {
                    if (state->won) {
                        return; // cancelled after the winner
                    }
                    if (thrown) {
                        result = qel_common::make_error(qel_common::ErrorKind::Other, "task ended abnormally");
                    }
                    state->won = result.has_value();
                    state->outcome = std::move(result);
                    if (state->won || --state->pending == 0) {
                        state->done->try_send(boost::system::error_code{});
                    }
                }));
    }
    co_await state->done->async_receive(boost::asio::use_awaitable);
    for (auto& cancel : state->cancels) {
        cancel->emit(boost::asio::cancellation_type::terminal);
    }
    co_return std::move(*state->outcome);
}

// Starts every task and waits until all have ended; one that ends abnormally counts as ended.
inline boost::asio::awaitable<void> wait_all(std::vector<boost::asio::awaitable<void>> ops)
{
    if (ops.empty()) {
        co_return;
    }
    struct State
    {
        std::shared_ptr<qel_common::runtime::Signal> done = qel_common::runtime::make_signal();
        std::size_t pending = 0;
    };
    auto state = std::make_shared<State>();
    state->pending = ops.size();
    const auto executor = co_await boost::asio::this_coro::executor;
    for (auto& op : ops) {
        boost::asio::co_spawn(executor, std::move(op), [state](std::exception_ptr) {
            if (--state->pending == 0) {
                state->done->try_send(boost::system::error_code{});
            }
        });
    }
    co_await state->done->async_receive(boost::asio::use_awaitable);
}

} // namespace libtarnwick::common
