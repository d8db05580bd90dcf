#pragma once

// One piece of posted work: a callable that owns what it captured, kept in place when it is
// small. A window call with its argument, method and reply, or a reply with its answer, fits; so
// a burst of queued calls and replies costs no allocation each (std::function keeps 16 bytes in
// place). Move-only: work runs once, where it was posted to.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace host {

class PostedWork
{
public:
    static constexpr std::size_t kInPlace = 112;

    PostedWork() = default;

    // Implicit, so any callable posts as it is.
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, PostedWork> && std::is_invocable_r_v<void, std::decay_t<F>&>)
    PostedWork(F&& work)
    {
        using Fn = std::decay_t<F>;
        if constexpr (fitsInPlace<Fn>()) {
            ::new (static_cast<void*>(m_storage)) Fn(std::forward<F>(work));
            m_ops = &kOps<InPlace<Fn>>;
        } else {
            ::new (static_cast<void*>(m_storage)) Fn*(new Fn(std::forward<F>(work)));
            m_ops = &kOps<OnHeap<Fn>>;
        }
    }

    // The callable `make` returns, built in place: a queue that makes its work where it keeps
    // it moves none of it on the way in.
    struct MadeBy
    {};
    template <class Make>
        requires(std::is_invocable_r_v<void, std::invoke_result_t<Make&>&>)
    PostedWork(MadeBy, Make&& make)
    {
        using Fn = std::invoke_result_t<Make&>;
        if constexpr (fitsInPlace<Fn>()) {
            ::new (static_cast<void*>(m_storage)) Fn(make());
            m_ops = &kOps<InPlace<Fn>>;
        } else {
            ::new (static_cast<void*>(m_storage)) Fn*(new Fn(make()));
            m_ops = &kOps<OnHeap<Fn>>;
        }
    }

    PostedWork(PostedWork&& other) noexcept { take(other); }
    PostedWork& operator=(PostedWork&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    PostedWork(const PostedWork&) = delete;
    PostedWork& operator=(const PostedWork&) = delete;
    ~PostedWork() { reset(); }

    explicit operator bool() const { return m_ops != nullptr; }
    void operator()() { m_ops->call(m_storage); }

private:
    struct Ops
    {
        void (*call)(void* storage);
        // Moves the callable to `to` and ends it at `from`.
        void (*relocate)(void* from, void* to) noexcept;
        void (*destroy)(void* storage) noexcept;
    };

    template <class Fn>
    static constexpr bool fitsInPlace()
    {
        return sizeof(Fn) <= kInPlace && alignof(Fn) <= alignof(std::max_align_t) &&
               std::is_nothrow_move_constructible_v<Fn>;
    }

    template <class Fn>
    struct InPlace
    {
        static Fn& of(void* storage) { return *std::launder(static_cast<Fn*>(storage)); }
        static void call(void* storage) { of(storage)(); }
        static void relocate(void* from, void* to) noexcept
        {
            ::new (to) Fn(std::move(of(from)));
            of(from).~Fn();
        }
        static void destroy(void* storage) noexcept { of(storage).~Fn(); }
    };

    template <class Fn>
    struct OnHeap
    {
        static Fn*& of(void* storage) { return *std::launder(static_cast<Fn**>(storage)); }
        static void call(void* storage) { (*of(storage))(); }
        static void relocate(void* from, void* to) noexcept { ::new (to) Fn*(of(from)); }
        static void destroy(void* storage) noexcept { delete of(storage); }
    };

    template <class Impl>
    static constexpr Ops kOps{&Impl::call, &Impl::relocate, &Impl::destroy};

    void take(PostedWork& other) noexcept
    {
        if (other.m_ops) {
            other.m_ops->relocate(other.m_storage, m_storage);
            m_ops = std::exchange(other.m_ops, nullptr);
        }
    }
    void reset() noexcept
    {
        if (m_ops) {
            std::exchange(m_ops, nullptr)->destroy(m_storage);
        }
    }

    alignas(std::max_align_t) unsigned char m_storage[kInPlace];
    const Ops* m_ops = nullptr;
};

} // namespace host
