#pragma once

// A tool runner for unit tests: every call is recorded and answered by the test's handler
// (by default: exit status 0, no output); detached starts are recorded and succeed.

#include "tool_runner.h"

#include <functional>
#include <mutex>
#include <utility>

namespace libtarnwick::updater::testing {

struct ToolCall
{
    std::filesystem::path program;
    std::vector<std::string> args;
    std::chrono::seconds limit{0};
    bool detached = false;
};

class FakeToolRunner final : public ToolRunner
{
public:
    using Handler = std::function<qel_common::Result<ToolOutput>(const ToolCall&)>;

    explicit FakeToolRunner(Handler handler = {})
        : handler_(std::move(handler))
    {}
    qel_common::Result<ToolOutput> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                                       std::chrono::seconds limit = kToolTimeLimit) override
    {
        ToolCall call{program, args, limit, false};
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            handler = handler_;
        }
        return handler ? handler(call) : qel_common::Result<ToolOutput>(ToolOutput{});
    }
    qel_common::Result<void> spawn_detached(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) override
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(ToolCall{program, args, std::chrono::seconds{0}, true});
        return {};
    }
    void set_handler(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<ToolCall> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<ToolCall> calls_;
};

// A finished tool's output: exit code `code` (a wait status of code << 8).
inline ToolOutput exited(int code, std::string out = {}, std::string err = {})
{
    return ToolOutput{std::move(out), std::move(err), code << 8};
}

} // namespace libtarnwick::updater::testing
