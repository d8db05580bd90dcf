#pragma once

// An unbounded queue between tasks: senders never wait; the receiver waits for the next item.
// Closed once its last sender goes: the receiver then drains what is left and sees the end.

#include "runtime/async_lock.h"
#include "runtime/counted_sender.h"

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

        void close() { wake(); }

        void wake()
        {
            if (waiter) {
                waiter->try_send(boost::system::error_code{});
                waiter.reset();
            }
        }
    };

public:
    class Sender : public CountedSender<State>
    {
    public:
        using CountedSender<State>::CountedSender;
        void send(T item)
        {
            auto& state = this->state();
            std::lock_guard lock(state.mutex);
            state.items.push_back(std::move(item));
            state.wake();
        }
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
