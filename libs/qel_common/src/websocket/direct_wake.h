#pragma once

// A wake-up for one waiting task on the executor it is made with. wake() resumes the waiter
// inside the call when the caller runs on that executor, with no trip through the executor's queue: a reader handed a
// message runs before the task handing it goes on. A wake without a waiter does nothing, so the waiter tests its
// condition before every wait and again after it, all on one executor.
//
// A wait cut by the waiter's own cancellation (its time-out) ends through the queue, never inside
// the code that cancels it, and whichever of the wake and the cut comes first takes the waiter:
// the other finds none. The waiter is told which by its cancellation state.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <optional>
#include <utility>

namespace qel_common::websocket {

class DirectWake
{
public:
    explicit DirectWake(boost::asio::any_io_executor executor)
        : executor_(std::move(executor))
    {}
    DirectWake(const DirectWake&) = delete;
    DirectWake& operator=(const DirectWake&) = delete;
    ~DirectWake()
    {
        // Our handler in the waiter's slot must not outlive us.
        if (waiter_) {
            boost::asio::get_associated_cancellation_slot(*waiter_).clear();
        }
    }

    // Waits for wake() or wake_later(), or until the caller's cancellation cuts the wait.
    auto wait()
    {
        return boost::asio::async_initiate<const boost::asio::as_tuple_t<boost::asio::use_awaitable_t<>>&,
                                           void(boost::system::error_code)>(
            [this](auto handler) {
                waiter_.emplace(std::move(handler));
                auto slot = boost::asio::get_associated_cancellation_slot(*waiter_);
                if (slot.is_connected()) {
                    slot.assign([this](boost::asio::cancellation_type) { cut(); });
                }
            },
            boost::asio::as_tuple(boost::asio::use_awaitable));
    }

    // Resumes the waiter before returning when called on the executor.
    void wake()
    {
        if (auto waiter = take()) {
            boost::asio::get_associated_cancellation_slot(*waiter).clear();
            boost::asio::dispatch(
                executor_, [waiter = std::move(*waiter)]() mutable { std::move(waiter)(boost::system::error_code{}); });
        }
    }

    // Resumes the waiter through the queue: for callers that must not run it inside themselves.
    void wake_later() { finish_later(boost::system::error_code{}); }

private:
    using Waiter = boost::asio::any_completion_handler<void(boost::system::error_code)>;

    std::optional<Waiter> take()
    {
        std::optional<Waiter> waiter = std::move(waiter_);
        waiter_.reset();
        return waiter;
    }

    // Called by the slot's own handler, which must not clear the slot: that is left to the
    // queued completion.
    void cut() { finish_later(boost::asio::error::operation_aborted); }

    void finish_later(boost::system::error_code ec)
    {
        if (auto waiter = take()) {
            boost::asio::post(executor_, [waiter = std::move(*waiter), ec]() mutable {
                boost::asio::get_associated_cancellation_slot(waiter).clear();
                std::move(waiter)(ec);
            });
        }
    }

    boost::asio::any_io_executor executor_;
    std::optional<Waiter> waiter_;
};

} // namespace qel_common::websocket
