#pragma once

// Blocking work (system calls that may stall) runs on one process-wide thread pool; the awaiting
// coroutine resumes on its own executor. A waiter cancelled by a time-out resumes at once and
// the function's result, when it comes, is dropped.

#include "result.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace qel_common::runtime {

boost::asio::thread_pool& blocking_pool();

inline constexpr std::string_view kBlockingCancelled = "blocking work cancelled";

namespace detail {

template <class T>
struct Unwrapped
{
    using type = T;
};
template <class T>
struct Unwrapped<Result<T>>
{
    using type = T;
};

template <class F>
using BlockingValue = typename Unwrapped<std::invoke_result_t<F&>>::type;

template <class F>
Result<BlockingValue<F>> invoke_catching(F& fn)
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            fn();
            return {};
        } else {
            return fn();
        }
    } catch (const std::exception& e) {
        return make_error(ErrorKind::Other, e.what());
    } catch (...) {
        return make_error(ErrorKind::Other, "blocking work failed");
    }
}

// One completion, taken by whichever comes first: the function's result or the cancellation.
template <class T, class Handler>
class BlockingCompletion : public std::enable_shared_from_this<BlockingCompletion<T, Handler>>
{
public:
    using Executor = boost::asio::associated_executor_t<Handler, boost::asio::system_executor>;

    explicit BlockingCompletion(Handler handler)
        : executor_(boost::asio::get_associated_executor(handler, boost::asio::system_executor{}))
        , work_(executor_)
        , handler_(std::move(handler))
    {}

    void arm_cancellation()
    {
        auto slot = boost::asio::get_associated_cancellation_slot(*handler_);
        if (slot.is_connected()) {
            slot.assign([self = this->shared_from_this()](boost::asio::cancellation_type) {
                self->complete(make_error(ErrorKind::Other, std::string(kBlockingCancelled)));
            });
        }
    }

    void complete(Result<T> result)
    {
        std::optional<Handler> handler;
        {
            std::lock_guard lock(mutex_);
            if (!handler_) {
                return;
            }
            handler.emplace(std::move(*handler_));
            handler_.reset();
        }
        boost::asio::post(
            executor_, [handler = std::move(*handler), result = std::move(result), work = std::move(work_)]() mutable {
                boost::asio::get_associated_cancellation_slot(handler).clear();
                std::move(handler)(std::move(result));
            });
    }

private:
    Executor executor_;
    boost::asio::executor_work_guard<Executor> work_;
    std::mutex mutex_;
    std::optional<Handler> handler_;
};

} // namespace detail

// Runs `fn` on the blocking pool. An exception becomes an Other error with its text; a function
// returning Result<T> gives that Result unchanged.
template <class F>
boost::asio::awaitable<Result<detail::BlockingValue<F>>> run_blocking(F fn)
{
    using T = detail::BlockingValue<F>;
    co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(Result<T>)>(
        [fn = std::move(fn)](auto handler) mutable {
            using Completion = detail::BlockingCompletion<T, decltype(handler)>;
            auto completion = std::make_shared<Completion>(std::move(handler));
            completion->arm_cancellation();
            boost::asio::post(blocking_pool(), [completion, fn = std::move(fn)]() mutable {
                completion->complete(detail::invoke_catching(fn));
            });
        },
        boost::asio::use_awaitable);
}

} // namespace qel_common::runtime
