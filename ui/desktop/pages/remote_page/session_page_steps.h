#pragma once

// The steps the session pages (remote desktop, camera view) take alike at their start, at their
// session's first image and at their disposal. GUI thread of the page's window.

#include <blockable_overlay.h>
#include <desktop_tab_controller.h>
#include <ffi.h>
#include <ui_instance.h>

#include <window_listeners.h>
#include <window_types.h>

#include <QPointer>

#include <memory>
#include <string>
#include <string_view>

namespace ui {

// Starts the root's session with the peer `id`; a refusal is logged under `logTarget`.
void startPageSession(FFI& root, const std::string& id, SessionStart options, std::string_view logTarget);

// At the first image: the keyboard-layout chooser for the peer's platform, then the recording
// state.
void applyFirstImage(UiInstance& instance, FFI& root);

// The loading box while the first image is awaited; its cancel closes the page `id`'s own tab, not
// whichever is selected.
void showConnectingBox(UiInstance& instance, FFI& root, const std::string& id);

// Once the session is started: the wake lock `wakelockKey`, the session's events for the peer
// `id`, the quality monitor's check and the stored mobile-actions choice.
void startSessionServices(UiInstance& instance, FFI& root, const std::string& id, const std::string& wakelockKey);

// The window's events: a session window's through the facility, the main window's through its
// control.
host::ListenerHandle listenToWindow(UiInstance& instance, host::WindowListener listener);
// The same to the page's `onEvent` while the page lives.
template <class Page>
host::ListenerHandle listenToWindow(UiInstance& instance, Page* page, void (Page::*onEvent)(host::WindowEvent))
{
    return listenToWindow(instance, [self = QPointer<Page>(page), onEvent](host::WindowEvent event) {
        if (self) {
            (self.data()->*onEvent)(event);
        }
    });
}

// The overlay `state` bound to the root's session, its chat shown in a `ChatPage`.
void bindOverlay(UiInstance& instance, BlockableOverlayState& state, FFI& root);

// The tab controller's selection callback for the page `id`, when there is one.
void reportSelection(DesktopTabController* controller, const std::string& id);

// The page's views let go: the mobile-actions bar (the stored choice kept: closing a session is not
// the user hiding the bar), the image, the cursors and the canvas's viewport.
void releasePageViews(FFI& root);

// The end of a page's disposal, after the page is gone (the task `what` keeps the root): the
// session closed (left open for the window taking it over when `closeSession` is false), the
// dialogs dismissed, the wake lock released, the root out of the registry before the peer's
// shared states. An instance that is ending takes no task: the session is then closed at once,
// since the core runs on with the other windows.
void finishDisposeLater(UiInstance& instance, std::shared_ptr<FFI> root, std::string id, std::string wakelockKey,
                        bool closeSession, const char* what);

} // namespace ui
