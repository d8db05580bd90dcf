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
    // True when the owner's executor must be asked to deliver: the first message since the last
    // delivery began, so that a burst of posts costs one task and one wake-up.
    virtual bool take(const WireValue* message) = 0;
    // Stops when the owner is gone; what is left is dropped.
    virtual void deliver() = 0;

    // Set once when the port opens, before any post can reach the sink.
    void attach(std::weak_ptr<InstanceMailbox> owner) { m_owner = std::move(owner); }
    const std::weak_ptr<InstanceMailbox>& owner() const { return m_owner; }

private:
    std::weak_ptr<InstanceMailbox> m_owner;
};

// A sink that makes one `Message` per post on the posting thread and handles it on the owner's
// executor. Whatever make() allocates and frees for itself stays on the posting thread, so
// posting threads and the executor do not contend in the allocator over each message. Posts push
// onto a lock-free stack, one compare-and-swap each, so posting threads never wait on each other
// or on the executor; a delivery takes the whole stack at once and hands it over oldest first.
template <class Message>
class QueuedSink : public PortSink
{
public:
    ~QueuedSink() override { Batch undelivered{m_taken.exchange(nullptr), {}}; }

    bool take(const WireValue* message) final
    {
        // Made before the push, so that posting threads do not wait on each other's copies.
        Node* node = Pool::make(make(message));
        node->next = m_taken.load(std::memory_order_relaxed);
        while (!m_taken.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
        }
        return node->next == nullptr;
    }

    void deliver() final
    {
        Batch batch{m_taken.exchange(nullptr, std::memory_order_acquire), {}};
        batch.reverse();
        while (Node* node = batch.first) {
            batch.first = node->next;
            // Dropped even if the handler throws.
            struct Drop
            {
                Node* node;
                typename Pool::Chain& released;
                ~Drop() { Pool::drop(node, released); }
            } drop{node, batch.released};
            if (!owner().expired()) {
                handle(std::move(node->value));
            }
        }
    }

protected:
    virtual Message make(const WireValue* message) = 0;
    virtual void handle(Message message) = 0;

private:
    using Pool = NodePool<Message>;
    using Node = typename Pool::Node;

    // Messages taken off the stack; what is not handled is dropped with it.
    struct Batch
    {
        Node* first = nullptr;
        typename Pool::Chain released;

        ~Batch()
        {
            while (Node* node = first) {
                first = node->next;
                Pool::drop(node, released);
            }
            Pool::release(released);
        }
        // The stack holds the newest message first.
        void reverse()
        {
            Node* oldest = nullptr;
            while (first != nullptr) {
                Node* older = first->next;
                first->next = oldest;
                oldest = first;
                first = older;
            }
            first = oldest;
        }
    };

    // The newest message taken and not yet delivered, or null.
    std::atomic<Node*> m_taken{nullptr};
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
