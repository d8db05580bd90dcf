/*
 * Fills the probes with closures that go through coreFlag, so no question reaches the core until a
 * probe is called. The closures hold the instance by reference: it must outlive them.
 */
#include "core_permissions.h"

namespace ui {

void askCorePermissions(UiInstance& instance, PermissionProbes& probes)
{
    probes.canScreenRecording = [&instance] {
        return coreFlag(
            instance, [](auto& c) { return c.mainIsCanScreenRecording(false); }, true);
    };
    probes.processTrusted = [&instance] {
        return coreFlag(
            instance, [](auto& c) { return c.mainIsProcessTrusted(false); }, true);
    };
    probes.canInputMonitoring = [&instance] {
        return coreFlag(
            instance, [](auto& c) { return c.mainIsCanInputMonitoring(false); }, true);
    };
    // Unlike the others this falls back to false: a failed call must not pass for an installation.
    probes.installed = [&instance] {
        return coreFlag(
            instance, [](auto& c) { return c.mainIsInstalled(); }, false);
    };
    probes.daemonInstalled = [&instance] {
        return coreFlag(
            instance, [](auto& c) { return c.mainIsInstalledDaemon(false); }, true);
    };
}

} // namespace ui
