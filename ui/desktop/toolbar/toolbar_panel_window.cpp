/*
 * Keeps the panel window in step with whichever bar claimed it last, using one coroutine. claim()
 * and release() only record the owner and mark the work dirty; run() repeats syncOnce() until a
 * pass ends with nothing new to do. The owner can change at every co_await, so a pass remembers
 * whom it started for and compares before it publishes that bar. m_current and current change
 * together, and presses act only on that current bar, not on a claim that is still being worked
 * on.
 */
#include "toolbar_panel_window.h"

#include <state_global.h>
#include <ui_instance.h>
#include <ui_log.h>
#include <window_calls.h>
#include <with_timeout.h>

#include <algorithm>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kLogTarget = "ui::toolbar_panel";
constexpr const char* kChannelFailed = "TOOLBAR_PANEL";

// Button and gap lengths of the vertical bar, down to the top of "More".
constexpr double kPanelPadding = 12;
constexpr double kButtonLength = 40;
constexpr double kGroupGap = 2;
constexpr double kBetweenGroups = 16;

} // namespace

// The group has one gap fewer than buttons. With the panel's top at 100, three displays give 100 +
// 3 * 40 + 2 * 2 + 16 + 12 = 252; a single display has no group and gives 112.
double panelMenuTop(const PanelPlacement& placement, int displays)
{
    if (displays < 2) {
        return placement.top + kPanelPadding;
    }
    const double n = displays;
    return placement.top + kButtonLength * n + kGroupGap * (n - 1) + kBetweenGroups + kPanelPadding;
}

// On the right side the rectangle starts at the window's full width and so is zero wide: 1280 x
// 720 with the top at 100 and one display gives (1280, 112, 0, 608). The cast drops a fraction, so
// 252.5 becomes 252.
QRect panelMenuRect(const PanelPlacement& placement, int displays, QSize mainWindow)
{
    const int left = placement.left ? 0 : mainWindow.width();
    const int top = int(panelMenuTop(placement, displays));
    return QRect(left, top, mainWindow.width() - left, mainWindow.height() - top);
}

ToolbarPanelWindow::ToolbarPanelWindow(UiInstance& instance)
    : m_instance(instance)
{
    enabled.set(stateGlobal(instance).windowId < 1);
}

ToolbarPanelWindow& ToolbarPanelWindow::of(UiInstance& instance)
{
    return instance.registry().permanent<ToolbarPanelWindow>(
        {}, [&instance] { return std::make_shared<ToolbarPanelWindow>(instance); });
}

bool ToolbarPanelWindow::showsTab(const std::string& peerId) const
{
    auto bar = currentBar();
    return bar && bar->peerId() == peerId;
}

void ToolbarPanelWindow::claim(const std::shared_ptr<ToolbarPanelOwner>& owner)
{
    if (!enabled.get()) {
        return;
    }
    // The weak pointer tells whether the bar still lives; the raw one is only compared, never
    // dereferenced. A repeated claim by the same bar is also how its changed values or size reach
    // the panel.
    m_owner = owner;
    m_ownerId = owner.get();
    requestSync();
}

void ToolbarPanelWindow::release(const ToolbarPanelOwner* owner)
{
    // A new bar may claim before the old one releases; the late release must not take the panel
    // away from it.
    if (owner == nullptr || owner != m_ownerId) {
        return;
    }
    m_owner.reset();
    m_ownerId = nullptr;
    requestSync();
}

std::shared_ptr<ToolbarPanelOwner> ToolbarPanelWindow::currentBar() const
{
    return current.get() ? m_current.lock() : nullptr;
}

void ToolbarPanelWindow::requestSync()
{
    // Set even while a pass is running, so that run() goes round once more. A second coroutine
    // would let two passes interleave at their awaits.
    m_dirty = true;
    if (!m_running && enabled.get()) {
        m_running = true;
        m_instance.spawn(run(), "toolbar panel sync");
    }
}

Task<void> ToolbarPanelWindow::run()
{
    while (m_dirty) {
        // Cleared before the pass, not after it: a claim that arrives during the pass sets it
        // again and would otherwise be lost.
        m_dirty = false;
        if (auto failure = co_await syncOnce()) {
            log::warn(kLogTarget, "toolbar panel unavailable: " + *failure);
            // From here on no new pass starts and "placed" is ignored, so what is cleared below
            // stays cleared.
            enabled.set(false);
            m_placement.reset();
            m_current.reset();
            current.set(nullptr);
            break;
        }
    }
    m_running = false;
}

// Makes the channel's callback awaitable. A failure becomes a BridgeError with the host's text,
// and a reply without a value becomes JSON null, which applyPlacement() treats as not placed.
Task<bridge::Result<Json, bridge::BridgeError>> ToolbarPanelWindow::callChannel(std::string method, Json argument)
{
    auto [pending, resolver] = bridge::makePending<Json>();
    m_instance.toolbarPanelChannel().invoke(method, argument, [resolver](host::Answer answer) {
        if (!answer) {
            resolver.settle(bridge::BridgeError{kChannelFailed, answer.error().text, bridge::Value::null()});
            return;
        }
        resolver.settle(answer->value_or(Json(nullptr)));
    });
    co_return co_await awaitReply(m_instance.scheduler(), std::move(pending));
}

// Without an owner it hides the panel; otherwise it makes the window, sends the state and shows
// the panel, in that order. An empty result means success, but also a pass given up because the
// owner changed.
Task<std::optional<std::string>> ToolbarPanelWindow::syncOnce()
{
    // A bar that went away without releasing is no owner.
    if (m_owner.expired()) {
        m_ownerId = nullptr;
    }
    if (m_ownerId == nullptr) {
        // Set only after a successful "show", so "hide" goes out once. Clearing it before the
        // await makes late "placed" messages count for nothing, and makes the next claim send
        // "show" even for the same size.
        if (m_lastSize) {
            m_lastSize.reset();
            auto hidden = co_await callChannel(std::string("hide"), nullptr);
            if (!hidden) {
                co_return "\"hide\" failed: " + hidden.error().message;
            }
        }
        applyPlacement(nullptr);
        co_return std::nullopt;
    }
    const ToolbarPanelOwner* claimed = m_ownerId;
    if (auto failure = co_await ensureWindow()) {
        co_return failure;
    }
    auto owner = m_owner.lock();
    // The wait for the window can outlast the bar. One that simply went away requests no pass
    // itself, so the flag is set here for the next pass to hide the panel.
    if (m_ownerId != claimed || !owner) {
        m_dirty = true;
        co_return std::nullopt;
    }
    const auto state = encodePanelState(owner->panelState());
    const auto size = owner->panelSize();
    // Let go before the next await, so that the pass does not keep a closed bar alive and
    // m_owner.expired() stays meaningful.
    owner.reset();
    if (state != m_lastState) {
        auto call = callWindow(m_instance, *m_panelId, std::string("state"), Json(state));
        auto sent = co_await awaitReply(m_instance.scheduler(), std::move(call));
        if (!sent) {
            co_return "\"state\" failed: " + sent.error().message;
        }
        // Stored before the owner is compared, because the panel holds these values now, whoever
        // owns it.
        m_lastState = state;
        if (m_ownerId != claimed || m_owner.expired()) {
            m_dirty = true;
            co_return std::nullopt;
        }
    }
    // Without a "show" no new placement arrives, so the last one is kept and only the bar is
    // exchanged.
    if (m_lastSize && *m_lastSize == size) {
        m_current = m_placement ? m_owner : std::weak_ptr<ToolbarPanelOwner>();
        current.set(m_placement ? m_ownerId : nullptr);
        co_return std::nullopt;
    }
    Json shownSize = Json::object();
    shownSize["width"] = double(size.width());
    shownSize["height"] = double(size.height());
    auto shown = co_await callChannel(std::string("show"), std::move(shownSize));
    if (!shown) {
        co_return "\"show\" failed: " + shown.error().message;
    }
    // Also stored before the comparison: the panel is on screen now, and a next pass without an
    // owner must know to hide it.
    m_lastSize = size;
    if (m_ownerId != claimed || m_owner.expired()) {
        m_dirty = true;
        co_return std::nullopt;
    }
    applyPlacement(*shown);
    co_return std::nullopt;
}

Task<std::optional<std::string>> ToolbarPanelWindow::ensureWindow()
{
    if (m_panelId) {
        if (m_ready) {
            auto ready = co_await withTimeout(m_instance.scheduler(), *m_ready, kPanelReadyTimeoutMs,
                                              "the panel did not report ready");
            if (!ready) {
                co_return ready.error().message;
            }
        }
        co_return std::nullopt;
    }
    m_instance.toolbarPanelChannel().setIncomingHandler(
        [this](const std::string& method, const Json& argument) { onChannel(method, argument); });
    auto [pending, resolver] = bridge::makePending<void>();
    // Stored before the window is created, so a "ready" that comes before "prepare" is answered
    // still settles it.
    m_ready = pending;
    m_readyResolver = resolver;
    auto& windows = m_instance.host().multiWindow();
    const auto started = m_instance.scheduler().nowMs();
    m_panelId = windows.createWindow(Json{{"toolbarPanel", true}}.dump());
    // The host finds the panel by its title, so the window must exist and carry it first.
    auto [attached, attachedResolver] = bridge::makePending<void>();
    if (!windows.onAttached(*m_panelId, [resolver = attachedResolver] { resolver.settle({}); })) {
        co_return std::string("the panel window was not found");
    }
    auto made =
        co_await withTimeout(m_instance.scheduler(), attached, kPanelReadyTimeoutMs, "the panel window was not made");
    if (!made) {
        co_return made.error().message;
    }
    windows.setTitle(*m_panelId, kToolbarPanelTitle);
    Json title = Json::object();
    title["title"] = kToolbarPanelTitle;
    auto prepared = co_await callChannel(std::string("prepare"), std::move(title));
    // Only a literal true passes; null, false or a text such as "yes" is a failure.
    if (!prepared || *prepared != Json(true)) {
        co_return std::string("the panel window was not found");
    }
    // Time already spent comes off the limit: after 4000 ms, 11000 are left. The lower bound of
    // zero keeps an overrun from giving a negative timeout.
    const auto left = std::max<std::int64_t>(0, kPanelReadyTimeoutMs - (m_instance.scheduler().nowMs() - started));
    auto ready = co_await withTimeout(m_instance.scheduler(), pending, left, "the panel did not report ready");
    if (!ready) {
        co_return ready.error().message;
    }
    m_ready.reset();
    co_return std::nullopt;
}

// A reply that does not decode replaces the old placement too, which takes the bar off current
// instead of leaving it at an outdated place.
void ToolbarPanelWindow::applyPlacement(const Json& reply)
{
    m_placement = decodePanelPlacement(reply);
    const bool shown = m_placement && !m_owner.expired();
    m_current = shown ? m_owner : std::weak_ptr<ToolbarPanelOwner>();
    current.set(shown ? m_ownerId : nullptr);
}

void ToolbarPanelWindow::onChannel(const std::string& method, const Json& argument)
{
    if (method == "placed" && m_lastSize && enabled.get()) {
        applyPlacement(argument);
    }
}

Task<std::optional<Json>> ToolbarPanelWindow::onPanelCall(std::string text)
{
    const auto action = decodePanelAction(text);
    if (!action) {
        co_return std::nullopt;
    }
    // Handled before the bar is looked up, because the first pass waits for this message while no
    // bar is current yet. Emptying the resolver makes a repeated "ready" harmless.
    if (action->kind == PanelActionKind::ready) {
        if (auto resolver = std::exchange(m_readyResolver, std::nullopt)) {
            resolver->settle({});
        }
        co_return std::nullopt;
    }
    // Held until the end, so the bar outlives its own callback even if that drops the last other
    // reference.
    auto bar = currentBar();
    if (!bar) {
        co_return std::nullopt;
    }
    const auto view = bar->panelView();
    // A bar may leave a callback unset, and calling an empty std::function throws.
    auto call = [](const std::function<void()>& fn) {
        if (fn) {
            fn();
        }
    };
    switch (action->kind) {
    case PanelActionKind::display:
        // The panel is another window: a display that the bar does not have is not switched to.
        if (action->value >= 0 && action->value < bar->panelState().displays && view.onDisplay) {
            view.onDisplay(action->value);
        }
        break;
    case PanelActionKind::mic:
        call(view.onMic);
        break;
    case PanelActionKind::sound:
        call(view.onSound);
        break;
    case PanelActionKind::chat:
        call(view.onChat);
        break;
    case PanelActionKind::hangup:
        call(view.onHangUp);
        break;
    case PanelActionKind::menu:
        if (m_placement) {
            bar->showMenu(*m_placement);
        }
        break;
    case PanelActionKind::ready:
        break;
    }
    co_return std::nullopt;
}

} // namespace ui
