#pragma once

// Coroutine tasks of a UI instance. A Task is lazy and owns its frame: destroying a suspended
// task destroys its frame unresumed, and with it every task it awaits, so an instance that goes
// away with waiting work leaks nothing and runs nothing more. Awaitables (a delay, a core
// call's pending result) cancel their wake-up when the frame holding them is destroyed.

#include "scheduler.h"

#include <pending.h>

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ui {

template <class T = void>
class Task;

namespace detail {

template <class A>
struct IsPending : std::false_type
{};
template <class T>
struct IsPending<bridge::Pending<T>> : std::true_type
{};

// Awaits an awaiter in place: the awaited temporary lives until the co_await's full expression
// ends, which spans the suspension.
template <class A>
struct InPlace
{
    A& awaiter;
    bool await_ready() { return awaiter.await_ready(); }
    template <class P>
    decltype(auto) await_suspend(std::coroutine_handle<P> h)
    {
        return awaiter.await_suspend(h);
    }
    decltype(auto) await_resume() { return awaiter.await_resume(); }
};

// Coroutine frames from a small per-thread cache of freed ones: every global event starts at
// least two frames, and malloc and free of each were a tenth of its cost. Thread-safe as it is:
// every cached block came from the global operator new, so any thread may keep or reuse it.
void* allocateFrame(std::size_t size);
void freeFrame(void* frame, std::size_t size) noexcept;

struct PromiseBase
{
    static void* operator new(std::size_t size) { return allocateFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { freeFrame(frame, size); }

    // A core call's Pending is awaited through awaitReply (below): awaited bare, its waiter would
    // be a raw handle that outlives the frame and resumes on the bridge's executor.
    template <class A>
        requires(!IsPending<std::remove_cvref_t<A>>::value)
    auto await_transform(A&& awaitable) noexcept
    {
        if constexpr (requires { std::forward<A>(awaitable).operator co_await(); }) {
            return std::forward<A>(awaitable).operator co_await();
        } else {
            return InPlace<std::remove_reference_t<A>>{awaitable};
        }
    }

    std::coroutine_handle<> continuation;
    std::exception_ptr error;
    // Set for a spawned root: called when it ends, to drop it from its TaskSet. Small enough to be
    // stored in place: one root per global event must not cost an allocation more.
    std::function<void()> onDone;
    const char* what = "task";

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            auto& promise = self.promise();
            if (promise.continuation) {
                return promise.continuation;
            }
            if (auto done = std::move(promise.onDone)) {
                done();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase
{
    std::optional<T> value;
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& v)
    {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase
{
    Task<void> get_return_object();
    void return_void() {}
};

} // namespace detail

template <class T>
class [[nodiscard]] Task
{
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h)
        : m_handle(h)
    {}
    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return bool(m_handle); }
    bool done() const { return m_handle && m_handle.done(); }

    auto operator co_await() && noexcept
    {
        struct Awaiter
        {
            Handle handle;
            bool await_ready() noexcept { return !handle || handle.done(); }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
            {
                handle.promise().continuation = awaiting;
                return handle;
            }
            T await_resume()
            {
                auto& promise = handle.promise();
                if (promise.error) {
                    std::rethrow_exception(promise.error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return std::move(*promise.value);
                }
            }
        };
        return Awaiter{m_handle};
    }

    // For roots started by a TaskSet.
    Handle handle() const { return m_handle; }

private:
    void reset()
    {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }

    Handle m_handle;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object()
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object()
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
} // namespace detail

// Detached work of one instance. A root that ends is dropped at once; a failure is logged.
// Destroying the set destroys every root still waiting.
class TaskSet
{
public:
    TaskSet() = default;
    TaskSet(const TaskSet&) = delete;
    TaskSet& operator=(const TaskSet&) = delete;
    ~TaskSet();

    // Starts the task now; it runs until its first wait before spawn returns.
    void spawn(Task<void> task, const char* what = "task");
    // Destroys every waiting root, newest first; later spawns are refused.
    void close();
    std::size_t size() const { return m_roots.size(); }

private:
    std::list<Task<void>> m_roots;
    bool m_closing = false;
};

// co_await delay(scheduler, ms): resumes on the scheduler after `ms`; never on a destroyed frame.
class DelayAwaiter
{
public:
    DelayAwaiter(Scheduler& scheduler, std::int64_t ms)
        : m_scheduler(scheduler)
        , m_ms(ms)
    {}
    DelayAwaiter(const DelayAwaiter&) = delete;
    DelayAwaiter& operator=(const DelayAwaiter&) = delete;
    ~DelayAwaiter() { m_timer.cancel(); }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        m_timer = m_scheduler.singleShot(m_ms, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Scheduler& m_scheduler;
    std::int64_t m_ms;
    TimerHandle m_timer;
};

inline DelayAwaiter delay(Scheduler& scheduler, std::int64_t ms)
{
    return DelayAwaiter(scheduler, ms);
}

// co_await awaitReply(scheduler, pending): a pending result (a core's or another window's reply),
// resumed on the scheduler after it settled. A frame destroyed while it waits is never resumed; an abandoned reply (its
// instance's ports closed) leaves the frame suspended for its instance to destroy.
template <class T>
class ReplyAwaiter
{
public:
    using Outcome = bridge::Result<T, bridge::BridgeError>;

    ReplyAwaiter(Scheduler& scheduler, bridge::Pending<T> pending)
        : m_scheduler(scheduler)
        , m_pending(std::move(pending))
    {}
    ReplyAwaiter(const ReplyAwaiter&) = delete;
    ReplyAwaiter& operator=(const ReplyAwaiter&) = delete;
    ~ReplyAwaiter() { m_wait->alive = false; }

    bool await_ready()
    {
        m_wait->outcome = m_pending.peek();
        return m_wait->outcome.has_value();
    }
    void await_suspend(std::coroutine_handle<> h)
    {
        m_wait->handle = h;
        // Settles on the bridge's executor; the frame resumes in a task of its own scheduler. The
        // scheduler outlives the instance's ports, the only source of a settlement.
        m_pending.then([wait = m_wait, scheduler = &m_scheduler](const Outcome& outcome) {
            wait->outcome = outcome;
            scheduler->post([wait] {
                if (wait->alive) {
                    wait->handle.resume();
                }
            });
        });
    }
    Outcome await_resume() { return std::move(*m_wait->outcome); }

private:
    // Shared with the reply's callback, which may outlive the frame.
    struct Wait
    {
        bool alive = true;
        std::coroutine_handle<> handle;
        std::optional<Outcome> outcome;
    };

    Scheduler& m_scheduler;
    bridge::Pending<T> m_pending;
    std::shared_ptr<Wait> m_wait = std::make_shared<Wait>();
};

template <class T>
ReplyAwaiter<T> awaitReply(Scheduler& scheduler, bridge::Pending<T> pending)
{
    return ReplyAwaiter<T>(scheduler, std::move(pending));
}

} // namespace ui
