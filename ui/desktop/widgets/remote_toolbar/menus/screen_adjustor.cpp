/*
 * Decides whether the session's window can be resized to suit the remote picture, and does it.
 * Both the check and the action refresh the stored screen area, then compute a frame from the
 * window, view, margins and canvas; the action finally applies that frame through the multi-window
 * host. The coroutines start from a weak pointer and hold the adjustor strongly while they run,
 * but release the session before the calls they wait on, so it can close in the meantime.
 */
#include "screen_adjustor.h"

#include "screen_adjustor_geometry.h"

#include <canvas_view.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <session_reads.h>
#include <shared_states.h>
#include <state_global.h>
#include <translate_options.h>
#include <tw_platform_channel.h>
#include <ui_log.h>

#include <QScreen>
#include <QWidget>

#include <nlohmann/json.hpp>

namespace ui {

using toolbar::kLogTarget;

namespace {

// The instance's own window is -1 to the window state and 0 to the facility.
int facilityWindowId(const StateGlobal& state)
{
    return state.windowId == -1 ? 0 : state.windowId;
}

} // namespace

// Instances have to be owned by a shared_ptr, because the methods hand weak_from_this() to their
// coroutines and menu callbacks.
std::shared_ptr<ScreenAdjustor> ScreenAdjustor::create(std::weak_ptr<FFI> root, std::function<void()> onExitFullscreen)
{
    return std::shared_ptr<ScreenAdjustor>(new ScreenAdjustor(std::move(root), std::move(onExitFullscreen)));
}

ScreenAdjustor::ScreenAdjustor(std::weak_ptr<FFI> root, std::function<void()> onExitFullscreen)
    : m_root(std::move(root))
    , m_onExitFullscreen(std::move(onExitFullscreen))
{}

Task<bool> ScreenAdjustor::isWindowCanBeAdjusted()
{
    return canAdjust(weak_from_this());
}

Task<void> ScreenAdjustor::doAdjustWindow()
{
    return adjust(weak_from_this());
}

// No value means that the session is gone, which is different from a window known not to be
// maximized.
std::optional<bool> ScreenAdjustor::isWindowMaximized() const
{
    auto root = m_root.lock();
    if (!root) {
        return std::nullopt;
    }
    return root->instance.host().multiWindow().isMaximized(facilityWindowId(stateGlobal(root->instance)));
}

void ScreenAdjustor::adjustWindow(ToolbarMenuChildren& out, bool canAdjust)
{
    auto root = m_root.lock();
    if (!root || !canAdjust) {
        return;
    }
    out.push_back(
        std::make_unique<ToolbarMenuItemButton>(QString::fromStdString(translate(root->instance, "Adjust Window")),
                                                [weak = weak_from_this(), &instance = root->instance] {
                                                    // The item may outlive the adjustor and then does
                                                    // nothing. The instance is captured by reference and
                                                    // must outlive the menu.
                                                    if (auto self = weak.lock()) {
                                                        instance.spawn(self->doAdjustWindow(), "adjust window");
                                                    }
                                                }));
    out.push_back(std::make_unique<ToolbarMenuDivider>());
}

// The check requires a view, the "original" view style, a remote count of exactly 1, a known
// screen and a computable frame. Anything that cannot be found out answers false.
Task<bool> ScreenAdjustor::canAdjust(std::weak_ptr<ScreenAdjustor> weak)
{
    auto self = weak.lock();
    auto root = self ? self->m_root.lock() : nullptr;
    if (!root) {
        co_return false;
    }
    auto view = self->viewSize();
    if (!view) {
        co_return false;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    root.reset();
    auto style = co_await callCore(instance, [&](auto& core) { return core.sessionGetViewStyle(session); });
    // The result has two layers, the call's success and an optional value. If either is missing
    // the style becomes empty, which fails the comparison below.
    const std::string viewStyle = style && *style ? **style : std::string();
    auto count = RemoteCountState::find(instance.registry());
    if (viewStyle != "original" || !count || count->get() != 1) {
        co_return false;
    }
    self->updateScreen();
    if (!self->m_currentScreen) {
        co_return false;
    }
    auto frame = co_await self->adjustedWindowFrame(*view, true);
    co_return frame.has_value();
}

Task<void> ScreenAdjustor::adjust(std::weak_ptr<ScreenAdjustor> weak)
{
    auto self = weak.lock();
    auto root = self ? self->m_root.lock() : nullptr;
    if (!root || !self->viewSize()) {
        co_return;
    }
    auto& instance = root->instance;
    root.reset();
    self->updateScreen();
    if (!self->m_currentScreen) {
        co_return;
    }
    // This is read before the callback, which may leave full screen and so hide that a wait is
    // needed.
    const bool wasFullscreen = stateGlobal(instance).fullscreen.get();
    if (self->m_onExitFullscreen) {
        self->m_onExitFullscreen();
    }
    if (wasFullscreen) {
        co_await instance.delay(kLeaveFullscreenWaitMs);
        // Leaving full screen can change the available area, so the screen is read again after the
        // wait; the view is likewise measured anew below.
        self->updateScreen();
    }
    auto view = self->viewSize();
    if (!view) {
        co_return;
    }
    auto frame = co_await self->adjustedWindowFrame(*view, false);
    // The session may have closed while the frame was computed, in which case the window is left
    // as it is.
    if (!frame || !self->m_root.lock()) {
        co_return;
    }
    auto& state = stateGlobal(instance);
    if (!instance.host().multiWindow().setFrame(facilityWindowId(state),
                                                host::Rect{frame->x(), frame->y(), frame->width(), frame->height()})) {
        co_return;
    }
    // The state is updated only after the host accepted the frame, so a failed call does not leave
    // the window marked as restored.
    state.setMaximized(false);
}

std::optional<QSizeF> ScreenAdjustor::viewSize() const
{
    auto root = m_root.lock();
    if (!root || !root->canvasModel.viewport()) {
        return std::nullopt;
    }
    return root->canvasModel.viewport()->logicalSize();
}

void ScreenAdjustor::updateScreen()
{
    // Resetting first means that a failure leaves no screen area instead of a stale one, and
    // callers test for that.
    m_currentScreen.reset();
    auto root = m_root.lock();
    if (!root) {
        return;
    }
    QWidget* window = root->instance.window();
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) {
        log::debug(kLogTarget, "Failed to get current window screen: the window has no screen");
        return;
    }
    m_currentScreen = QRectF(screen->availableGeometry());
}

Task<std::optional<QRectF>> ScreenAdjustor::adjustedWindowFrame(QSizeF view, bool forMenu)
{
    auto root = m_root.lock();
    if (!root || !m_currentScreen) {
        co_return std::nullopt;
    }
    auto& instance = root->instance;
    auto& state = stateGlobal(instance);
    auto wnd = instance.host().multiWindow().frame(facilityWindowId(state));
    if (!wnd) {
        log::debug(kLogTarget,
                   "Failed to get frame of window " + std::to_string(facilityWindowId(state)) + ", it may be hidden");
        co_return std::nullopt;
    }
    WindowFitInput in;
    in.window = QRectF(wnd->x, wnd->y, wnd->width, wnd->height);
    in.view = view;
    const bool fullscreen = state.fullscreen.get();
    // In full screen the menu check has to judge the window as it would be after leaving it, so it
    // takes fixed windowed margins. Otherwise the margins come from the current state: a border of
    // 1 gives 2 in width and the tab bar height plus 2 in height.
    if (forMenu && fullscreen) {
        in.margins = QSizeF(kWindowedMarginW, kWindowedMarginH);
    } else {
        const double border = state.windowBorderWidth.get();
        in.margins = QSizeF(2 * border, state.tabBarHeight() + 2 * border);
    }
    const auto& canvas = root->canvasModel;
    in.remote = QSizeF(canvas.getDisplayWidth(), canvas.getDisplayHeight());
    in.scale = canvas.scale;
    // Everything needed from the canvas has been copied into `in` by now, so the session need not
    // be kept alive during the wait.
    root.reset();
    auto area = co_await effectiveScreenFrame(forMenu);
    if (!area) {
        co_return std::nullopt;
    }
    in.area = *area;
    // The ui:: prefix is required, since the plain name would find the member function of the same
    // name.
    co_return ui::adjustedWindowFrame(in);
}

Task<std::optional<QRectF>> ScreenAdjustor::effectiveScreenFrame(bool forMenu)
{
    auto root = m_root.lock();
    if (!root || !m_currentScreen) {
        co_return std::nullopt;
    }
    // A copy is taken because another check or adjustment on the same object may reset or replace
    // m_currentScreen during the wait below.
    const QRectF available = *m_currentScreen;
    auto& instance = root->instance;
    root.reset();
    // The available area serves as it is for the action and for a windowed check. The macOS work
    // area is asked for just when the menu is checked in full screen, and without a usable answer
    // no frame is offered.
    if (!forMenu || !stateGlobal(instance).fullscreen.get()) {
        co_return available;
    }
    const nlohmann::ordered_json answer = co_await windowUtil(instance).getMacOSWorkAreaSize();
    auto workArea = workAreaFromAnswer(nlohmann::json(answer));
    if (!workArea) {
        co_return std::nullopt;
    }
    co_return ui::effectiveScreenFrame(available, workArea);
}

} // namespace ui
