#pragma once

// What the connection-manager models ask of the window shell, which sits above them: showing and
// hiding the connection-manager window, raising a window, and the record-audio permission. The
// shell fills it at start-up; an unfilled entry does nothing, so the models also run headless.

#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <optional>

namespace ui {

enum class RecordAudioPermission
{
    undetermined,
    authorized,
    denied,
};

struct CmShell
{
    std::function<Task<void>()> showCmWindow;
    std::function<Task<void>()> hideCmWindow;
    // No id: the main window of this process.
    std::function<void(std::optional<int> windowId)> windowOnTop;
    // None when the host did not answer.
    std::function<Task<std::optional<RecordAudioPermission>>()> canRecordAudio;
    std::function<Task<bool>()> requestAudio;
};

// The instance's shell entries, made empty on first use.
CmShell& cmShell(UiInstance& instance);

Task<void> showCmWindowVia(UiInstance& instance);
Task<void> hideCmWindowVia(UiInstance& instance);
void windowOnTopVia(UiInstance& instance, std::optional<int> windowId = std::nullopt);

} // namespace ui
