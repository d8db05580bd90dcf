/*
 * Decides whether a session window may close, and brings the window down once its tabs are gone.
 * The tab count picks the question: one tab may owe a note, several need a confirmation, none asks
 * nothing. Consent clears the controller; a removal that leaves no tab reaches onRemoveId, which
 * starts the loop of close requests.
 */
#include "session_tab_close.h"

#include <desktop_tab.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <state_global.h>
#include <tab_audit_dialog.h>

namespace ui {

namespace {

constexpr const char* kConfirmClosingTabs = "enable-confirm-closing-tabs";

} // namespace

Task<bool> handleWindowCloseButton(UiInstance& instance, std::shared_ptr<DesktopTabController> controller)
{
    // Read once, before any wait: the later branches go by the count at the time of the click.
    const int count = controller->length();
    if (count == 1) {
        const std::string key = controller->state().tabs.front().key;
        if (co_await desktopTryShowTabAuditDialogCloseCancelled(instance, key, *controller)) {
            co_return false;
        }
    }
    bool answer = true;
    if (count > 1) {
        // No answer from the core is treated like an unset option, which leaves the confirmation
        // on.
        const auto option =
            callCore(instance, [](auto& core) { return core.mainGetLocalOption(kConfirmClosingTabs); }).value_or("");
        if (helpers::option2bool(kConfirmClosingTabs, option)) {
            answer = co_await closeConfirmDialog(instance);
        }
    }
    if (answer) {
        controller->clear();
    }
    co_return answer;
}

Task<void> loopCloseWindow(UiInstance& instance, std::weak_ptr<DesktopTabController> controller, int windowId)
{
    for (int round = 0; round < kLoopCloseRounds; ++round) {
        auto live = controller.lock();
        if (!live || live->length() > 0) {
            co_return;
        }
        // Dropped before the wait, so that the loop, which may last 20 times 100 ms, does not keep
        // the controller alive.
        live.reset();
        // A window the facility no longer knows counts as gone.
        if (instance.host().multiWindow().isHidden(windowId).value_or(true)) {
            co_return;
        }
        instance.host().multiWindow().close(windowId);
        co_await delay(instance.scheduler(), kLoopCloseIntervalMs);
    }
}

void onRemoveId(UiInstance& instance, const std::shared_ptr<DesktopTabController>& controller, int windowId,
                const std::string& key, bool clearRelativeMouse)
{
    // Relies on the controller having taken the tab out before it calls back.
    if (controller->length() == 0) {
        instance.spawn(loopCloseWindow(instance, controller, windowId), "loopCloseWindow");
    }
    ConnectionTypeState::remove(instance.registry(), key);
    if (clearRelativeMouse) {
        stateGlobal(instance).relativeMouseModeState.remove(key);
    }
    updateRemoteCount(instance, *controller);
}

int updateRemoteCount(UiInstance& instance, const DesktopTabController& controller)
{
    const int count = controller.length();
    // A registry without the state is skipped; the count is still returned.
    if (auto remoteCount = RemoteCountState::find(instance.registry())) {
        remoteCount->set(count);
    }
    return count;
}

} // namespace ui
