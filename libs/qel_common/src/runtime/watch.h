#pragma once

// A watch cell: one current value with a version, read by any number of receivers that can wait
// for a change, written by several senders. When the last sender goes the cell is closed and
// every waiting receiver wakes.

#include "runtime/async_lock.h"
#include "runtime/counted_sender.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qel_common::runtime {

template <class T>
class Watch
{
    struct State
    {
        std::mutex mutex;
        T value;
        std::uint64_t version = 0;
        std::size_t senders = 0;
        std::vector<std::shared_ptr<Signal>> waiters;

        void close() { wake_all(); }

        void wake_all()
        {
            for (auto& waiter : waiters) {
                waiter->try_send(boost::system::error_code{});
            }
            waiters.clear();
        }
    };

public:
    class Sender : public CountedSender<State>
    {
    public:
        using CountedSender<State>::CountedSender;
        void send(T value)
        {
            auto& state = this->state();
            std::lock_guard lock(state.mutex);
            state.value = std::move(value);
            ++state.version;
            state.wake_all();
        }
    };

    class Receiver
    {
    public:
        explicit Receiver(std::shared_ptr<State> state)
            : state_(std::move(state))
        {}
        T current() const
        {
            std::lock_guard lock(state_->mutex);
            return state_->value;
        }
        std::pair<T, std::uint64_t> snapshot() const
        {
            std::lock_guard lock(state_->mutex);
            return {state_->value, state_->version};
        }
        // Waits until the version differs from `seen`: the new value and its version, or nothing
        // once every sender has gone (or the wait was cancelled) without a change.
        boost::asio::awaitable<std::optional<std::pair<T, std::uint64_t>>> changed(std::uint64_t seen) const
        {
            while (true) {
                auto waiter = make_signal();
                {
                    std::lock_guard lock(state_->mutex);
                    if (state_->version != seen) {
                        co_return std::pair{state_->value, state_->version};
                    }
                    if (state_->senders == 0) {
                        co_return std::nullopt;
                    }
                    state_->waiters.push_back(waiter);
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

    // A fresh cell holding `initial` (version 0) with one sender and one receiver.
    static std::pair<Sender, Receiver> make(T initial)
    {
        auto state = std::make_shared<State>();
        state->value = std::move(initial);
        return {Sender(state), Receiver(state)};
    }
};

} // namespace qel_common::runtime
