#pragma once

// co_await whenAll(a, b, …): starts every task at once and resumes when the last one ended. The
// children's frames belong to the awaiting frame: destroying it destroys them unresumed. The
// first failure is rethrown once all have ended.

#include "task.h"

#include <coroutine>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

namespace ui {

namespace detail {

struct AllState
{
    std::size_t remaining = 0;
    std::coroutine_handle<> parent;
    std::exception_ptr error;
};

// A child's last step: the last one to end hands over to the parent. The child stays suspended
// here, so the parent may destroy its frame.
struct JoinAwaiter
{
    AllState& state;
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept
    {
        return --state.remaining == 0 && state.parent ? state.parent : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

struct AllAwaiter
{
    AllState& state;
    bool await_ready() const noexcept { return state.remaining == 0; }
    void await_suspend(std::coroutine_handle<> parent) const noexcept { state.parent = parent; }
    void await_resume() const noexcept {}
};

inline Task<void> joinOne(Task<void> task, AllState& state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (!state.error) {
            state.error = std::current_exception();
        }
    }
    co_await JoinAwaiter{state};
}

inline Task<void> whenAllOf(std::vector<Task<void>> tasks)
{
    AllState state;
    state.remaining = tasks.size();
    std::vector<Task<void>> joined;
    for (auto& task : tasks) {
        joined.push_back(joinOne(std::move(task), state));
    }
    for (auto& child : joined) {
        child.handle().resume();
    }
    co_await AllAwaiter{state};
    if (state.error) {
        std::rethrow_exception(state.error);
    }
}

} // namespace detail

template <class... Tasks>
Task<void> whenAll(Tasks... tasks)
{
    std::vector<Task<void>> all;
    (all.push_back(std::move(tasks)), ...);
    return detail::whenAllOf(std::move(all));
}

} // namespace ui
