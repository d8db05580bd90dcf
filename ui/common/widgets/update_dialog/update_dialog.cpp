/*
 * Takes a release address to a running download and lets the user cancel it. handleUpdate derives
 * the download address, asks the core for the file name and shows either an error box or the
 * dialog. Inside the dialog the progress widget and the Cancel button share two heap values, the
 * downloader's id and a hook that stops the progress polling. Cancel hands both to a coroutine
 * that keeps the dialog open until the downloader is gone or the polls run out.
 */
#include "update_dialog.h"

#include "update_address.h"

#include <custom_alert_dialog.h>
#include <ffi.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <translate_options.h>
#include <update_progress.h>

#include <ui_log.h>

#include <QLabel>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::update_dialog";
constexpr const char* kErrorBoxType = "custom-nocancel-nook-hasclose";
constexpr std::string_view kErrorPrefix = "error:";

void showFileNameError(UiInstance& instance, FFI& root, const std::string& text, const std::string& releaseAddress)
{
    msgBox(instance, root.sessionId, kErrorBoxType, "Error", text, releaseAddress, root.dialogManager());
}

QString titleText(UiInstance& instance)
{
    const std::string key =
        isExtracting(instance).get() ? "Preparing for installation ..." : "Downloading {" + appName(instance) + "}";
    return QString::fromStdString(translate(instance, key));
}

QWidget* buildDialog(UiInstance& instance, DialogContext<bool>& context, const std::string& releaseAddress,
                     const std::string& downloadAddress)
{
    // The id is empty and the hook does nothing until the download has got far enough to fill
    // them; Cancel works in either state.
    auto downloadId = std::make_shared<std::string>();
    auto cancelHook = std::make_shared<std::function<void()>>([] {});

    auto* title = new QLabel(titleText(instance));
    title->setObjectName("updateDialogTitle");
    // Keeps Qt from reading markup into a translated text or the app name.
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    // The label is the connection's context, so the handler goes away with it.
    QObject::connect(&isExtracting(instance), &RxBase::changed, title,
                     [title, &instance] { title->setText(titleText(instance)); });

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 8, 4, 8);
    // A link coming back from the progress widget starts the whole flow again, which dismisses
    // this dialog and builds a new one.
    layout->addWidget(new UpdateProgress(instance, releaseAddress, downloadAddress, downloadId, cancelHook,
                                         [&instance](const std::string& link) { handleUpdate(instance, link); }));

    AlertDialogSpec spec;
    spec.title = title;
    spec.content = content;
    spec.contentBoxConstraints = {UpdateDialog::kMinWidth, UpdateDialog::kMaxWidth};
    // Fixed now: a dialog built while the image is prepared has nothing left to cancel.
    if (!isExtracting(instance).get()) {
        // One cancel per dialog, however often the button is pressed.
        auto pressed = std::make_shared<bool>(false);
        auto* cancel = dialogButton(
            instance, "Cancel",
            [&instance, context, downloadId, cancelHook, pressed] {
                if (*pressed) {
                    return;
                }
                *pressed = true;
                // Holds its own copy of the context, because the coroutine calls it long after the
                // click handler has returned.
                auto close = [context]() mutable { context.close(); };
                instance.spawn(cancelUpdateDownload(instance, downloadId, cancelHook, close), "cancel update");
            },
            DialogButtonOptions::outline());
        cancel->setObjectName("updateDialogCancel");
        spec.actions.push_back(cancel);
    }
    return new CustomAlertDialog(instance, std::move(spec));
}

} // namespace

void handleUpdate(UiInstance& instance, const std::string& releaseAddress)
{
    // Must come before the dialog is built: buildDialog leaves out the Cancel button while this
    // flag is set.
    isExtracting(instance).set(false);
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    std::string downloadAddress = downloadAddressOf(releaseAddress);
    const std::string version = releaseVersionOf(downloadAddress);
    auto fileName = callCore(instance, [&](auto& core) { return core.mainGetCommonSync("download-file-" + version); });
    // Two failures are told apart: here the call itself failed, below the core answered with an
    // error text, shown without its prefix.
    if (!fileName) {
        log::warn(kLogTarget, "download-file failed: " + fileName.error().message);
        showFileNameError(instance, *root, fileName.error().message, releaseAddress);
        return;
    }
    if (fileName->starts_with(kErrorPrefix)) {
        showFileNameError(instance, *root, fileName->substr(kErrorPrefix.size()), releaseAddress);
        return;
    }
    // A release path ending in "/tag/1.6.0" has become "/download/1.6.0" and now gets "/" and the
    // file name.
    downloadAddress += "/" + *fileName;
    auto& manager = root->dialogManager();
    // Has to precede show, or it would dismiss the new dialog as well.
    manager.dismissAll();
    (void)manager.show<bool>([&instance, releaseAddress, downloadAddress](DialogContext<bool>& context) {
        return buildDialog(instance, context, releaseAddress, downloadAddress);
    });
}

// The shared pointers are taken by value so that the coroutine's frame keeps them alive across its
// waits, whatever happens to the dialog.
Task<void> cancelUpdateDownload(UiInstance& instance, std::shared_ptr<std::string> downloadId,
                                std::shared_ptr<std::function<void()>> cancelHook, std::function<void()> close)
{
    if (*cancelHook) {
        (*cancelHook)();
    }
    // Copied once, so the cancel request and the polls name the same downloader even if the shared
    // id changes during a wait.
    const std::string id = *downloadId;
    auto cancelled =
        co_await callCore(instance, [&](auto& core) { return core.mainSetCommon("cancel-downloader", id); });
    // A failed request is only logged; the polls still run and the dialog still closes.
    if (!cancelled) {
        log::warn(kLogTarget, "cancel-downloader failed: " + cancelled.error().message);
    }
    const std::string key = "download-data-" + id;
    for (int poll = 0; poll < UpdateDialog::kCancelPolls; ++poll) {
        // The wait comes before each poll, so ten polls take 3000 ms plus the core's answering
        // time. A poll that fails counts as not gone yet.
        co_await instance.delay(UpdateDialog::kCancelPollMs);
        auto state = co_await callCore(instance, [&](auto& core) { return core.mainGetCommon(key); });
        if (state && *state == UpdateDialog::kDownloaderGone) {
            break;
        }
    }
    close();
}

} // namespace ui
