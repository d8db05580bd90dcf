#pragma once

// The main window's method handler: the one place that answers the calls every other window
// sends to window 0. Arguments are decoded by type (main_call_args.h); a call whose required
// values are missing or mistyped fails with the reason, logged at warn. The multi-window facility
// writes each call's line with its secrets redacted; "bump_mouse" is too frequent to be logged.

#include <task.h>
#include <ui_instance.h>
#include <window_types.h>

#include <nlohmann/json.hpp>

#include <QRect>

#include <string>

namespace ui {

// Handles one call: the answer (none for most methods), or the failure the caller receives.
Task<host::Answer> handleMainWindowCall(UiInstance& instance, std::string method, nlohmann::ordered_json argument,
                                        int from);

// Makes it window 0's handler (kind "Main"), and takes it away again.
void installMainWindowHandler(UiInstance& instance);
void removeMainWindowHandler(UiInstance& instance);

// One display for "get_screen_list": {"frame", "visibleFrame": {"l","t","r","b"}, "scaleFactor"}.
nlohmann::ordered_json screenToMap(const QRect& geometry, const QRect& available, double scaleFactor);

} // namespace ui
