#pragma once

// What the session menus of one window keep between openings: the sessions whose Wayland
// keyboard prompt is not shown again (session id texts, never written to disk), the OS-password
// pencil's flag and the time of the last privacy-mode toggle. One per UI instance, in its
// registry; nothing here is a C++ static, so two windows never share it.

#include <ui_instance.h>

#include <cstdint>
#include <set>
#include <string>

namespace ui {

class SessionMenuState
{
public:
    static constexpr std::int64_t kPrivacyToggleAgeAtStartMs = 3600 * 1000;

    explicit SessionMenuState(std::int64_t nowMs)
        : togglePrivacyModeTime(nowMs - kPrivacyToggleAgeAtStartMs)
    {}

    std::set<std::string> waylandKeyboardPromptSuppressed;
    // Set by the pencil of the OS Password entry; the entry's own action of the same click clears it.
    bool osPasswordEditIconPressed = false;
    // The scheduler's time of the last privacy-mode toggle.
    std::int64_t togglePrivacyModeTime;
};

SessionMenuState& sessionMenuState(UiInstance& instance);

bool isWaylandKeyboardPromptSuppressedForConnection(UiInstance& instance, const std::string& sessionId);
void setWaylandKeyboardPromptSuppressedForConnection(UiInstance& instance, const std::string& sessionId);
void clearWaylandKeyboardPromptSuppressedForConnection(UiInstance& instance, const std::string& sessionId);
bool shouldShowWaylandKeyboardPrompt(UiInstance& instance, bool allowed, const std::string& sessionId, bool wayland);

// Stamps the scheduler's now as the last privacy-mode toggle.
void markPrivacyModeToggled(UiInstance& instance);

} // namespace ui
