/*
 * Bridges the host channel's callback to a coroutine through a pending result that the callback
 * settles.
 */
#include "host_calls.h"

#include <pending.h>

#include <stdexcept>

namespace ui {

Task<nlohmann::ordered_json> callHost(UiInstance& instance, std::string method, nlohmann::ordered_json argument)
{
    auto [pending, resolver] = bridge::makePending<nlohmann::ordered_json>();
    instance.hostChannel().invoke(method, argument, [resolver](host::Answer answer) {
        if (!answer) {
            resolver.settle(bridge::BridgeError{"HOST", answer.error().text, bridge::Value::null()});
            return;
        }
        resolver.settle(answer->value_or(nlohmann::ordered_json(nullptr)));
    });
    // A late answer finds the wait marked dead if this frame was destroyed meanwhile, so nothing
    // resumes it.
    auto outcome = co_await awaitReply(instance.scheduler(), std::move(pending));
    if (!outcome) {
        // Only the message reaches the caller; the "HOST" code is dropped here.
        throw std::runtime_error(outcome.error().message);
    }
    co_return std::move(*outcome);
}

} // namespace ui
