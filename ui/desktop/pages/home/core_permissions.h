#pragma once

// The home page's synchronous questions to the core: a flag with its fallback, and the
// permission and install answers that the help card and the footer notice both ask for.

#include <home_helpers.h>
#include <platform_ffi.h>
#include <ui_instance.h>

namespace ui {

// A synchronous core answer, `otherwise` when the call fails.
template <class F>
bool coreFlag(UiInstance& instance, F call, bool otherwise)
{
    return callCore(instance, call).value_or(otherwise);
}

// Each probe asks the core when it is called (never with a prompt); a failed call counts as
// granted, except `installed`, which counts as not installed.
void askCorePermissions(UiInstance& instance, PermissionProbes& probes);

} // namespace ui
