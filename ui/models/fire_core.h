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

} // namespace ui
