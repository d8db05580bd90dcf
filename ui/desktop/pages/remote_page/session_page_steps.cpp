/*
 * Carries a session page through its shared steps, from start to disposal, on the page's `FFI`
 * root and the `UiInstance` around it. Nothing is stored here: the root, its dialogs, the wake
 * lock and the instance's registry hold all state. Disposal has two halves, `releasePageViews` for
 * what the page shows, and `finishDisposeLater`, which hands the rest to the coroutine
 * `finishDispose` because closing the session has to be awaited.
 */
#include "session_page_steps.h"

#include <chat_page.h>
#include <connect_routing.h>
#include <dialog_manager.h>
#include <kb_layout_chooser.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <translate_options.h>
#include <wakelock_manager.h>

#include <ui_log.h>

#include <host_services.h>

namespace ui {
namespace {

// The root, the id and the wake lock key are taken by value because the coroutine runs on after
// its caller has returned. `instance` is only a reference, so it must outlive the task.
Task<void> finishDispose(std::shared_ptr<FFI> root, UiInstance& instance, std::string id, std::string wakelockKey,
                         bool closeSession)
{
    co_await root->close(closeSession);
    root->dialogManager().dismissAll();
    wakelockManager(instance).disable(wakelockKey);
    // Another root may stand under the same id once the close has been awaited; the entry goes
    // only while it is still this root.
    if (instance.registry().find<FFI>(id) == root) {
        instance.registry().remove<FFI>(id);
    }
    removeSharedStates(instance.registry(), id);
}

} // namespace

void startPageSession(FFI& root, const std::string& id, SessionStart options, std::string_view logTarget)
{
    if (auto started = root.start(id, std::move(options)); !started) {
        log::error(logTarget, "session of " + id + " not started: " + started.error().message);
    }
}

void applyFirstImage(UiInstance& instance, FFI& root)
{
    showKBLayoutTypeChooserIfNeeded(instance, root.ffiModel.pi().platform, root.dialogManager());
    // An empty result from the core counts as not recording, the same as a false one.
    const auto recording = callCore(instance, [&](auto& core) { return core.sessionGetIsRecording(root.sessionId); });
    root.recordingModel.updateStatus(recording && *recording);
}

void showConnectingBox(UiInstance& instance, FFI& root, const std::string& id)
{
    // A first image that came before the page's first frame has ended the wait and cleared the
    // dialogs: a box opened now would have nothing left to close it.
    if (!root.ffiModel.waitForFirstImage.get()) {
        return;
    }
    // The cancel runs long after this call, so it keeps its own copy of `id`.
    root.dialogManager().showLoading(translate(instance, "Connecting..."), [&instance, id] {
        instance.spawn(closeConnection(instance, id), "closeConnection");
    });
}

void startSessionServices(UiInstance& instance, FFI& root, const std::string& id, const std::string& wakelockKey)
{
    wakelockManager(instance).enable(wakelockKey);
    root.ffiModel.updateEventListener(root.sessionId, id);
    instance.spawn(root.qualityMonitorModel.checkShowQualityMonitor(root.sessionId), "checkShowQualityMonitor");
    root.dialogManager().loadMobileActionsOverlayVisible();
}

host::ListenerHandle listenToWindow(UiInstance& instance, host::WindowListener listener)
{
    return instance.windowId ? instance.host().multiWindow().addEventListener(*instance.windowId, std::move(listener))
                             : instance.mainWindowControl().addListener(std::move(listener));
}

void bindOverlay(UiInstance& instance, BlockableOverlayState& state, FFI& root)
{
    state.applyFfi(root, [&instance](ChatModel& model) { return new ChatPage(instance, model); });
}

void reportSelection(DesktopTabController* controller, const std::string& id)
{
    if (controller && controller->onSelected) {
        controller->onSelected(id);
    }
}

void releasePageViews(FFI& root)
{
    root.dialogManager().hideMobileActionsOverlay(false);
    root.imageModel.disposeImage();
    root.cursorModel.disposeImages();
    // The root lives on until `finishDispose` ends, so its canvas must not keep a viewport past
    // this point.
    root.canvasModel.attachViewport(nullptr);
}

// With `closeSession` false a refused task closes nothing here, and the session stays open.
void finishDisposeLater(UiInstance& instance, std::shared_ptr<FFI> root, std::string id, std::string wakelockKey,
                        bool closeSession, const char* what)
{
    // The root is kept here too: a refused task is gone before the fallback runs.
    if (!instance.spawn(finishDispose(root, instance, std::move(id), std::move(wakelockKey), closeSession), what) &&
        closeSession) {
        // An ending instance takes no task, but the core runs on with the other windows.
        root->closeSessionUnawaited();
    }
}

} // namespace ui
