/*
 * Drives one release download from the first request to the offer to install it. The constructor
 * checks the address, registers the two event handlers and sends the request. The start event
 * delivers an id and starts the timer, and each poll feeds the shared download sizes, from which
 * the bar is drawn. A finished download is handed over for unpacking, and the event that answers
 * this leads to the update box. Errors from these steps meet in one method, which ends the polling
 * before the error box replaces the dialogs.
 */
#include "update_progress.h"

#include <custom_alert_dialog.h>
#include <ffi.h>
#include <msg_box.h>
#include <redact.h>
#include <theme.h>
#include <theme_style.h>
#include <translate_options.h>
#include <url_opener.h>

#include <ui_log.h>

#include <QPointer>
#include <QVBoxLayout>

namespace ui {
namespace {

using Json = PlatformFFI::Event;

constexpr std::string_view kLogTarget = "ui::update_progress";
// The bar counts thousandths of the download rather than bytes, so a 64-bit size never has to fit
// the bar's int range.
constexpr int kBarSteps = 1000;
constexpr int kErrorBoxWidth = 500;
constexpr const char* kErrorBoxType = "custom-nocancel-nook-hasclose";

// Sent without waiting: the core answers nothing the progress needs.
void setCommon(UiInstance& instance, std::string key, std::string value)
{
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // moved into the coroutine frame, while captures would stay in the temporary closure and be
    // gone once the coroutine resumes after its first wait.
    instance.spawn(
        [](UiInstance& i, std::string k, std::string v) -> Task<void> {
            auto sent = co_await callCore(i, [&](auto& core) { return core.mainSetCommon(k, v); });
            if (!sent) {
                log::warn(kLogTarget, "mainSetCommon " + k + " failed: " + sent.error().message);
            }
        }(instance, std::move(key), std::move(value)),
        "mainSetCommon");
}

// The box that offers the update; its OK, pressed by hand or by the countdown, installs.
void showUpdateBox(UiInstance& instance, const std::string& downloadAddress)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    const std::string name = appName(instance);
    MsgBoxOptions options;
    options.submitTimeout = UpdateProgress::kUpdateBoxSeconds;
    // The address is captured by value and no view is captured, because the box can be submitted
    // seconds later, when the progress view may no longer exist.
    options.onSubmit = [&instance, downloadAddress] {
        log::debug(kLogTarget, "Downloaded, update to new version now");
        setCommon(instance, "update-me", downloadAddress);
    };
    msgBox(instance, root->sessionId, "custom-nocancel", "{" + name + "} Update", "{" + name + "}-to-update-tip", "",
           root->dialogManager(), std::move(options));
}

// Replaces every dialog (the update dialog with this progress among them) by the error box.
// Retry only with `retry`, which download errors pass.
void showErrorBox(UiInstance& instance, const std::string& releaseLink, UpdateProgress::HandleUpdate retry)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    auto& manager = root->dialogManager();
    manager.dismissAll();
    const std::string tag = std::string(kErrorBoxType) + "-Error-Error";
    (void)manager.show<bool>(
        [&instance, &manager, releaseLink, retry](DialogContext<bool>&) -> QWidget* {
            std::vector<QWidget*> buttons;
            buttons.push_back(dialogButton(instance, "Download", [&instance, &manager, releaseLink] {
                urlOpener(instance).open(releaseLink);
                manager.dismissAll();
            }));
            // An empty std::function tests false, so an unpacking error, for which onError passes
            // an empty handler, gets only Download and Close.
            if (retry) {
                buttons.push_back(dialogButton(instance, "Retry", [&manager, releaseLink, retry] {
                    manager.dismissAll();
                    retry(releaseLink);
                }));
            }
            buttons.push_back(dialogButton(instance, "Close", [&manager] { manager.dismissAll(); }));
            AlertDialogSpec spec;
            spec.content = msgboxContent(instance, kErrorBoxType, "Error", "download-new-version-failed-tip");
            spec.contentBoxConstraints = BoxConstraints::upTo(kErrorBoxWidth);
            spec.actions = std::move(buttons);
            return new CustomAlertDialog(instance, std::move(spec));
        },
        tag);
}

void logError(const std::string& error, bool isExtractDmg)
{
    // The text can come from the core or be a whole event, so it goes through redactText before it
    // reaches the log.
    log::debug(kLogTarget,
               std::string(isExtractDmg ? "Extract" : "Download") + " new version error: " + redactText(error));
}

} // namespace

Rx<bool>& isExtracting(UiInstance& instance)
{
    return instance.registry().permanent<Rx<bool>>("isExtracting");
}

UpdateProgress::UpdateProgress(UiInstance& instance, std::string releaseLink, std::string downloadAddress,
                               std::shared_ptr<std::string> downloadId, std::shared_ptr<std::function<void()>> cancel,
                               HandleUpdate handleUpdate, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_releaseLink(std::move(releaseLink))
    , m_downloadAddress(std::move(downloadAddress))
    , m_downloadId(std::move(downloadId))
    , m_handleUpdate(std::move(handleUpdate))
    , m_bar(new QProgressBar(this))
{
    setObjectName("updateProgress");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar->setObjectName("updateProgressBar");
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(kBarHeight);
    const ColorScheme& scheme = MyTheme::current(instance).scheme;
    m_bar->setStyleSheet(
        "QProgressBar { border: none; border-radius: 5px; background: " + cssColor(scheme.surfaceContainerHighest) +
        "; } QProgressBar::chunk { border-radius: 5px; background: " + cssColor(scheme.primary) + "; }");
    layout->addWidget(m_bar);
    // Setting the extracting flag is enough to redraw the bar: the busy look starts and ends
    // through this connection. The direct call below it only draws the initial state.
    connect(&isExtracting(instance), &RxBase::changed, this, &UpdateProgress::refresh);
    refresh();

    *cancel = [timer = m_queryTimer] { timer->cancel(); };
    // The check comes before any handler is registered and before the request is sent, so after a
    // refusal this view neither asks for a download nor reacts to a download event posted by
    // someone else.
    if (auto refused = refuseDownloadAddress(m_downloadAddress)) {
        // Nothing is asked of the core for an address its updater would not take either. The
        // box waits a turn: this view may be in the middle of its dialog's build.
        logError(*refused, false);
        // Link and retry handler are copied and the view itself is not captured, so the box still
        // appears if the view is gone by the next turn.
        instance.scheduler().singleShot(
            0, [&instance, link = m_releaseLink, retry = m_handleUpdate] { showErrorBox(instance, link, retry); });
        return;
    }
    auto& ffi = platformFFI(instance);
    QPointer<UpdateProgress> self(this);
    // Registered before the request below is sent, so that a quick answer cannot arrive while
    // nobody listens. The QPointer becomes null when the view is destroyed, and the handler then
    // does nothing.
    ffi.registerEventHandler(
        kDownloadEvent, kDownloadEvent,
        [self](const Json& event) -> Task<void> {
            if (self) {
                self->handleDownloadNewVersion(event);
            }
            co_return;
        },
        true);
    setCommon(instance, kDownloadEvent, m_downloadAddress);
    ffi.registerEventHandler(
        kExtractEvent, kExtractEvent,
        [self](const Json& event) -> Task<void> {
            if (self) {
                self->handleExtractUpdateDmg(event);
            }
            co_return;
        },
        true);
}

UpdateProgress::~UpdateProgress()
{
    // The timer's callback holds a plain pointer to this view, so it must not fire once
    // destruction has begun.
    cancelQueryTimer();
    auto& ffi = platformFFI(m_instance);
    ffi.unregisterEventHandler(kDownloadEvent, kDownloadEvent);
    ffi.unregisterEventHandler(kExtractEvent, kExtractEvent);
}

void UpdateProgress::handleDownloadNewVersion(const Json& event)
{
    const DownloadStarted started = readDownloadNewVersion(event);
    if (!started.id) {
        onError(started.error);
        return;
    }
    *m_downloadId = *started.id;
    // A second start event replaces the running timer instead of adding another one. The new
    // handle is stored inside the shared object, where the dialog's cancel action finds it.
    cancelQueryTimer();
    *m_queryTimer = m_instance.scheduler().periodic(kQueryIntervalMs, [this] { updateDownloadData(); });
}

void UpdateProgress::updateDownloadData()
{
    const std::string id = *m_downloadId;
    // A call that fails becomes an empty answer. That is no JSON object, so it counts as one of
    // the tolerated failures instead of ending the download at once.
    const std::string answer = callCore(m_instance, [&id](auto& core) {
                                   return core.mainGetCommonSync("download-data-" + id);
                               }).value_or(std::string());
    const PollResult result = readDownloadData(m_state, answer);
    if (!result.unreadable.empty()) {
        log::debug(kLogTarget, "Failed to get download data " + m_downloadAddress + ", error " + result.unreadable);
    }
    switch (result.kind) {
    case PollResult::Kind::failed:
        onError(result.error);
        return;
    case PollResult::Kind::complete:
        // The timer stops first, so the finished download is not polled again and completion is
        // handled once. The downloader is released before the size check, hence for an empty file
        // too.
        cancelQueryTimer();
        setCommon(m_instance, "remove-downloader", id);
        // Complete implies a known total, so the dereference holds. A total of 0 with 0 downloaded
        // also counts as complete, and is turned into an error here instead of being unpacked.
        if (*m_state.totalSize == 0) {
            onError("The download file size is 0.");
            return;
        }
        refresh();
        setCommon(m_instance, kExtractEvent, m_downloadAddress);
        isExtracting(m_instance).set(true);
        return;
    case PollResult::Kind::progress:
        refresh();
        return;
    }
}

void UpdateProgress::handleExtractUpdateDmg(const Json& event)
{
    // Cleared before the result is looked at, so the bar and the dialog leave the unpacking state
    // on failure as well as on success.
    isExtracting(m_instance).set(false);
    const std::string error = readExtractError(event);
    if (!error.empty()) {
        onError(error, true);
        return;
    }
    showUpdateBox(m_instance, m_downloadAddress);
}

void UpdateProgress::onError(const std::string& error, bool isExtractDmg)
{
    cancelQueryTimer();
    logError(error, isExtractDmg);
    // The error box dismisses the dialog this view lives in: nothing of it is used after this.
    showErrorBox(m_instance, m_releaseLink, isExtractDmg ? HandleUpdate() : m_handleUpdate);
}

void UpdateProgress::cancelQueryTimer()
{
    // Cancelling goes through the shared handle, and the empty handle then makes polling() report
    // false. Callers also come here when no timer was started.
    m_queryTimer->cancel();
    *m_queryTimer = TimerHandle();
}

void UpdateProgress::refresh()
{
    if (isExtracting(m_instance).get()) {
        // Equal minimum and maximum make QProgressBar show a busy indicator without a percentage.
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, kBarSteps);
    if (!m_state.totalSize) {
        m_bar->setValue(0);
    } else if (*m_state.totalSize == 0) {
        // A zero total is handled apart because the division below would have no meaning for it.
        m_bar->setValue(kBarSteps);
    } else {
        // With 400 of 1000 bytes the part is 0.4 and the bar stands at 400. The clamp keeps it
        // within the range if more bytes are reported than the total.
        const double part = double(m_state.downloadedSize) / double(*m_state.totalSize);
        m_bar->setValue(int(std::clamp(part, 0.0, 1.0) * kBarSteps));
    }
}

} // namespace ui
