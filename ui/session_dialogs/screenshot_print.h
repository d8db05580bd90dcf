#pragma once

// The two session events that ask the user what to do with something the core holds: the
// screenshot the toolbar asked for (save it as a PNG, copy it, or drop it) and a print job the
// remote computer sends to this computer's printer.

#include <dialog_manager.h>
#include <session_id.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

class QListWidget;

namespace ui {

inline constexpr int kPrinterRowHeight = 30;
inline constexpr int kPrinterListWidth = 500;
inline constexpr int kPrinterListMinRows = 3;
inline constexpr int kPrinterListMaxRows = 8;

// Seconds since the epoch, for the screenshot's suggested file name; tests set their own.
struct WallClock
{
    std::function<std::int64_t()> nowSeconds;
};
WallClock& wallClock(UiInstance& instance);

// The screenshot's answer: an error text shows in a box; otherwise "Save as..." (the save dialog
// opens in a later task: "0:" + path, or "2" when cancelled), "Copy to clipboard" ("1") and
// "Cancel" ("2") go to `sessionHandleScreenshot`.
void showScreenshotResult(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager,
                          const std::string& msg);

// The incoming print job of the event ("id", "path"), with the stored printer choice; OK answers
// `sessionPrinterResponse`, Cancel answers nothing. Completes once the dialog shows.
Task<void> showPrintJobDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager,
                              nlohmann::ordered_json job);

} // namespace ui
