/*
 * Holds an operator's action back until the core's click time has been compared with the moment of
 * the press. The press time is taken before the first suspension, so neither the core calls nor
 * the wait can shift it.
 */
#include "click_time.h"

#include "card_rules.h"

#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

namespace ui::cm {

bool allowRemoteCMModification(UiInstance& instance)
{
    return mainGetLocalBoolOptionSync(instance, "allow-remote-cm-modification");
}

Task<bool> checkClickTime(UiInstance& instance, std::int32_t connId, std::function<void()> action)
{
    if (allowRemoteCMModification(instance)) {
        action();
        co_return true;
    }
    // T and the core's C are both milliseconds since the epoch.
    const std::int64_t pressed = instance.scheduler().epochMs();
    auto recorded = co_await callCore(instance, [connId](auto& core) { return core.cmCheckClickTime(connId); });
    if (!recorded) {
        log::warn("cm", "cmCheckClickTime failed: " + recorded.error().message);
    }
    // The wait begins once the first call has answered, so the verdict takes at least 120 ms plus
    // whatever that call took.
    co_await instance.delay(kClickCheckMs);
    auto clickTime = co_await callCore(instance, [](auto& core) { return core.cmGetClickTime(); });
    if (!clickTime) {
        log::warn("cm", "cmGetClickTime failed: " + clickTime.error().message);
        co_return false;
    }
    if (!clickAccepted(pressed, *clickTime)) {
        co_return false;
    }
    action();
    co_return true;
}

} // namespace ui::cm
