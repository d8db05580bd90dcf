#pragma once

// Storage for values made on one thread and dropped on another (messages queued by posting threads
// for an executor), recycled instead of given back to the allocator, which handles such frees
// slowly: they contend for the allocating thread's arena lock and keep trimming and regrowing it.
// A thread takes nodes from a list of its own; released nodes go back in chains to a shared stack,
// which a thread takes whole when its list runs dry. Only whole-stack takes, never single pops,
// so the stack needs no guard against a node reappearing at its top.

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace bridge {

template <class T>
class NodePool
{
public:
    // A node holds a value between make() and drop().
    struct Node
    {
        Node() {}
        ~Node() {}

        union
        {
            T value;
        };
        // Set by the thread that holds the node; a queue may publish it to another.
        std::atomic<Node*> next{nullptr};
    };

    // A chain of nodes whose values were dropped, to give back in one go.
    struct Chain
    {
        Node* first = nullptr;
        Node* last = nullptr;
        std::size_t count = 0;

        void add(Node* node)
        {
            node->next.store(first, std::memory_order_relaxed);
            first = node;
            if (last == nullptr) {
                last = node;
            }
            ++count;
        }
    };

    static Node* make(T value)
    {
        auto& own = local();
        if (own.first == nullptr) {
            own.first = shared().exchange(nullptr, std::memory_order_acquire);
            sharedCount().store(0, std::memory_order_relaxed);
        }
        Node* node = own.first;
        if (node != nullptr) {
            own.first = node->next.load(std::memory_order_relaxed);
            // Last written on another thread: fetched while this one is filled and used.
            __builtin_prefetch(own.first);
        } else {
            node = new Node;
        }
        new (&node->value) T(std::move(value));
        node->next.store(nullptr, std::memory_order_relaxed);
        return node;
    }

    // Destroys the node's value; the node joins the chain.
    static void drop(Node* node, Chain& released)
    {
        node->value.~T();
        released.add(node);
    }

    // Up to a bound, so that a burst does not keep its memory for good.
    static void release(Chain& chain)
    {
        if (chain.first == nullptr) {
            return;
        }
        if (sharedCount().load(std::memory_order_relaxed) >= kKept) {
            for (Node* node = chain.first; node != nullptr;) {
                delete std::exchange(node, node->next.load(std::memory_order_relaxed));
            }
        } else {
            sharedCount().fetch_add(chain.count, std::memory_order_relaxed);
            Node* top = shared().load(std::memory_order_relaxed);
            do {
                chain.last->next.store(top, std::memory_order_relaxed);
            } while (!shared().compare_exchange_weak(top, chain.first, std::memory_order_release,
                                                     std::memory_order_relaxed));
        }
        chain = {};
    }

private:
    static constexpr std::size_t kKept = 4096;

    // Freed when its thread ends.
    struct Local
    {
        Node* first = nullptr;

        ~Local()
        {
            while (first != nullptr) {
                delete std::exchange(first, first->next.load(std::memory_order_relaxed));
            }
        }
    };

    static Local& local()
    {
        thread_local Local own;
        return own;
    }
    // Trivially destructible, so that threads still running at exit may use them.
    static std::atomic<Node*>& shared()
    {
        static std::atomic<Node*> stack{nullptr};
        return stack;
    }
    static std::atomic<std::size_t>& sharedCount()
    {
        static std::atomic<std::size_t> count{0};
        return count;
    }
};

} // namespace bridge
