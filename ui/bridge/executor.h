#pragma once

// Where a UI instance runs its work: the bridge hands every port message, and every pending
// result's settlement, to the executor of the instance that opened the port.

#include <chrono>
#include <functional>

namespace bridge {

class Executor
{
public:
    using Task = std::function<void()>;

    virtual ~Executor() = default;

    // Callable from any thread. Tasks run one at a time, in the order they were posted, and
    // never inside post itself.
    virtual void post(Task task) = 0;

    // Runs the task once the delay has passed, after the tasks that were due before it.
    virtual void postAfter(std::chrono::milliseconds delay, Task task) = 0;
};

} // namespace bridge
