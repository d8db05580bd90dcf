/*
 * Turns a captured child run into either its standard output or one typed error, and keeps the
 * process-wide runner that callers fetch and may replace. The real runner passes its limits to
 * run_child and then checks start failure, overflow and timeout in turn. Partial output is dropped
 * on each of those failures.
 */
#include "command_runner.h"

#include "child_process.h"

#include "process_state.h"
#include "service_slot.h"

namespace platform::darwin {
namespace {

ServiceSlot<CommandRunner, SpawnCommandRunner>& slot()
{
    static ServiceSlot<CommandRunner, SpawnCommandRunner> instance;
    return instance;
}

// Evaluated during static initialisation for the registration alone; the slot is a function-local
// static, so it exists whenever a call first needs it.
const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

qel_common::Result<std::string> SpawnCommandRunner::run(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args, const RunLimits& limits)
{
    using qel_common::ErrorKind;
    using qel_common::make_error;
    ChildOptions options;
    options.max_output_bytes = limits.max_output_bytes;
    options.kill_on_overflow = true;
    options.timeout = limits.timeout;
    auto run = run_child(program, args, options);
    if (!run) {
        // A relative path keeps its own kind; other errors from run_child, even a failed pipe,
        // become NotFound.
        if (run.error().kind == ErrorKind::InvalidInput) {
            return run.error();
        }
        return make_error(ErrorKind::NotFound, "cannot start " + program.string() + ": " + run.error().text);
    }
    if (run->overflowed) {
        return make_error(ErrorKind::InvalidData,
                          program.string() + " wrote more than " + std::to_string(limits.max_output_bytes) + " bytes");
    }
    if (run->timed_out) {
        return make_error(ErrorKind::TimedOut, program.string() + " ran longer than its time limit");
    }
    return std::move(run->out);
}

CommandRunner& command_runner()
{
    return slot().get();
}

void set_command_runner(std::shared_ptr<CommandRunner> replacement)
{
    slot().set(std::move(replacement));
}

} // namespace platform::darwin
