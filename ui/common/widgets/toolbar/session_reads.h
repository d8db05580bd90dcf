#pragma once

// What the menu builders read of a session, decided once here: the permission rule, the
// connection kinds, toggle reads and flips, version checks.

#include <ffi.h>

#include <core_result.h>
#include <platform_ffi.h>
#include <task.h>
#include <ui_instance.h>

#include <ui_log.h>

#include <memory>
#include <string>

namespace ui::toolbar {

inline constexpr const char* kLogTarget = "toolbar";

// Granted unless the session's map holds false for it.
bool permitted(const FFI& root, const std::string& permission);
bool isRemoteDesktop(const FFI& root);
// At least `minimum` by versionCmp; an empty version is lower than every other.
bool versionAtLeast(UiInstance& instance, const std::string& version, const std::string& minimum);

// A failed read counts as off.
bool toggleOption(UiInstance& instance, const bridge::SessionId& session, const std::string& name);
// Asks the core to invert the toggle; a failure is logged under the toggle's name.
Task<bool> flipToggle(UiInstance& instance, bridge::SessionId session, std::string name);
// Flips and reads back; a missing answer keeps `chosen`.
Task<bool> flipAndRead(UiInstance& instance, bridge::SessionId session, std::string name, bool chosen);

// A change of the weak root's session, `call(core, session)`, made without holding the root across
// the wait (the window may close meanwhile); nothing when the root is gone already. A failure is
// logged as "<what> failed: <message>".
template <class F>
Task<void> setOnSession(std::weak_ptr<FFI> weak, std::string what, F call)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    root.reset();
    auto pending = callCore(instance, [&](auto& core) { return call(core, session); });
    auto set = co_await std::move(pending);
    if (!set) {
        log::warn(kLogTarget, what + " failed: " + set.error().message);
    }
}

} // namespace ui::toolbar
