#pragma once

// A core call whose answer nobody waits for; its failure is logged under the call's name.

#include <platform_ffi.h>
#include <task.h>
#include <ui_instance.h>

#include <ui_log.h>

#include <string>

namespace ui {

template <class F>
Task<void> fireCore(UiInstance& instance, std::string what, F call)
{
    auto result = co_await callCore(instance, std::move(call));
    if (!result) {
        log::warn("models", what + " failed: " + result.error().message);
    }
}

// The same for a step the core must hear though the instance is ending, as a page's disposal in
// the instance's teardown: an ending instance takes no task, so the call is then sent at once and
// its answer dropped with the instance's ports.
template <class F>
void fireCoreEvenWhileEnding(UiInstance& instance, const char* what, F call)
{
    if (instance.spawn(fireCore(instance, what, call), what)) {
        return;
    }
    if (auto* core = platformFFI(instance).core()) {
        if (auto sent = call(*core); !sent) {
            log::warn("models", std::string(what) + " failed: " + sent.error().message);
        }
    }
}

} // namespace ui
