/*
 * Sends a method call to another window and turns the facility's callback into a pending result,
 * which the callback settles through its own copy of the resolver.
 */
#include "window_calls.h"

namespace ui {

bridge::Pending<nlohmann::ordered_json> callWindow(UiInstance& instance, int target, const std::string& method,
                                                   const nlohmann::ordered_json& argument)
{
    auto [pending, resolver] = bridge::makePending<nlohmann::ordered_json>();
    // The main window is window 0 of the facility.
    const int from = instance.windowId.value_or(0);
    instance.host().multiWindow().invoke(target, method, argument, from, [resolver](host::Answer answer) {
        if (!answer) {
            resolver.settle(bridge::BridgeError{kWindowCallFailed, answer.error().text, bridge::Value::null()});
            return;
        }
        // An answer without a value becomes JSON null, a success and not a failure.
        resolver.settle(answer->value_or(nlohmann::ordered_json(nullptr)));
    });
    return pending;
}

} // namespace ui
