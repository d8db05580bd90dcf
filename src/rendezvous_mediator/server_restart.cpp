/*
 * Keeps two process-wide atomic flags that one request raises together; reading them does not
 * lower them, so they stay up until the process-state reset.
 */
#include "server_restart.h"

#include "log.h"
#include "process_state.h"

#include <atomic>

namespace libtarnwick::rendezvous_mediator {
namespace {

constexpr std::string_view kTarget = "libtarnwick::rendezvous_mediator";

std::atomic<bool> restart_flag{false};
std::atomic<bool> restart_confirm_flag{false};

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    restart_flag = false;
    restart_confirm_flag = false;
});

} // namespace

void request_server_restart()
{
    // These are two separate atomic steps: a reader between them sees the first flag up and the
    // second still down.
    restart_flag.exchange(true);
    restart_confirm_flag.exchange(true);
    qel_common::log::info(kTarget, "server restart");
}

bool server_restart_requested()
{
    return restart_flag.load();
}

bool server_restart_confirm_requested()
{
    return restart_confirm_flag.load();
}

} // namespace libtarnwick::rendezvous_mediator
