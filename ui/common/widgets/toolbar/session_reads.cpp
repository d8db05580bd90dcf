/*
 * Asks the core and the session's root small questions and gives the menu builders plain values: a
 * failed toggle read turns into a default, a failed flip into a log line and a false result.
 * flipAndRead builds on flipToggle and then asks the core again.
 */
#include "session_reads.h"

#include <fire_core.h>
#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>

namespace ui::toolbar {

bool permitted(const FFI& root, const std::string& permission)
{
    auto it = root.permissions.find(permission);
    return it == root.permissions.end() || it->second;
}

bool isRemoteDesktop(const FFI& root)
{
    return root.connType == helpers::ConnType::RemoteDesktop;
}

bool versionAtLeast(UiInstance& instance, const std::string& version, const std::string& minimum)
{
    return !version.empty() && versionCmp(instance, version, minimum) >= 0;
}

bool toggleOption(UiInstance& instance, const bridge::SessionId& session, const std::string& name)
{
    return callCore(instance, [&](auto& core) { return core.sessionGetToggleOptionSync(session, name); })
        .value_or(false);
}

Task<bool> flipToggle(UiInstance& instance, bridge::SessionId session, std::string name)
{
    auto flipped = co_await callCore(instance, [&](auto& core) { return core.sessionToggleOption(session, name); });
    if (!flipped) {
        log::warn(kLogTarget, "toggle " + name + " failed: " + flipped.error().message);
    }
    co_return bool(flipped);
}

Task<bool> flipAndRead(UiInstance& instance, bridge::SessionId session, std::string name, bool chosen)
{
    // The flip's own result is dropped: after a failed flip the read below still reports what the
    // core holds, and `chosen` is returned only when that read fails.
    co_await flipToggle(instance, session, name);
    auto read = callCore(instance, [&](auto& core) { return core.sessionGetToggleOptionSync(session, name); });
    co_return read ? *read : chosen;
}

} // namespace ui::toolbar
