#pragma once

// A task of an instance whose result goes on to a callback. Most window calls end without
// waiting: they are answered at once, with no root in the instance's tasks and no wrapper frame.

#include "task.h"
#include "ui_instance.h"

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

namespace ui {
namespace detail {

// Logs the failure a finished task holds, if any, under its `what` (task.cpp).
void reportFailure(const PromiseBase& promise);

// Awaits a task already started and now waiting: its end resumes the awaiting frame, and it is
// never resumed from here (it waits on something else). It dies with the awaiting frame.
template <class T>
struct StartedTask
{
    Task<T> task;
    bool await_ready() noexcept { return task.done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { task.handle().promise().continuation = awaiting; }
    T await_resume()
    {
        auto& promise = task.handle().promise();
        if (promise.error) {
            std::rethrow_exception(promise.error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*promise.value);
        }
    }
};

template <class T, class Done>
Task<void> finishStarted(Task<T> task, Done done)
{
    StartedTask<T> started{std::move(task)};
    if constexpr (std::is_void_v<T>) {
        co_await started;
        done();
    } else {
        auto result = co_await started;
        done(std::move(result));
    }
}

} // namespace detail

// Starts the task now and hands its result to `done`: at once when it ends before its first
// wait, else when it ends, from a root of the instance that awaits it (destroyed unresumed with
// the instance, as every root). A failure is logged and `done` dropped uncalled; an ending
// instance starts nothing.
template <class T, class Done>
void spawnThen(UiInstance& instance, Task<T> task, Done done, const char* what = "task")
{
    if (instance.ending() || !task.valid()) {
        return;
    }
    auto& promise = task.handle().promise();
    promise.what = what;
    task.handle().resume();
    if (!task.done()) {
        instance.spawn(detail::finishStarted(std::move(task), std::move(done)), what);
        return;
    }
    if (promise.error) {
        detail::reportFailure(promise);
    } else if constexpr (std::is_void_v<T>) {
        done();
    } else {
        done(std::move(*promise.value));
    }
}

} // namespace ui
