/*
 * Keeps a window's full-screen and maximized flags together with the sizes that follow from them,
 * a cached copy of the core's keyboard input source, and the last resolution choice per peer and
 * display. A change of full screen sets the flag first, then derives the sizes, and only then
 * touches the native window. The input source is filled from the core's answer, not from the
 * caller's value.
 */
#include "state_global.h"

#include <platform_ffi.h>
#include <ui_instance.h>

#include <ui_log.h>

#include <cstdio>

namespace ui {

StateGlobal::StateGlobal(UiInstance& instance)
    : m_instance(instance)
{}

void StateGlobal::setFullscreen(bool value, bool procWnd)
{
    // An unchanged value returns before the native step as well, whatever procWnd says.
    if (value == fullscreen.get()) {
        return;
    }
    fullscreen.set(value);
    showTabBar.set(!value);
    // Reads the flag set above, so it must come after it; the log line below then shows the new
    // edge size.
    refreshResizeEdgeSize();
    char edge[32];
    std::snprintf(edge, sizeof edge, "%g", resizeEdgeSize.get());
    log::info("ui::state", std::string("fullscreen: ") + (value ? "true" : "false") + ", resizeEdgeSize: " + edge);
    windowBorderWidth.set(value ? 0 : kWindowBorderWidth);
    if (!procWnd) {
        return;
    }
    // The facility has no window -1: the main window (-1 here, 0 to the facility) is the
    // instance's own window, changed through its main-window control.
    if (windowId == -1 || windowId == 0) {
        m_instance.mainWindowControl().setFullScreen(value);
    } else {
        m_instance.host().multiWindow().setFullScreen(windowId, value);
    }
}

void StateGlobal::setMaximized(bool value)
{
    // Dropped, not deferred: after leaving full screen the maximized flag is as it was before.
    if (fullscreen.get() || value == isMaximized.get()) {
        return;
    }
    isMaximized.set(value);
    refreshResizeEdgeSize();
}

double StateGlobal::refreshResizeEdgeSize()
{
    resizeEdgeSize.set(fullscreen.get() || isMaximized.get() ? 0 : kResizeEdgeSize);
    return resizeEdgeSize.get();
}

std::string StateGlobal::getInputSource(bool force)
{
    // An empty answer does not count as cached, so the next call asks the core again.
    if (force || inputSource.empty()) {
        inputSource =
            callCore(m_instance, [](auto& core) { return core.mainGetInputSource(); }).value_or(std::string());
    }
    return inputSource;
}

Task<void> StateGlobal::setInputSource(std::string sessionId, std::string value)
{
    auto session = bridge::SessionId::parse(sessionId);
    if (!session) {
        log::warn("ui::state", "mainSetInputSource failed: not a session id: " + sessionId);
        co_return;
    }
    auto set = co_await callCore(m_instance, [&](auto& core) { return core.mainSetInputSource(*session, value); });
    if (!set) {
        log::warn("ui::state", "mainSetInputSource failed: " + set.error().message);
    }
    // Read back even when setting failed, so the cache shows what the core reports.
    inputSource = callCore(m_instance, [](auto& core) { return core.mainGetInputSource(); }).value_or(std::string());
}

void StateGlobal::resetLastResolutionGroupValues(const std::string& peerId)
{
    lastResolutionGroupValues[peerId] = {};
}

void StateGlobal::setLastResolutionGroupValue(const std::string& peerId, int display, std::optional<std::string> value)
{
    lastResolutionGroupValues[peerId][display] = std::move(value);
}

std::optional<std::string> StateGlobal::getLastResolutionGroupValue(const std::string& peerId, int display) const
{
    // Uses find() so that a lookup adds no entries. An unknown peer, an unset display and a choice
    // stored as nullopt all give the same result.
    auto peer = lastResolutionGroupValues.find(peerId);
    if (peer == lastResolutionGroupValues.end()) {
        return std::nullopt;
    }
    auto it = peer->second.find(display);
    return it == peer->second.end() ? std::nullopt : it->second;
}

StateGlobal& stateGlobal(UiInstance& instance)
{
    return instance.registry().permanent<StateGlobal>({}, [&] { return std::make_shared<StateGlobal>(instance); });
}

bool isInputSourceUi(UiInstance& instance)
{
    return stateGlobal(instance).getInputSource() == "Input source 2";
}

} // namespace ui
