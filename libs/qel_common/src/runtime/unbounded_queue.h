#pragma once

// An unbounded queue between tasks: senders never wait; the receiver waits for the next item.
// Closed once its last sender goes: the receiver then drains what is left and sees the end.

#include "runtime/async_lock.h"

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace qel_common::runtime {

template <class T>
class UnboundedQueue
{
    struct State
    {
        std::mutex mutex;
        std::deque<T> items;
        std::size_t senders = 0;
        std::shared_ptr<Signal> waiter;

        void wake()
        {
            if (waiter) {
                waiter->try_send(boost::system::error_code{});
                waiter.reset();
            }
        }
    };

public:
    class Sender
    {
    public:
        explicit Sender(std::shared_ptr<State> state)
            : state_(std::move(state))
        {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
        Sender(const Sender& other)
            : Sender(other.state_)
        {}
        Sender& operator=(const Sender&) = delete;
        ~Sender()
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->senders == 0) {
                state_->wake();
            }
        }
        void send(T item)
        {
            std::lock_guard lock(state_->mutex);
            state_->items.push_back(std::move(item));
            state_->wake();
        }

    private:
        std::shared_ptr<State> state_;
    };

    class Receiver
    {
    public:
        explicit Receiver(std::shared_ptr<State> state)
            : state_(std::move(state))
        {}
        // The next item, or nothing once the queue is closed and empty (or the wait was cancelled).
        boost::asio::awaitable<std::optional<T>> next()
        {
            while (true) {
                auto waiter = make_signal();
                {
                    std::lock_guard lock(state_->mutex);
                    if (!state_->items.empty()) {
                        T item = std::move(state_->items.front());
                        state_->items.pop_front();
                        co_return item;
                    }
                    if (state_->senders == 0) {
                        co_return std::nullopt;
                    }
                    state_->waiter = waiter;
                }
                auto [ec] = co_await waiter->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
                if (ec) {
                    co_return std::nullopt;
                }
            }
        }

    private:
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make()
    {
        auto state = std::make_shared<State>();
        return {Sender(state), Receiver(state)};
    }
};

} // namespace qel_common::runtime
