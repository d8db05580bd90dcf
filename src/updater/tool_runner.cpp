/*
 * Runs external programs for the updater through a replaceable runner and keeps the record of
 * paths those programs are found at. Callers take the runner from a process-wide slot and a copy
 * of the paths from a mutex-guarded record, then interpret the raw wait status with the helpers at
 * the end. Both pieces of state are function-local statics and return to their defaults when the
 * process state is reset.
 */
#include "tool_runner.h"

#include "child_process.h"
#include "process_state.h"
#include "service_slot.h"

#include <mutex>
#include <sys/wait.h>

namespace libtarnwick::updater {
namespace {

::platform::darwin::ServiceSlot<ToolRunner, SystemToolRunner>& runner_slot()
{
    static ::platform::darwin::ServiceSlot<ToolRunner, SystemToolRunner> instance;
    return instance;
}

struct PathsState
{
    std::mutex mutex;
    ToolPaths paths;
};

PathsState& paths_state()
{
    static PathsState instance;
    return instance;
}

// Registration happens during static initialisation; the lambda reaches its state through
// functions that build it on first use, so the order of initialisation across files does not
// matter to it.
const bool kResetRegistered = qel_common::process_state::register_reset([] {
    runner_slot().reset();
    std::lock_guard lock(paths_state().mutex);
    paths_state().paths = ToolPaths{};
});

} // namespace

qel_common::Result<ToolOutput> SystemToolRunner::run(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args, std::chrono::seconds limit)
{
    ::platform::darwin::ChildOptions options;
    options.capture_stderr = true;
    options.max_output_bytes = kToolOutputCapBytes;
    options.timeout = limit;
    auto run = ::platform::darwin::run_child(program, args, options);
    if (!run) {
        return run.error();
    }
    // Moved rather than copied, since each stream can hold up to 1 MiB.
    return ToolOutput{std::move(run->out), std::move(run->err), run->wait_status};
}

qel_common::Result<void> SystemToolRunner::spawn_detached(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args)
{
    return ::platform::darwin::start_detached(program, args);
}

ToolRunner& tool_runner()
{
    return runner_slot().get();
}

void set_tool_runner(std::shared_ptr<ToolRunner> replacement)
{
    runner_slot().set(std::move(replacement));
}

ToolPaths tool_paths()
{
    // The copy is made under the lock, so a caller may keep using it while another thread replaces
    // the record.
    std::lock_guard lock(paths_state().mutex);
    return paths_state().paths;
}

void set_tool_paths(ToolPaths paths)
{
    std::lock_guard lock(paths_state().mutex);
    paths_state().paths = std::move(paths);
}

bool exited_successfully(int wait_status)
{
    // WEXITSTATUS has a meaning only after WIFEXITED: for a status of 9 (SIGKILL) the exit bits
    // are 0, and without the first test a killed tool would count as a success.
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

std::string exit_status_text(int wait_status)
{
    if (WIFEXITED(wait_status)) {
        return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        return "signal: " + std::to_string(WTERMSIG(wait_status));
    }
    // Reached by a status that is neither an exit nor a death by signal, such as a stopped child;
    // the raw number is kept for the message.
    return "unix_wait_status: " + std::to_string(wait_status);
}

std::string exit_status_debug(int wait_status)
{
    return "ExitStatus(unix_wait_status(" + std::to_string(wait_status) + "))";
}

} // namespace libtarnwick::updater
