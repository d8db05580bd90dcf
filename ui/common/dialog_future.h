#pragma once

// The result of a dialog: completed once, with a value or none, or failed at once when the
// dialog could not be shown. Awaitable inside ui::Task; the waiting coroutine resumes as a later
// task of the instance's scheduler, and never once its frame is gone.

#include <scheduler.h>

#include <result.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ui {

using DialogError = qel_common::Error;

namespace detail {

struct DialogWaiter
{
    std::coroutine_handle<> handle;
    bool alive = true;
};

template <class T>
struct DialogShared
{
    Scheduler* scheduler = nullptr;
    std::optional<std::optional<T>> result;
    std::optional<DialogError> error;
    std::shared_ptr<DialogWaiter> waiter;

    bool done() const { return result.has_value() || error.has_value(); }

    // False when already completed: a second completion does nothing.
    bool complete(std::optional<T> value)
    {
        if (done()) {
            return false;
        }
        result.emplace(std::move(value));
        if (auto w = std::move(waiter); w && scheduler) {
            scheduler->post([w] {
                if (w->alive) {
                    w->handle.resume();
                }
            });
        }
        return true;
    }
};

} // namespace detail

template <class T>
class DialogFuture
{
public:
    using Outcome = qel_common::Result<std::optional<T>, DialogError>;

    explicit DialogFuture(std::shared_ptr<detail::DialogShared<T>> shared)
        : m_shared(std::move(shared))
    {}

    static DialogFuture failed(std::string text)
    {
        auto shared = std::make_shared<detail::DialogShared<T>>();
        shared->error = DialogError{qel_common::ErrorKind::Other, std::move(text)};
        return DialogFuture(std::move(shared));
    }

    bool done() const { return m_shared->done(); }
    // The outcome once done.
    std::optional<Outcome> peek() const
    {
        if (m_shared->error) {
            return Outcome(*m_shared->error);
        }
        if (m_shared->result) {
            return Outcome(*m_shared->result);
        }
        return std::nullopt;
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<detail::DialogShared<T>> shared)
            : m_shared(std::move(shared))
        {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        ~Awaiter()
        {
            if (m_waiter) {
                m_waiter->alive = false;
            }
        }

        bool await_ready() const noexcept { return m_shared->done(); }
        void await_suspend(std::coroutine_handle<> h)
        {
            m_waiter = std::make_shared<detail::DialogWaiter>(detail::DialogWaiter{h});
            m_shared->waiter = m_waiter;
        }
        Outcome await_resume()
        {
            if (m_shared->error) {
                return Outcome(*m_shared->error);
            }
            return Outcome(*m_shared->result);
        }

    private:
        std::shared_ptr<detail::DialogShared<T>> m_shared;
        std::shared_ptr<detail::DialogWaiter> m_waiter;
    };

    Awaiter operator co_await() const { return Awaiter(m_shared); }

private:
    std::shared_ptr<detail::DialogShared<T>> m_shared;
};

} // namespace ui
