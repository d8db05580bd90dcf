#pragma once

// An asynchronous lock: a waiting task yields instead of blocking its thread, and the guard can
// move into another task, which then releases it (a send-gate permit handed to a background
// close). A wait cut by cancellation takes nothing.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

namespace qel_common::runtime {

using Signal = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// A one-place channel for wake-ups. It hands its completions to the waiter's executor; its own
// executor only has to outlive it, and a caller's runtime may not (block_on's ends with its
// call), so every signal is made on one that lives as long as the process.
inline std::shared_ptr<Signal> make_signal()
{
    static auto* const home = new boost::asio::io_context();
    return std::make_shared<Signal>(home->get_executor(), 1);
}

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
        auto slot = slot_;
        auto [ec] =
            co_await slot->async_send(boost::system::error_code{}, boost::asio::as_tuple(boost::asio::use_awaitable));
        co_return ec ? Guard{} : Guard{slot};
    }

private:
    // The channel's one buffer place is the lock: full while someone holds it.
    std::shared_ptr<Signal> slot_ = make_signal();
};

} // namespace qel_common::runtime
