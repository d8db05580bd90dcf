#pragma once

// co_await withTimeout(scheduler, pending, ms, message): a pending result raced against a delay
// of the scheduler. The reply, when it comes first; else a failure with code kTimeout and the
// message. Resumed on the scheduler, never on a destroyed frame; a reply after the time-out is
// dropped.

#include "scheduler.h"

#include <bridge_error.h>
#include <pending.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>

namespace ui {

inline constexpr const char* kTimeout = "TIMEOUT";

template <class T>
class TimeoutAwaiter
{
public:
    using Outcome = bridge::Result<T, bridge::BridgeError>;

    TimeoutAwaiter(Scheduler& scheduler, bridge::Pending<T> pending, std::int64_t ms, std::string message)
        : m_scheduler(scheduler)
        , m_pending(std::move(pending))
        , m_ms(ms)
        , m_message(std::move(message))
    {}
    TimeoutAwaiter(const TimeoutAwaiter&) = delete;
    TimeoutAwaiter& operator=(const TimeoutAwaiter&) = delete;
    ~TimeoutAwaiter()
    {
        m_wait->alive = false;
        m_timer.cancel();
    }

    bool await_ready()
    {
        m_wait->outcome = m_pending.peek();
        return m_wait->outcome.has_value();
    }
    void await_suspend(std::coroutine_handle<> h)
    {
        m_wait->handle = h;
        m_timer = m_scheduler.singleShot(m_ms, [wait = m_wait, message = m_message] {
            settle(wait, Outcome(bridge::BridgeError{kTimeout, message, bridge::Value::null()}));
        });
        m_pending.then([wait = m_wait, scheduler = &m_scheduler](const Outcome& outcome) {
            scheduler->post([wait, outcome] { settle(wait, outcome); });
        });
    }
    Outcome await_resume() { return std::move(*m_wait->outcome); }

private:
    struct Wait
    {
        bool alive = true;
        bool settled = false;
        std::coroutine_handle<> handle;
        std::optional<Outcome> outcome;
    };

    static void settle(const std::shared_ptr<Wait>& wait, Outcome outcome)
    {
        if (!wait->alive || wait->settled) {
            return;
        }
        wait->settled = true;
        wait->outcome = std::move(outcome);
        wait->handle.resume();
    }

    Scheduler& m_scheduler;
    bridge::Pending<T> m_pending;
    std::int64_t m_ms;
    std::string m_message;
    TimerHandle m_timer;
    std::shared_ptr<Wait> m_wait = std::make_shared<Wait>();
};

template <class T>
TimeoutAwaiter<T> withTimeout(Scheduler& scheduler, bridge::Pending<T> pending, std::int64_t ms, std::string message)
{
    return TimeoutAwaiter<T>(scheduler, std::move(pending), ms, std::move(message));
}

} // namespace ui
