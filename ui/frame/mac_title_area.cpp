/*
 * Two coroutines bring the host's title-bar measurements into the instance's shared
 * `MacTitleArea`: one switches the style and learns height and width, the other asks for the width
 * alone, and `buttonsMeasured` lets the first spare the second.
 */
#include "mac_title_area.h"

#include <tw_platform_channel.h>

namespace ui {

MacTitleArea& macTitleArea(UiInstance& instance)
{
    return instance.registry().permanent<MacTitleArea>();
}

Task<void> useMacUnifiedTitleBar(UiInstance& instance, bool compact)
{
    auto& area = macTitleArea(instance);
    area.compactApplied = compact;
    if (area.fullScreen.get()) {
        auto learned = area.learnedHeights.find(compact);
        area.height.set(learned != area.learnedHeights.end()
                            ? learned->second
                            : (compact ? MacTitleArea::kCompactFallback : MacTitleArea::kRegularFallback));
        co_return;
    }
    const auto answer = co_await windowUtil(instance).useUnifiedTitleBar(compact);
    // A missing or non-positive size leaves height, width and `unified` as they were, though
    // `compactApplied` already holds the request.
    if (!answer || answer->first <= 0 || answer->second <= 0) {
        co_return;
    }
    area.buttonsMeasured = true;
    area.windowButtonsWidth.set(answer->first + 8);
    area.learnedHeights[compact] = answer->second;
    area.height.set(answer->second);
    area.unified.set(true);
}

void measureWindowButtonsOnce(UiInstance& instance)
{
    auto& area = macTitleArea(instance);
    if (area.buttonsMeasured) {
        return;
    }
    // Set before the host answers, so a call made meanwhile does not ask again.
    area.buttonsMeasured = true;
    // The instance is a parameter, not a capture: the closure dies with this statement, while the
    // coroutine may still be suspended.
    instance.spawn(
        [](UiInstance& inst) -> Task<void> {
            const auto width = co_await windowUtil(inst).getWindowButtonsWidth();
            if (width && *width > 0) {
                macTitleArea(inst).windowButtonsWidth.set(*width + 8);
            }
        }(instance),
        "getWindowButtonsWidth");
}

} // namespace ui
