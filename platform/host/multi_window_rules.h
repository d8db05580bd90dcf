#pragma once

// What every multi-window facility does the same way (the Qt one and the tests' fake): the work
// waiting for a window's widget, and one call of a window's method handler.

#include "multi_window.h"
#include "posted_work.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace host {

// Runs `work` after the current work; dropping it is allowed when its receiver is gone. Taken by
// reference, so the work is moved once, into its queue, not at every hop on the way.
using PostWork = std::function<void(PostedWork&& work)>;

// The `onAttached` work of one window: posted once its widget is attached, at once when it is.
class AttachWaiters
{
public:
    void add(bool attached, std::function<void()> ready, const PostWork& post)
    {
        if (attached) {
            post(std::move(ready));
        } else {
            m_waiting.push_back(std::move(ready));
        }
    }
    void attached(const PostWork& post)
    {
        for (auto& ready : std::exchange(m_waiting, {})) {
            post(std::move(ready));
        }
    }

private:
    std::vector<std::function<void()>> m_waiting;
};

namespace detail {

struct HandlerRun;

// One call's answer, given once: the handler's first reply, or none when the reply is dropped
// unanswered. While the handler runs, its run knows where the state is (it moves with the reply),
// so a throwing handler's error still reaches a reply it kept, and a reply dropped by the throw
// is handed back to the run instead of answering none first.
class ReplyState
{
public:
    ReplyState() = default;
    ReplyState(Reply&& reply, const std::shared_ptr<const PostWork>& post, HandlerRun* run);
    ReplyState(ReplyState&& other) noexcept;
    ReplyState& operator=(ReplyState&&) = delete;
    ~ReplyState();

    void answer(Answer&& answer)
    {
        if (std::exchange(m_answered, true) || !m_reply) {
            return;
        }
        // The answer is moved on to the caller, not copied: it may be a large text.
        (*m_post)([reply = std::move(m_reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
    }
    // The handler returned or threw: the state no longer reports to its run.
    void leaveRun() { m_run = nullptr; }

private:
    Reply m_reply;
    std::shared_ptr<const PostWork> m_post;
    HandlerRun* m_run = nullptr;
    bool m_answered = false;
};

// The handler's call while it runs, on the handler's thread (a reply is the handler's until it
// returns): where its reply's state is, and the reply its throw dropped.
struct HandlerRun
{
    ReplyState* given = nullptr;
    std::optional<ReplyState> handedBack;
};

inline ReplyState::ReplyState(Reply&& reply, const std::shared_ptr<const PostWork>& post, HandlerRun* run)
    : m_reply(std::move(reply))
    , m_post(post)
    , m_run(run)
{
    if (m_run) {
        m_run->given = this;
    }
}

inline ReplyState::ReplyState(ReplyState&& other) noexcept
    : m_reply(std::move(other.m_reply))
    , m_post(std::move(other.m_post))
    , m_run(std::exchange(other.m_run, nullptr))
    , m_answered(std::exchange(other.m_answered, true))
{
    if (m_run) {
        m_run->given = this;
    }
}

inline ReplyState::~ReplyState()
{
    if (auto* run = std::exchange(m_run, nullptr)) {
        run->given = nullptr;
        // Dropped unanswered by the throw that ends its handler (callHandler runs from the queue,
        // never inside another unwinding): the run answers with the error.
        if (!m_answered && m_reply && std::uncaught_exceptions() > 0) {
            run->handedBack.emplace(std::move(*this));
            return;
        }
    }
    if (!m_answered) {
        answer(Answer(std::nullopt));
    }
}

// Blocks of one size kept by the thread that freed them for its next use: the replies of a burst
// of calls take no heap allocation each. A few are kept; the rest go back to the heap.
template <std::size_t Size>
class BlockCache
{
public:
    static void* take()
    {
        auto& list = local();
        if (auto* block = list.head) {
            list.head = block->next;
            --list.count;
            return block;
        }
        return ::operator new(Size);
    }
    static void give(void* memory) noexcept
    {
        auto& list = local();
        if (list.open && list.count < kKept) {
            list.head = ::new (memory) Block{list.head};
            ++list.count;
            return;
        }
        ::operator delete(memory);
    }

private:
    // Under the address sanitizer (g++ and clang name it differently) every block goes back to
    // the heap, so a reply used after its end is still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kKept = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr int kKept = 0;
#else
    static constexpr int kKept = 64;
#endif
#else
    static constexpr int kKept = 64;
#endif
    struct Block
    {
        Block* next;
    };
    struct List
    {
        Block* head = nullptr;
        int count = 0;
        // Blocks given back while the thread's objects end go straight to the heap.
        bool open = true;
        ~List()
        {
            open = false;
            while (head) {
                ::operator delete(std::exchange(head, head->next));
            }
        }
    };
    static List& local()
    {
        thread_local List list;
        return list;
    }
};

// The reply a handler gets. Its state lives inside it, so a call allocates once (the
// std::function's room for it); copying it moves the state to a shared place, so every copy
// answers the same once.
class OnceReply
{
public:
    OnceReply(Reply&& reply, const std::shared_ptr<const PostWork>& post, HandlerRun& run)
        : m_state(std::move(reply), post, &run)
    {}
    OnceReply(OnceReply&&) noexcept = default;
    OnceReply(const OnceReply& other)
        : m_shared(other.shared())
    {}
    OnceReply& operator=(const OnceReply&) = delete;
    OnceReply& operator=(OnceReply&&) = delete;
    ~OnceReply() = default;

    // std::function keeps a reply on the heap (it is too large to keep in place): from the cache.
    static void* operator new(std::size_t size)
    {
        return size == sizeof(OnceReply) ? BlockCache<sizeof(OnceReply)>::take() : ::operator new(size);
    }
    static void operator delete(void* memory, std::size_t size) noexcept
    {
        if (size == sizeof(OnceReply)) {
            BlockCache<sizeof(OnceReply)>::give(memory);
        } else {
            ::operator delete(memory);
        }
    }

    void operator()(Answer&& answer) { (m_shared ? *m_shared : m_state).answer(std::move(answer)); }

private:
    const std::shared_ptr<ReplyState>& shared() const
    {
        if (!m_shared) {
            m_shared = std::make_shared<ReplyState>(std::move(m_state));
        }
        return m_shared;
    }

    // Members are destroyed in reverse: the shared state, if any, goes after the moved-from one.
    mutable ReplyState m_state;
    mutable std::shared_ptr<ReplyState> m_shared;
};

} // namespace detail

// The caller hears exactly one answer, posted after the current work (never inside the handler):
// the handler's first reply; an error when the handler throws (exceptions stop here, they never
// cross into the caller's module); none ("no reply") when the handler drops its reply unanswered.
// `post` is shared by the facility's calls, so a call copies no poster of its own. The argument
// and the reply are the call's own, moved on from here.
inline void callHandler(const MethodHandler& handler, const std::string& method, Json&& argument, int from,
                        Reply&& reply, const std::shared_ptr<const PostWork>& post)
{
    detail::HandlerRun run;
    const auto fail = [&run](std::string why) {
        Answer error = qel_common::make_error(qel_common::ErrorKind::Other, std::move(why));
        if (run.given) {
            run.given->answer(std::move(error));
        } else if (run.handedBack) {
            run.handedBack->answer(std::move(error));
        }
    };
    try {
        handler(method, std::move(argument), from, detail::OnceReply(std::move(reply), post, run));
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("the handler of " + method + " failed");
    }
    if (run.given) {
        run.given->leaveRun();
    }
    // A reply handed back and not answered with an error answers none as `run` ends.
}

} // namespace host
