#pragma once

// The title-bar values of one window process: whether the window draws under the system title
// bar, the main window's full-screen flag, the title height, the room kept for the system window
// buttons, and the heights learned from the host by compact flag. Each instance has its own.

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <cstdint>
#include <map>
#include <optional>

namespace ui {

struct MacTitleArea
{
    static constexpr double kDefaultHeight = 28;
    static constexpr double kDefaultButtonsWidth = 78;
    // Full-screen heights when the host never reported one.
    static constexpr double kCompactFallback = 40, kRegularFallback = 52;

    Rx<bool> unified{false};
    Rx<bool> fullScreen{false};
    Rx<double> height{kDefaultHeight};
    // `_macWindowButtonsWidth`: the host's width of the window buttons plus 8.
    Rx<double> windowButtonsWidth{kDefaultButtonsWidth};
    std::map<bool, double> learnedHeights;
    bool buttonsMeasured = false;
    std::optional<bool> compactApplied;
    // The last tap on a title area; the first tap never counts as a second click.
    std::optional<std::int64_t> lastTapMs;
};

MacTitleArea& macTitleArea(UiInstance& instance);

// Switches the title bar to the unified style, compact or regular. In full screen the host is not
// asked: the learned height (or 40 / 52) applies.
Task<void> useMacUnifiedTitleBar(UiInstance& instance, bool compact = false);

// Once per process, at the first tab bar: the host's width of the window buttons.
void measureWindowButtonsOnce(UiInstance& instance);

} // namespace ui
