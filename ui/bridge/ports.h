#pragma once

// Reply ports: process-wide numbers naming the mailboxes of UI instances. The one post function
// the core receives routes each message to the executor of the instance that opened the port,
// in the order the posts arrived. It takes what it needs of the message before it returns and
// takes posts from any thread.

#include "core_abi.h"
#include "executor.h"
#include "value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// Guards a few instructions of queue work shared by posting threads and the owner's executor. A
// waiter spins, then yields, but never sleeps in the kernel: with a mutex every collision costs
// both sides a system call, more than the work it guards.
class QueueLock
{
public:
    void lock() noexcept
    {
        for (int spins = 0; m_held.exchange(true, std::memory_order_acquire);) {
            while (m_held.load(std::memory_order_relaxed)) {
                if (++spins > 64) {
                    std::this_thread::yield();
                }
            }
        }
    }
    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};

// A sink that makes one `Message` per post on the posting thread and handles it on the owner's
// executor. Whatever make() allocates and frees for itself stays on the posting thread, so
// posting threads and the executor do not contend in the allocator over each message.
template <class Message>
class QueuedSink : public PortSink
{
public:
    bool take(const WireValue* message) final
    {
        // Made outside the lock, so that posting threads do not wait on each other's copies.
        Message made = make(message);
        std::lock_guard lock(m_queueLock);
        m_taken.push_back(std::move(made));
        return !std::exchange(m_scheduled, true);
    }

    void deliver() final
    {
        {
            std::lock_guard lock(m_queueLock);
            // Two batches trade places, so neither gives its capacity back between bursts.
            m_delivering.swap(m_taken);
            m_scheduled = false;
        }
        for (auto& message : m_delivering) {
            if (owner().expired()) {
                break;
            }
            handle(std::move(message));
        }
        m_delivering.clear();
    }

protected:
    virtual Message make(const WireValue* message) = 0;
    virtual void handle(Message message) = 0;

private:
    QueueLock m_queueLock;
    std::vector<Message> m_taken;
    bool m_scheduled = false;
    // Only the owner's executor touches it, one delivery at a time.
    std::vector<Message> m_delivering;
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
