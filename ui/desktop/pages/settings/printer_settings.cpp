/*
 * Builds two cards about printing and keeps them in step with the core. The outgoing card is built
 * at once from direct reads, while the incoming card appears when its options have loaded.
 * Installing the driver takes two steps: a button sends the request, and the outcome arrives later
 * as a platform event. Success refreshes the section so that the card reads the installed state
 * again, while failure only sets an observable error that the existing block displays. Choices in
 * the incoming card are stored as local options and then followed by a refresh.
 */
#include "printer_settings.h"

#include "setting_controls.h"
#include "settings_answers.h"

#include <combo_box.h>
#include <future_view.h>
#include <platform_ffi.h>
#include <small_session_models.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QLabel>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";
// Passed both as the event to listen for and as the name of the handler, so a later registration
// finds the earlier one.
constexpr const char* kInstallEvent = "install-printer-res";

QLabel* tip(UiInstance& instance, const std::string& key)
{
    auto* label = new QLabel(QString::fromStdString(translate(instance, key)));
    // Every tip has the same object name; tell them apart by their text.
    label->setObjectName("printerTip");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A failed read becomes an empty string, which fails the comparisons with "true" and so counts as
// "no".
std::string commonSync(UiInstance& instance, const char* key)
{
    return callCore(instance, [key](auto& core) { return core.mainGetCommonSync(key); }).value_or(std::string());
}

// Key and value are taken by value, so the coroutine owns them while it waits; the caller's
// strings may be gone by then.
Task<void> setLocal(UiInstance& instance, std::string key, std::string value)
{
    auto stored =
        co_await callCore(instance, [&key, &value](auto& core) { return core.mainSetLocalOption(key, value); });
    if (!stored) {
        log::warn(kLogTarget, "storing " + key + " failed: " + stored.error().message);
    }
}

// Only sends the request. A failure logged here means it could not be sent; the result of the
// installation comes through onInstallResult().
Task<void> installPrinter(UiInstance& instance)
{
    auto sent = co_await callCore(instance, [](auto& core) { return core.mainSetCommon("install-printer", ""); });
    if (!sent) {
        log::warn(kLogTarget, "install-printer failed: " + sent.error().message);
    }
}

} // namespace

Task<void> PrinterSection::onInstallResult(QPointer<PrinterSection> section, InstallPrinterResult result)
{
    // The handler stays registered after the section is gone, so an event may find nothing left to
    // update.
    if (!section) {
        co_return;
    }
    if (result.success) {
        // The rebuild asks the core again and so replaces the install block with the "ready" tip.
        section->refresh();
    } else {
        // No rebuild is needed: the block listens to this value and swaps its labels itself.
        section->m_installError.set(result.msg);
    }
}

PrinterSection::PrinterSection(UiInstance& instance, QWidget* parent)
    : SectionBody(instance, parent)
{
    rebuild();
}

void PrinterSection::fill(QVBoxLayout& column)
{
    column.addWidget(outgoing());
    QPointer<PrinterSection> self(this);
    // The loader can finish after the section has been destroyed, in which case the builder gives
    // an empty widget.
    auto* incomingCard = futureBuilder<PrinterOptions>(
        instance(), PrinterOptions::load(instance()),
        [self](const PrinterOptions& options) -> QWidget* { return self ? self->incoming(options) : new QWidget; });
    incomingCard->setObjectName("incomingPrintJobs");
    column.addWidget(incomingCard);
}

QWidget* PrinterSection::outgoing()
{
    UiInstance& ui = instance();
    auto* card = new SettingsCard(ui, "Outgoing Print Jobs", {});
    const std::string app = appName(ui);
    // The checks run from the most basic obstacle to the least, and the first that applies decides
    // the card. Without driver support, the installed state of the program or the printer is not
    // even asked for, so the order also fixes which queries reach the core.
    if (commonSync(ui, "is-support-printer-driver") != "true") {
        card->add(tip(ui, "printer-os-requirement-tip"));
    } else if (!callCore(ui, [](auto& core) { return core.mainIsInstalled(); }).value_or(false)) {
        card->add(tip(ui, "printer-requires-installed-{" + app + "}-client-tip"));
    } else if (commonSync(ui, "is-printer-installed") == "true") {
        card->add(tip(ui, "printer-{" + app + "}-ready-tip"));
    } else {
        card->add(installBlock());
    }
    return card;
}

QWidget* PrinterSection::installBlock()
{
    UiInstance& ui = instance();
    QPointer<PrinterSection> self(this);
    // Each build registers again, replacing the handler of the build before.
    platformFFI(ui).registerEventHandler(
        kInstallEvent, kInstallEvent,
        [self](const PlatformFFI::Event& event) { return onInstallResult(self, readInstallPrinterResult(event)); },
        true);
    auto* block = new QWidget;
    block->setObjectName("printerInstall");
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    const std::string app = appName(ui);
    auto* notInstalled = tip(ui, "printer-{" + app + "}-not-installed-tip");
    auto* error = new QLabel;
    error->setObjectName("printerInstallError");
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(QString("color: %1;").arg(QColor(Qt::red).name()));
    // Shows exactly one of the two labels: the error when there is one, otherwise the "not
    // installed" tip.
    auto show = [notInstalled, error, this] {
        const QString text = QString::fromStdString(m_installError.get());
        error->setText(text);
        error->setVisible(!text.isEmpty());
        notInstalled->setVisible(text.isEmpty());
    };
    // Run once by hand because the error belongs to the section and may already be set from before
    // a rebuild; the signal only reports later changes.
    show();
    // With the block as context, the connection ends when the block is deleted, so the captured
    // label pointers are not used after that.
    connect(&m_installError, &RxBase::changed, block, show);
    column->addWidget(notInstalled);
    column->addWidget(error);
    auto* button = settingsButton(ui, "Install {" + app + "} Printer", [this, &ui] {
        // Cleared before sending, so an old failure does not stay on screen during the new
        // attempt.
        m_installError.set(std::string());
        ui.spawn(installPrinter(ui), "settings: install printer");
    });
    column->addWidget(button, 0, Qt::AlignLeft);
    return block;
}

// The shared path for the radios and the printer list: store, then refresh, so that controls
// depending on the value are built again.
void PrinterSection::writeLocal(std::string key, std::string value)
{
    writeThenRefresh(setLocal(instance(), std::move(key), std::move(value)), "settings: printer option");
}

QWidget* PrinterSection::incoming(const PrinterOptions& options)
{
    UiInstance& ui = instance();
    auto* card = new SettingsCard(ui, "Incoming Print Jobs", {});
    const QString action = QString::fromStdString(options.action);
    auto choose = [this](const QString& value) { writeLocal("printer-incomming-job-action", value.toStdString()); };
    card->add(settingsRadio(ui, "dismiss", action, "Dismiss", choose));
    card->add(settingsRadio(ui, "", action, "use-the-default-printer-tip", choose));
    card->add(settingsRadio(ui, "selected", action, "use-the-selected-printer-tip", choose));
    // With no printers there is nothing to choose, so the box is left out instead of being shown
    // empty.
    if (!options.printerNames.isEmpty()) {
        // The names serve as both values and labels. The last argument enables the box only when
        // the action is "selected"; for other actions it still shows the stored name.
        auto* printers = new ComboBox(
            ui, options.printerNames, options.printerNames, QString::fromStdString(options.printerName),
            [this](const QString& name) { writeLocal("printer-selected-name", name.toStdString()); },
            options.action == "selected");
        printers->setObjectName("printerChoice");
        card->add(printers);
    }
    // Automatic printing makes no sense for jobs that are dismissed, so that action disables the
    // box. With isServer off, the option is stored locally.
    card->add(new OptionCheckBox(ui, "auto-print-tip", "allow-printer-auto-print",
                                 {.enabled = options.action != "dismiss", .isServer = false}));
    return card;
}

} // namespace ui
