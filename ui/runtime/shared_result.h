#pragma once

// One result that several coroutines await: settled once, each waiter resumed on the scheduler
// after it (never inside the settling call, never on a destroyed frame). Copies share the result.

#include "scheduler.h"

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

template <class T>
class SharedResult
{
    struct Waiter
    {
        bool alive = true;
        std::coroutine_handle<> handle;
    };
    struct State
    {
        explicit State(Scheduler& scheduler)
            : scheduler(scheduler)
        {}
        Scheduler& scheduler;
        std::optional<T> value;
        std::vector<std::shared_ptr<Waiter>> waiters;
    };

public:
    explicit SharedResult(Scheduler& scheduler)
        : m_state(std::make_shared<State>(scheduler))
    {}

    bool settled() const { return m_state->value.has_value(); }
    // The first settlement wins; later ones are dropped.
    void settle(T value)
    {
        if (m_state->value) {
            return;
        }
        m_state->value.emplace(std::move(value));
        for (auto& waiter : std::exchange(m_state->waiters, {})) {
            m_state->scheduler.post([waiter] {
                if (waiter->alive) {
                    waiter->handle.resume();
                }
            });
        }
    }
    // Two results are the same when they share their state.
    bool operator==(const SharedResult& other) const { return m_state == other.m_state; }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter() { m_waiter->alive = false; }

        bool await_ready() const { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h)
        {
            m_waiter->handle = h;
            m_state->waiters.push_back(m_waiter);
        }
        T await_resume() const { return *m_state->value; }

    private:
        std::shared_ptr<State> m_state;
        std::shared_ptr<Waiter> m_waiter = std::make_shared<Waiter>();
    };

    // co_await result.wait(): the value, a copy for each waiter.
    Awaiter wait() const { return Awaiter(m_state); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace ui
