#pragma once

// Reply ports: process-wide numbers naming the mailboxes of UI instances. The one post function
// the core receives routes each message to the executor of the instance that opened the port,
// in the order the posts arrived. It copies the message before it returns and takes posts from
// any thread.

#include "core_abi.h"
#include "executor.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

// Runs on the owner's executor, one message at a time.
using Handler = std::function<void(Value message)>;

enum class PortKind
{
    OneShot, // closes at its first message, when it is posted
    Stream,  // closes at [2], or when closed by its owner
};

// Port numbers come from one process-wide counter starting at 1.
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
