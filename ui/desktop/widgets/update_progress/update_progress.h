#pragma once

// The bar inside the update dialog: asks the core to download the release, polls the download
// every 300 ms, asks the core to unpack the disk image once it is complete and then offers the
// update in a box that presses itself; any error stops the polling and shows the error box.
// GUI thread; every timer is the instance's scheduler's.

#include "download_data.h"

#include <platform_ffi.h>
#include <rx.h>
#include <scheduler.h>
#include <ui_instance.h>

#include <QProgressBar>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace ui {

// True while the downloaded image is being unpacked; the update dialog's title and its Cancel
// follow it. One per main window.
Rx<bool>& isExtracting(UiInstance& instance);

class UpdateProgress : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::int64_t kQueryIntervalMs = 300;
    static constexpr int kUpdateBoxSeconds = 5;
    static constexpr int kBarHeight = 20;
    static constexpr const char* kDownloadEvent = "download-new-version";
    static constexpr const char* kExtractEvent = "extract-update-dmg";

    // Opens the update dialog again for a release link (the Retry of a download error).
    using HandleUpdate = std::function<void(const std::string& releaseLink)>;

    // `downloadId` receives the core's downloader id and `cancel` the action that stops the
    // polling: the dialog's Cancel reads both.
    UpdateProgress(UiInstance& instance, std::string releaseLink, std::string downloadAddress,
                   std::shared_ptr<std::string> downloadId, std::shared_ptr<std::function<void()>> cancel,
                   HandleUpdate handleUpdate, QWidget* parent = nullptr);
    ~UpdateProgress() override;

    const DownloadState& state() const { return m_state; }
    bool polling() const { return m_queryTimer->active(); }
    QProgressBar* bar() const { return m_bar; }

private:
    void handleDownloadNewVersion(const PlatformFFI::Event& event);
    void handleExtractUpdateDmg(const PlatformFFI::Event& event);
    // One poll of the download's state.
    void updateDownloadData();
    void onError(const std::string& error, bool isExtractDmg = false);
    void cancelQueryTimer();
    void refresh();

    UiInstance& m_instance;
    const std::string m_releaseLink;
    const std::string m_downloadAddress;
    std::shared_ptr<std::string> m_downloadId;
    HandleUpdate m_handleUpdate;
    DownloadState m_state;
    // Shared with the cancel action, which may outlive this view.
    std::shared_ptr<TimerHandle> m_queryTimer = std::make_shared<TimerHandle>();
    QProgressBar* m_bar;
};

} // namespace ui
