#pragma once

// An asynchronous lock: a waiting task yields instead of blocking its thread, and the guard can
// move into another task, which then releases it (a send-gate permit handed to a background
// close). A wait cut by cancellation takes nothing.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <mutex>

namespace qel_common::runtime {

using Signal = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

class AsyncLock
{
public:
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<Signal> slot)
            : slot_(std::move(slot))
        {}
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&& other) noexcept
        {
            release();
            slot_ = std::move(other.slot_);
            return *this;
        }
        ~Guard() { release(); }
        bool owns() const { return slot_ != nullptr; }
        void release()
        {
            if (slot_) {
                slot_->try_receive([](boost::system::error_code) {});
                slot_.reset();
            }
        }

    private:
        std::shared_ptr<Signal> slot_;
    };

    // A guard that owns the lock, or an empty one when the wait was cancelled.
    boost::asio::awaitable<Guard> lock()
    {
        auto slot = co_await slot_for();
        auto [ec] =
            co_await slot->async_send(boost::system::error_code{}, boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return ec ? Guard{} : Guard{slot};
    }

private:
    boost::asio::awaitable<std::shared_ptr<Signal>> slot_for()
    {
        // The channel's one buffer place is the lock: full while someone holds it.
        auto executor = co_await boost::asio::this_coro::executor;
        std::call_once(made_, [&] { slot_ = std::make_shared<Signal>(executor, 1); });
        co_return slot_;
    }

    std::once_flag made_;
    std::shared_ptr<Signal> slot_;
};

} // namespace qel_common::runtime
