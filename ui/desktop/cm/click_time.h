#pragma once

// The gate of every operator action of the connection manager. A controlling peer can move this
// computer's pointer, so an action goes through only when the core's last recorded click of the
// connection lies more than 120 ms before the press; the local option
// "allow-remote-cm-modification" = "Y" lets every action through at once.

#include <task.h>
#include <ui_instance.h>

#include <cstdint>
#include <functional>

namespace ui::cm {

bool allowRemoteCMModification(UiInstance& instance);

// Runs `action` when the click is accepted, at the earliest 120 ms after the press (two core
// calls), and answers whether it ran. A failed core call drops the action like a refusal.
Task<bool> checkClickTime(UiInstance& instance, std::int32_t connId, std::function<void()> action);

} // namespace ui::cm
