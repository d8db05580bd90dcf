#pragma once

// Pending<T>: the result of an asynchronous core call, settled once on the executor of the UI
// instance that made the call. Offers then(callback), is awaitable with co_await (giving
// Result<T, BridgeError>) and is a coroutine return type, so helpers written as coroutines
// resume on their instance's executor. A result that can never settle (its instance is gone) is
// abandoned: its callbacks are dropped and the coroutines waiting for it are destroyed.

#include "bridge_error.h"
#include "executor.h"

#include <result.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace bridge {

using qel_common::Result;

namespace detail {

template <class T>
class PendingState
{
public:
    using Outcome = Result<T, BridgeError>;
    using Callback = std::function<void(const Outcome&)>;

    void settle(Outcome outcome)
    {
        std::vector<Callback> callbacks;
        std::vector<std::coroutine_handle<>> waiters;
        {
            std::lock_guard lock(m_mutex);
            if (m_outcome || m_abandoned) {
                return;
            }
            m_outcome.emplace(std::move(outcome));
            callbacks.swap(m_callbacks);
            waiters.swap(m_waiters);
        }
        for (auto& callback : callbacks) {
            callback(*m_outcome);
        }
        for (auto waiter : waiters) {
            waiter.resume();
        }
    }

    void abandon()
    {
        std::vector<Callback> callbacks;
        std::vector<std::coroutine_handle<>> waiters;
        {
            std::lock_guard lock(m_mutex);
            if (m_outcome || m_abandoned) {
                return;
            }
            m_abandoned = true;
            callbacks.swap(m_callbacks);
            waiters.swap(m_waiters);
        }
        for (auto waiter : waiters) {
            waiter.destroy();
        }
    }

    // Runs the callback at once when settled (the caller is on the owner's executor), else at
    // settlement.
    void then(Callback callback)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_abandoned) {
                return;
            }
            if (!m_outcome) {
                m_callbacks.push_back(std::move(callback));
                return;
            }
        }
        callback(*m_outcome);
    }

    // False when the outcome is there and the coroutine goes on at once.
    bool wait(std::coroutine_handle<> waiter)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_outcome) {
                return false;
            }
            if (!m_abandoned) {
                m_waiters.push_back(waiter);
                return true;
            }
        }
        waiter.destroy();
        return true;
    }

    bool settled() const
    {
        std::lock_guard lock(m_mutex);
        return m_outcome.has_value();
    }

    std::optional<Outcome> peek() const
    {
        std::lock_guard lock(m_mutex);
        return m_outcome;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<Outcome> m_outcome;
    bool m_abandoned = false;
    std::vector<Callback> m_callbacks;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// Abandons the state when the last resolver goes without having settled it.
template <class T>
struct ResolverGuard
{
    ResolverGuard() = default;
    ResolverGuard(const ResolverGuard&) = delete;
    ResolverGuard& operator=(const ResolverGuard&) = delete;

    std::shared_ptr<PendingState<T>> state;

    ~ResolverGuard()
    {
        if (auto keep = state) {
            keep->abandon();
        }
    }
};

} // namespace detail

template <class T>
class Resolver;

template <class T>
class [[nodiscard]] Pending
{
public:
    using Outcome = Result<T, BridgeError>;

    explicit Pending(std::shared_ptr<detail::PendingState<T>> state)
        : m_state(std::move(state))
    {}

    void then(std::function<void(const Outcome&)> callback) const { m_state->then(std::move(callback)); }
    bool isSettled() const { return m_state->settled(); }
    // The outcome once settled, for callers that poll instead of waiting.
    std::optional<Outcome> peek() const { return m_state->peek(); }

    bool await_ready() const { return m_state->settled(); }
    bool await_suspend(std::coroutine_handle<> waiter) const { return m_state->wait(waiter); }
    Outcome await_resume() const { return *m_state->peek(); }

    struct promise_type
    {
        std::shared_ptr<detail::PendingState<T>> state = std::make_shared<detail::PendingState<T>>();

        ~promise_type() { state->abandon(); }

        Pending get_return_object() { return Pending(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_value(Outcome outcome) { state->settle(std::move(outcome)); }
        // Exceptions never cross a module boundary; one escaping a coroutine is a programming error.
        void unhandled_exception() { std::terminate(); }
    };

private:
    std::shared_ptr<detail::PendingState<T>> m_state;
};

// The settling side of a Pending<T>. Copies share the one result; when the last copy goes without
// settling, the result is abandoned.
template <class T>
class Resolver
{
public:
    using Outcome = Result<T, BridgeError>;

    explicit Resolver(std::shared_ptr<detail::PendingState<T>> state)
        : m_guard(std::make_shared<detail::ResolverGuard<T>>())
    {
        m_guard->state = std::move(state);
    }

    void settle(Outcome outcome) const
    {
        auto keep = m_guard->state;
        keep->settle(std::move(outcome));
    }

private:
    std::shared_ptr<detail::ResolverGuard<T>> m_guard;
};

template <class T>
std::pair<Pending<T>, Resolver<T>> makePending()
{
    auto state = std::make_shared<detail::PendingState<T>>();
    return {Pending<T>(state), Resolver<T>(state)};
}

// Settles after the delay, on the executor's virtual or real clock.
inline Pending<void> delay(Executor& executor, std::chrono::milliseconds duration)
{
    auto [pending, resolver] = makePending<void>();
    executor.postAfter(duration, [resolver] { resolver.settle({}); });
    return pending;
}

} // namespace bridge
