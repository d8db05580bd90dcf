#pragma once

// The update download dialog: the release the update check found, downloaded with the progress
// bar in a dialog of its own, which the user can cancel. GUI thread; every wait is the
// instance's scheduler's.

#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

struct UpdateDialog
{
    static constexpr int kMinWidth = 360;
    static constexpr int kMaxWidth = 500;
    static constexpr int kCancelPolls = 10;
    static constexpr std::int64_t kCancelPollMs = 300;
    static constexpr const char* kDownloaderGone = "error:Downloader not found";
};

// Asks the core for the release's file name: "error:…" shows the "Error" box, which links the
// release address, and downloads nothing; a name replaces every dialog by the download dialog.
void handleUpdate(UiInstance& instance, const std::string& releaseAddress);

// The dialog's Cancel: the hook stops the polling, the core is asked to cancel the downloader
// (the empty id before it was named), and up to ten polls 300 ms apart wait for the downloader
// to be gone; `close` runs whatever the core confirmed.
Task<void> cancelUpdateDownload(UiInstance& instance, std::shared_ptr<std::string> downloadId,
                                std::shared_ptr<std::function<void()>> cancelHook, std::function<void()> close);

} // namespace ui
