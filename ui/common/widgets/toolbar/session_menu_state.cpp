/*
 * Keeps the menu state that outlasts a single menu: the session ids whose Wayland keyboard prompt
 * is suppressed and the time of the last privacy-mode toggle. Each function goes through one
 * record in the instance's registry, created on first use with the scheduler's current time.
 */
#include "session_menu_state.h"

#include <memory>

namespace ui {

SessionMenuState& sessionMenuState(UiInstance& instance)
{
    return instance.registry().permanent<SessionMenuState>(
        "", [&instance] { return std::make_shared<SessionMenuState>(instance.scheduler().nowMs()); });
}

bool isWaylandKeyboardPromptSuppressedForConnection(UiInstance& instance, const std::string& sessionId)
{
    return sessionMenuState(instance).waylandKeyboardPromptSuppressed.contains(sessionId);
}

void setWaylandKeyboardPromptSuppressedForConnection(UiInstance& instance, const std::string& sessionId)
{
    sessionMenuState(instance).waylandKeyboardPromptSuppressed.insert(sessionId);
}

void clearWaylandKeyboardPromptSuppressedForConnection(UiInstance& instance, const std::string& sessionId)
{
    sessionMenuState(instance).waylandKeyboardPromptSuppressed.erase(sessionId);
}

bool shouldShowWaylandKeyboardPrompt(UiInstance& instance, bool allowed, const std::string& sessionId, bool wayland)
{
    // The prompt needs all three conditions: on Wayland, not allowed, and id not suppressed gives
    // true; once the id is in the set the same call gives false, until it is cleared.
    return wayland && !allowed && !isWaylandKeyboardPromptSuppressedForConnection(instance, sessionId);
}

void markPrivacyModeToggled(UiInstance& instance)
{
    sessionMenuState(instance).togglePrivacyModeTime = instance.scheduler().nowMs();
}

} // namespace ui
