#pragma once

// Reply ports: process-wide numbers naming the mailboxes of UI instances. The one post function
// the core receives routes each message to the executor of the instance that opened the port,
// in the order the posts arrived. It takes what it needs of the message before it returns and
// takes posts from any thread.

#include "core_abi.h"
#include "executor.h"
#include "node_pool.h"
#include "value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

// The per-instance side of the ports: its executor and the per-name counters of stream ports.
class InstanceMailbox
{
public:
    explicit InstanceMailbox(std::shared_ptr<Executor> executor)
        : m_executor(std::move(executor))
    {}

    Executor& executor() const { return *m_executor; }

    // "session_start_0", "session_start_1", …
    std::string nextStreamLabel(std::string_view nativeName);

private:
    std::shared_ptr<Executor> m_executor;
    std::mutex m_mutex;
    std::map<std::string, int, std::less<>> m_streamCounters;
};

namespace ports {

// What a port does with its messages. take() runs on the posting thread before the post returns,
// since the core frees its tree afterwards, and keeps what the owner needs of it; deliver() runs
// on the owner's executor and hands over everything taken so far, in the order it was taken.
class PortSink
{
public:
    virtual ~PortSink() = default;
    // True when the owner's executor must be asked to deliver: the first message while no
    // delivery is on its way, so that a burst of posts costs one task and one wake-up.
    virtual bool take(const WireValue* message) = 0;
    // Hands over the messages taken before it started; true when more arrived meanwhile, for
    // another turn on the executor. When the owner is gone, what is left is dropped.
    virtual bool deliver() = 0;

    // Set once when the port opens, before any post can reach the sink.
    void attach(std::weak_ptr<InstanceMailbox> owner) { m_owner = std::move(owner); }
    const std::weak_ptr<InstanceMailbox>& owner() const { return m_owner; }

private:
    std::weak_ptr<InstanceMailbox> m_owner;
};

// A sink that makes one `Message` per post on the posting thread and handles it on the owner's
// executor. Whatever make() allocates and frees for itself stays on the posting thread, so
// posting threads and the executor do not contend in the allocator over each message. The
// messages wait in a lock-free queue in posting order: a post links its node with one atomic
// exchange, so posting threads never wait on each other or on the executor.
template <class Message>
class QueuedSink : public PortSink
{
public:
    ~QueuedSink() override
    {
        typename Pool::Chain released;
        while (Node* node = pop()) {
            Pool::drop(node, released);
        }
        Pool::release(released);
    }

    bool take(const WireValue* message) final
    {
        // Made before the push, so that posting threads do not wait on each other's copies.
        Node* node = Pool::make(make(message));
        Node* previous = m_newest.exchange(node);
        previous->next.store(node, std::memory_order_release);
        // Read, not written, while a delivery is on its way, so that posts share no line there.
        return m_idle.load() && m_idle.exchange(false);
    }

    bool deliver() final
    {
        // What came after the newest message of now waits for another turn.
        Node* const last = m_newest.load(std::memory_order_acquire);
        typename Pool::Chain released;
        // Null while a post has swapped its node in but not yet linked it: the rest waits for the
        // next turn.
        while (Node* node = pop()) {
            // The next node was written on another core: fetched while this one is handled.
            for (std::size_t line = 0; line < sizeof(Node); line += 64) {
                __builtin_prefetch(reinterpret_cast<const char*>(m_oldest) + line);
            }
            // Dropped even if the handler throws.
            struct Drop
            {
                Node* node;
                typename Pool::Chain& released;
                ~Drop() { Pool::drop(node, released); }
            } drop{node, released};
            if (!owner().expired()) {
                handle(std::move(node->value));
            }
            if (node == last) {
                break;
            }
        }
        Pool::release(released);
        if (!empty()) {
            return true;
        }
        // Idle, unless a post came in between: then whoever clears the flag delivers it.
        m_idle.store(true);
        return !empty() && m_idle.exchange(false);
    }

protected:
    virtual Message make(const WireValue* message) = 0;
    virtual void handle(Message message) = 0;

private:
    using Pool = NodePool<Message>;
    using Node = typename Pool::Node;

    // The oldest message, or null when none is linked yet. Only the owner's executor pops; the
    // stub keeps the queue from ever being empty of nodes, so that a post only touches the newest.
    Node* pop()
    {
        Node* oldest = m_oldest;
        Node* next = oldest->next.load(std::memory_order_acquire);
        if (oldest == &m_stub) {
            if (next == nullptr) {
                return nullptr;
            }
            m_oldest = oldest = next;
            next = next->next.load(std::memory_order_acquire);
        }
        if (next != nullptr) {
            m_oldest = next;
            return oldest;
        }
        if (oldest != m_newest.load(std::memory_order_acquire)) {
            return nullptr;
        }
        // The last node: the stub goes behind it, so that it can leave.
        m_stub.next.store(nullptr, std::memory_order_relaxed);
        Node* previous = m_newest.exchange(&m_stub, std::memory_order_acq_rel);
        previous->next.store(&m_stub, std::memory_order_release);
        next = oldest->next.load(std::memory_order_acquire);
        if (next != nullptr) {
            m_oldest = next;
            return oldest;
        }
        return nullptr;
    }

    // On the executor. Posts and this use sequentially consistent order on m_newest and m_idle,
    // so that a post this does not see finds the flag set.
    bool empty() const { return m_oldest == &m_stub && m_newest.load() == &m_stub; }

    // Holds no message.
    Node m_stub;
    // Posting threads swap themselves in here; the executor's end is m_oldest.
    alignas(64) std::atomic<Node*> m_newest{&m_stub};
    // Set while no delivery is asked for or on its way.
    alignas(64) std::atomic<bool> m_idle{true};
    Node* m_oldest = &m_stub;
};

// Runs on the owner's executor, one message at a time, with the bridge's copy of the message.
using Handler = std::function<void(Value message)>;

enum class PortKind
{
    OneShot, // closes at its first message, when it is posted
    Stream,  // closes at [2], or when closed by its owner
};

// Port numbers come from one process-wide counter starting at 1.
std::int64_t open(const std::shared_ptr<InstanceMailbox>& owner, PortKind kind, std::string label,
                  std::shared_ptr<PortSink> sink);
// A port whose messages reach the handler as copies of the core's trees.
std::int64_t open(const std::shared_ptr<InstanceMailbox>& owner, PortKind kind, std::string label,
                  std::shared_ptr<Handler> handler);
void close(std::int64_t port);
// Closes every port of the owner; their handlers are dropped without a message.
void closeAll(const InstanceMailbox* owner);
bool isOpen(std::int64_t port);
std::string label(std::int64_t port);

// The post function: false for a null value and for an unknown or closed port.
bool post(std::int64_t port, const WireValue* message);
WirePostFn postFunction();

} // namespace ports
} // namespace bridge
