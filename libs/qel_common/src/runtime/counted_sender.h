#pragma once

// The sender side shared by the channels whose end is the departure of their last sender: each
// copy counts itself in the state, and the last one to go calls the state's close().

#include <memory>
#include <mutex>
#include <utility>

namespace qel_common::runtime {

// State: a `mutex`, a `senders` count and `close()`, called under the mutex.
template <class State>
class CountedSender
{
public:
    explicit CountedSender(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    CountedSender(const CountedSender& other)
        : CountedSender(other.state_)
    {}
    CountedSender& operator=(const CountedSender&) = delete;
    ~CountedSender()
    {
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) {
            state_->close();
        }
    }

protected:
    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
};

} // namespace qel_common::runtime
