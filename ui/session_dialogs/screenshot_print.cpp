/*
 * Builds the two dialogs and carries each press back to the core. showScreenshotResult runs at
 * once and wires its buttons to spawned tasks, while showPrintJobDialog first waits for the
 * printer options and then shows a dialog built from a PrintState that its radios, list and
 * checkboxes share. Handlers outlive the function that made them, so they capture by value or
 * shared pointer and hold the dialog manager as a raw pointer beside its lifetime token. That
 * token must be tested before the pointer is used after a wait or inside a screenshot button's
 * handler.
 */
#include "screenshot_print.h"

#include <custom_alert_dialog.h>
#include <dialog_parts.h>
#include <file_picker.h>
#include <fire_core.h>
#include <msg_box.h>
#include <platform_ffi.h>
#include <session_boxes.h>
#include <small_session_models.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

constexpr const char* kLogTarget = "session_dialogs";
constexpr char kTakeScreenshot[] = "Take screenshot";
constexpr char kScreenshotType[] = "custom-nook-nocancel-hasclose";
// Written as alpha, red, green, blue: the leading FF is full opacity, which printerList lowers to
// half while the default printer is chosen.
constexpr QRgb kSelectedPrinterColour = 0xFF2F628C;

// Sends one action code; a failed call is logged and not shown. The code is taken by value because
// the task can run on after the button's handler has returned.
Task<void> handleScreenshotAction(UiInstance& instance, bridge::SessionId sessionId, std::string action)
{
    auto answer =
        co_await callCore(instance, [&](auto& core) { return core.sessionHandleScreenshot(sessionId, action); });
    if (!answer) {
        log::warn(kLogTarget, "sessionHandleScreenshot failed: " + answer.error().message);
    }
}

// The save dialog's answer: the path goes to the core, whose error, if any, shows in a box.
Task<void> saveScreenshotAs(UiInstance& instance, bridge::SessionId sessionId, std::weak_ptr<bool> managerAlive,
                            OverlayDialogManager* manager)
{
    // With the clock at 1700000123 the suggested name is screenshot_1700000123.png.
    const QString name = "screenshot_" + QString::number(wallClock(instance).nowSeconds()) + ".png";
    auto picked =
        co_await filePicker(instance).pickSaveFile(QString::fromStdString(translate(instance, kTakeScreenshot)), name);
    // Without a path the core still gets an answer: the same "2" that Cancel sends.
    if (!picked) {
        co_await handleScreenshotAction(instance, sessionId, "2");
        co_return;
    }
    const std::string action = "0:" + picked->toStdString();
    auto answer =
        co_await callCore(instance, [&](auto& core) { return core.sessionHandleScreenshot(sessionId, action); });
    // An error can come two ways: as text the core returns from a call that succeeded, or as the
    // message of a call that failed. Empty returned text counts as success.
    const std::string error = answer ? answer.value() : answer.error().message;
    // The manager may have gone while the picker or the core call was pending; the error is then
    // dropped.
    if (!error.empty() && !managerAlive.expired()) {
        msgBox(instance, sessionId, std::string(kScreenshotType) + "-error", kTakeScreenshot, error, "", *manager);
    }
}

// Lives as long as the dialog's handlers and survives every rebuild, so a redraw reads back what
// was chosen. An empty action means the default printer and "selected" means the one named in
// printer.
struct PrintState
{
    bool save = false;
    bool dontShowAgain = false;
    std::string printer;
    std::string action;
    QStringList printers;
};

// Starts the write and returns without waiting. The lambda copies key and value because it can run
// after this function's arguments are gone.
void storeLocalOption(UiInstance& instance, std::string key, std::string value)
{
    instance.spawn(fireCore(instance, "mainSetLocalOption " + key,
                            [key, value](auto& core) { return core.mainSetLocalOption(key, value); }),
                   "printer option");
}

QRadioButton* actionRadio(UiInstance& instance, const std::string& key, const std::string& value,
                          const std::shared_ptr<PrintState>& state, std::function<void()> changed)
{
    auto* radio = new QRadioButton(translatedText(instance, key));
    radio->setObjectName(QString::fromStdString("printAction:" + value));
    // Qt would otherwise switch sibling radios by itself. Here state->action alone decides: a
    // click stores the value, then changed() rebuilds both radios and the list from it.
    radio->setAutoExclusive(false);
    radio->setChecked(state->action == value);
    QObject::connect(radio, &QRadioButton::clicked, radio, [state, value, changed] {
        state->action = value;
        changed();
    });
    return radio;
}

QListWidget* printerList(const std::shared_ptr<PrintState>& state, std::function<void()> changed)
{
    auto* list = new QListWidget;
    list->setObjectName("printerList");
    list->setFixedWidth(kPrinterListWidth);
    // No printers still give 3 rows, 90 pixels; 5 give 150; 12 stop at 8 rows, 240 pixels, and the
    // rest is reached by scrolling.
    const int rows = std::clamp(int(state->printers.size()), kPrinterListMinRows, kPrinterListMaxRows);
    list->setFixedHeight(rows * kPrinterRowHeight);
    list->setFrameShape(QFrame::NoFrame);
    // Qt's own selection stays off because the highlight is painted below from state->printer, the
    // name OK sends when the action is "selected".
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QColor highlight = QColor::fromRgba(kSelectedPrinterColour);
    if (state->action != "selected") {
        highlight.setAlphaF(0.5);
    }
    for (const QString& name : state->printers) {
        auto* item = new QListWidgetItem(name, list);
        item->setSizeHint(QSize(kPrinterListWidth, kPrinterRowHeight));
        if (name.toStdString() == state->printer) {
            item->setBackground(highlight);
            item->setForeground(Qt::white);
        }
    }
    QObject::connect(list, &QListWidget::itemClicked, list, [state, changed](QListWidgetItem* item) {
        if (state->action == "selected") {
            state->printer = item->text().toStdString();
            changed();
        }
    });
    return list;
}

} // namespace

WallClock& wallClock(UiInstance& instance)
{
    return instance.registry().permanent<WallClock>("", [] {
        auto clock = std::make_shared<WallClock>();
        clock->nowSeconds = [] {
            return std::int64_t(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
        };
        return clock;
    });
}

void showScreenshotResult(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager,
                          const std::string& msg)
{
    UiInstance& instance = dialogManager.instance();
    if (!msg.empty()) {
        msgBox(instance, sessionId, kScreenshotType, kTakeScreenshot, msg, "", dialogManager);
        return;
    }
    OverlayDialogManager* manager = &dialogManager;
    const std::weak_ptr<bool> alive = dialogManager.lifetime();
    // Makes a button handler for one code: send("1") returns a function that sends "1". The core
    // is answered even if the manager is gone; only the dismissal depends on it.
    auto send = [&instance, sessionId, manager, alive](std::string action) {
        return [&instance, sessionId, manager, alive, action] {
            instance.spawn(handleScreenshotAction(instance, sessionId, action), "screenshot action");
            if (!alive.expired()) {
                manager->dismissAll();
            }
        };
    };
    auto saveAs = [&instance, sessionId, manager, alive] {
        if (alive.expired()) {
            return;
        }
        manager->dismissAll();
        // The save dialog opens in a later turn, once the box is gone.
        instance.scheduler().post([&instance, sessionId, manager, alive] {
            instance.spawn(saveScreenshotAs(instance, sessionId, alive, manager), "screenshot save as");
        });
    };
    dialogManager.dismissAll();
    SessionContentBox box;
    box.tag = std::string(kScreenshotType) + "-" + kTakeScreenshot + "-" + kTakeScreenshot;
    box.type = kScreenshotType;
    box.title = kTakeScreenshot;
    box.text = "screenshot-action-tip";
    box.maxWidth = 500;
    // Only this label is translated here, since the dots must follow the translated word.
    box.actions = {BoxAction{translate(instance, "Save as") + "...", false, std::nullopt, saveAs},
                   BoxAction{"Copy to clipboard", false, std::nullopt, send("1")},
                   BoxAction{"Cancel", true, std::nullopt, send("2")}};
    // Cancelling the box without its button answers "2" as well, so the core still hears the
    // outcome.
    box.onCancel = send("2");
    showSessionContentBox(instance, dialogManager, std::move(box));
}

Task<void> showPrintJobDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager,
                              nlohmann::ordered_json job)
{
    UiInstance& instance = dialogManager.instance();
    const std::weak_ptr<bool> alive = dialogManager.lifetime();
    OverlayDialogManager* manager = &dialogManager;
    const PrinterOptions options = co_await PrinterOptions::load(instance);
    // Loading the options suspends, and the manager may be destroyed meanwhile.
    if (alive.expired()) {
        co_return;
    }
    auto state = std::make_shared<PrintState>();
    state->save = mainGetLocalBoolOptionSync(instance, "allow-printer-dialog-save");
    state->printer = options.printerName;
    // "dismiss" is stored by a cancelled dialog and matches neither radio, so it opens as the
    // default printer.
    state->action = options.action == "dismiss" ? std::string() : options.action;
    state->printers = options.printerNames;
    manager->show<bool>([&instance, sessionId, state, job](DialogContext<bool>& context) -> QWidget* {
        auto changed = [context]() mutable { context.rebuild(); };
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        auto* tip = selectableText(translatedText(instance, "print-incoming-job-confirm-tip"), 14);
        tip->setWordWrap(true);
        layout->addWidget(tip);
        layout->addWidget(actionRadio(instance, "use-the-default-printer-tip", "", state, changed));
        layout->addWidget(actionRadio(instance, "use-the-selected-printer-tip", "selected", state, changed));
        layout->addWidget(printerList(state, changed));
        auto* save = new QCheckBox(translatedText(instance, "save-settings-tip"));
        save->setObjectName("printSaveSettings");
        save->setChecked(state->save);
        // This choice is stored the moment it changes, even if the dialog is then cancelled;
        // dontShowAgain takes effect only on OK or Cancel.
        QObject::connect(save, &QCheckBox::toggled, save, [&instance, state](bool on) {
            state->save = on;
            instance.spawn(mainSetLocalBoolOption(instance, "allow-printer-dialog-save", on), "printer save");
        });
        layout->addWidget(save);
        auto* again = new QCheckBox(translatedText(instance, "dont-show-again-tip"));
        again->setObjectName("printDontShowAgain");
        again->setChecked(state->dontShowAgain);
        QObject::connect(again, &QCheckBox::toggled, again, [state](bool on) { state->dontShowAgain = on; });
        layout->addWidget(again);

        auto ok = [&instance, sessionId, state, job, context]() mutable {
            const auto id = job.find("id");
            const auto path = job.find("path");
            // An id of "7" as text or a path of 3 as a number ends here: nothing is sent or stored
            // and the dialog stays open.
            if (id == job.end() || !id->is_number_integer() || path == job.end() || !path->is_string()) {
                log::warn(kLogTarget, "The print job has no integer id or no text path: nothing is answered");
                return;
            }
            // The default printer is sent as an empty name, even if the list highlights one.
            const std::string printer = state->action.empty() ? std::string() : state->printer;
            const auto jobId = id->get<std::int32_t>();
            const std::string file = path->get<std::string>();
            instance.spawn(fireCore(instance, "sessionPrinterResponse",
                                    [sessionId, jobId, file, printer](auto& core) {
                                        return core.sessionPrinterResponse(sessionId, jobId, file, printer);
                                    }),
                           "printer response");
            // Either box stores the choice. With the default printer both stored texts are empty.
            if (state->save || state->dontShowAgain) {
                storeLocalOption(instance, "printer-selected-name", printer);
                storeLocalOption(instance, "printer-incomming-job-action", state->action);
            }
            // Auto print is turned on only by OK; Cancel with the same box ticked stores "dismiss"
            // instead.
            if (state->dontShowAgain) {
                instance.spawn(mainSetLocalBoolOption(instance, "allow-printer-auto-print", true), "auto print");
            }
            context.close(true);
        };
        auto cancel = [&instance, state, context]() mutable {
            if (state->dontShowAgain) {
                storeLocalOption(instance, "printer-incomming-job-action", "dismiss");
            }
            context.close();
        };
        AlertDialogSpec spec;
        spec.title = dialogTitle(instance, "Incoming Print Job");
        spec.content = content;
        spec.contentBoxConstraints = BoxConstraints::upTo(kPrinterListWidth);
        spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                        dialogButton(instance, "OK", ok)};
        spec.onSubmit = ok;
        spec.onCancel = cancel;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
