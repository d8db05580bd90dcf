/*
 * Puts the end-of-connection note between a close request and the removal of the tab.
 * closeTabUnlessCancelled spawns a task that awaits the note dialog and calls closeBy unless the
 * answer was a cancel; a missing session root or a standard exception from the dialog counts as
 * not cancelled.
 */
#include "tab_audit_dialog.h"

#include <ffi.h>
#include <note_and_elevation.h>
#include <ui_log.h>

#include <exception>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::tabs";

// The tab's session root, or why there is none.
std::shared_ptr<FFI> sessionRootOf(const DesktopTabController& controller, const std::string& key, std::string& error)
{
    // Null for an unknown key and for a page widget already destroyed, so both report "no tab".
    QWidget* page = controller.widget(key);
    if (!page) {
        error = "no tab " + key;
        return nullptr;
    }
    auto* holder = dynamic_cast<SessionRootPage*>(page);
    auto root = holder ? holder->sessionRoot() : nullptr;
    if (!root) {
        error = "the page of tab " + key + " has no session root";
    }
    return root;
}

} // namespace

Task<bool> desktopTryShowTabAuditDialogCloseCancelled(UiInstance&, std::string key, DesktopTabController& controller)
{
    std::string error;
    auto root = sessionRootOf(controller, key, error);
    if (!root) {
        log::debug(kLogTarget, "Failed to show audit dialog: " + error);
        co_return false;
    }
    try {
        auto dialog = showConnEndAuditDialogCloseCanceled(std::move(root));
        const bool cancelled = co_await std::move(dialog);
        co_return cancelled;
    } catch (const std::exception& e) {
        log::debug(kLogTarget, std::string("Failed to show audit dialog: ") + e.what());
    }
    co_return false;
}

void closeTabUnlessCancelled(UiInstance& instance, std::weak_ptr<DesktopTabController> controller, std::string key)
{
    // The lambda captures nothing: its object is gone before a suspended coroutine resumes, while
    // parameters are kept in the coroutine's own frame.
    instance.spawn(
        [](UiInstance& instance, std::weak_ptr<DesktopTabController> controller, std::string key) -> Task<void> {
            auto live = controller.lock();
            if (!live) {
                co_return;
            }
            // `live` holds the controller across the wait, and `key` is passed as a copy because
            // closeBy needs it afterwards.
            const bool cancelled = co_await desktopTryShowTabAuditDialogCloseCancelled(instance, key, *live);
            if (!cancelled) {
                live->closeBy(key);
            }
        }(instance, std::move(controller), std::move(key)),
        "closeSessionTab");
}

} // namespace ui
