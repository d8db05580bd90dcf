/*
 * Answers whether an update may go on, through a replaceable process-wide gate. The free functions
 * reach the gate held by slot(); the system gate runs the session check to its end on its own
 * io_context, blocking the caller.
 */
#include "session_gate.h"

#include "gui_session_users.h"
#include "process_state.h"
#include "service_slot.h"
#include "session_check.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace libtarnwick::updater {
namespace {

::platform::darwin::ServiceSlot<SessionGate, SystemSessionGate>& slot()
{
    static ::platform::darwin::ServiceSlot<SessionGate, SystemSessionGate> instance;
    return instance;
}

// slot() builds its object on first use, so this registration does not depend on the order in
// which files are initialized.
const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

bool SystemSessionGate::session_active_blocking()
{
    try {
        boost::asio::io_context runtime(1);
        auto answer =
            boost::asio::co_spawn(runtime, ipc::active_session_check(gui_session_users()), boost::asio::use_future);
        // run() must come before get(): no other thread drives the runtime, so waiting first would
        // block forever. get() rethrows what the check threw.
        runtime.run();
        return answer.get();
    } catch (...) {
        // A runtime that cannot be built (or a check that breaks) defers the update.
        return false;
    }
}

SessionGate& session_gate()
{
    return slot().get();
}

void set_session_gate(std::shared_ptr<SessionGate> replacement)
{
    slot().set(std::move(replacement));
}

bool session_active_blocking()
{
    return session_gate().session_active_blocking();
}

} // namespace libtarnwick::updater
