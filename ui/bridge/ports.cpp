#include "ports.h"

#include "decoders.h"
#include "read_mostly_lock.h"

#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bridge {

std::string InstanceMailbox::nextStreamLabel(std::string_view nativeName)
{
    std::lock_guard lock(m_mutex);
    auto it = m_streamCounters.find(nativeName);
    if (it == m_streamCounters.end()) {
        it = m_streamCounters.emplace(std::string(nativeName), 0).first;
    }
    return std::string(nativeName) + "_" + std::to_string(it->second++);
}

namespace ports {

namespace {

struct Entry
{
    std::shared_ptr<PortSink> sink;
    std::weak_ptr<InstanceMailbox> owner;
    const InstanceMailbox* ownerKey = nullptr;
    PortKind kind = PortKind::OneShot;
    std::string label;
};

// The bridge's copy of each message, handed to a handler.
class HandlerSink final : public QueuedSink<Value>
{
public:
    explicit HandlerSink(std::shared_ptr<Handler> handler)
        : m_handler(std::move(handler))
    {}

private:
    Value make(const WireValue* message) override { return Value::copyFrom(message); }
    void handle(Value message) override { (*m_handler)(std::move(message)); }

    std::shared_ptr<Handler> m_handler;
};

// Posts look up and hand their message to the sink under the shared side of one lock, which
// posting threads take without writing to a common cache line; opening and closing take it
// exclusively, so a sink outlives every post that reached it without a count of its users.
struct Registry
{
    ReadMostlyLock mutex;
    std::int64_t next = 1;
    std::unordered_map<std::int64_t, Entry> entries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// False when the owner is gone.
bool scheduleDelivery(std::shared_ptr<PortSink> sink)
{
    auto mailbox = sink->owner().lock();
    if (!mailbox) {
        return false;
    }
    mailbox->executor().post([sink = std::move(sink)]() mutable {
        if (sink->deliver()) {
            scheduleDelivery(std::move(sink));
        }
    });
    return true;
}

bool postTrampoline(int64_t port, const WireValue* message)
{
    return post(port, message);
}

} // namespace

std::int64_t open(const std::shared_ptr<InstanceMailbox>& owner, PortKind kind, std::string label,
                  std::shared_ptr<PortSink> sink)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const std::int64_t port = r.next++;
    sink->attach(owner);
    Entry entry;
    entry.sink = std::move(sink);
    entry.owner = owner;
    entry.ownerKey = owner.get();
    entry.kind = kind;
    entry.label = std::move(label);
    r.entries.emplace(port, std::move(entry));
    return port;
}

std::int64_t open(const std::shared_ptr<InstanceMailbox>& owner, PortKind kind, std::string label,
                  std::shared_ptr<Handler> handler)
{
    return open(owner, kind, std::move(label), std::make_shared<HandlerSink>(std::move(handler)));
}

void close(std::int64_t port)
{
    // `removed` goes after the lock: dropping a handler may abandon results and end coroutines
    // that open or close ports themselves.
    Entry removed;
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    if (auto it = r.entries.find(port); it != r.entries.end()) {
        removed = std::move(it->second);
        r.entries.erase(it);
    }
}

void closeAll(const InstanceMailbox* owner)
{
    std::vector<Entry> removed;
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        for (auto it = r.entries.begin(); it != r.entries.end();) {
            if (it->second.ownerKey == owner) {
                removed.push_back(std::move(it->second));
                it = r.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool isOpen(std::int64_t port)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    return r.entries.contains(port);
}

std::string label(std::int64_t port)
{
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.entries.find(port);
    return it == r.entries.end() ? std::string() : it->second.label;
}

bool post(std::int64_t port, const WireValue* message)
{
    if (message == nullptr) {
        return false;
    }
    const bool streamEnd = isStreamEnd(message);
    auto& r = registry();
    std::shared_ptr<PortSink> sink;
    {
        std::shared_lock lock(r.mutex);
        auto it = r.entries.find(port);
        if (it == r.entries.end()) {
            return false;
        }
        // A one-shot port closes at its first post, a stream port at [2], a port of a UI instance
        // that is gone at any post: a later post is refused.
        const Entry& entry = it->second;
        if (entry.kind == PortKind::Stream && !streamEnd && !entry.owner.expired()) {
            // The common case: the sink stays registered while the lock is held.
            if (!entry.sink->take(message)) {
                return true;
            }
            sink = entry.sink;
        }
    }
    if (!sink) {
        Entry removed;
        std::unique_lock lock(r.mutex);
        auto it = r.entries.find(port);
        // Another post closed it in between.
        if (it == r.entries.end()) {
            return false;
        }
        removed = std::move(it->second);
        r.entries.erase(it);
        lock.unlock();
        if (removed.owner.expired()) {
            return false;
        }
        sink = std::move(removed.sink);
        if (!sink->take(message)) {
            return true;
        }
    }
    return scheduleDelivery(std::move(sink));
}

WirePostFn postFunction()
{
    return &postTrampoline;
}

} // namespace ports
} // namespace bridge
