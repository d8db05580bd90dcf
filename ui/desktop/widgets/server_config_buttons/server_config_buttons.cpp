/*
 * Moves the server settings between the dialog's fields and the clipboard. Export gathers the
 * fields into a ServerConfig, encodes it, copies the string and shows a toast; import only fetches
 * the clipboard's text and leaves reading, checking and applying it to the importer passed in.
 */
#include "server_config_buttons.h"

#include <clipboard.h>
#include <dialog_parts.h>
#include <icon_set.h>
#include <toasts.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QToolButton>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::server_config_buttons";

} // namespace

ServerConfig serverConfigOf(const ServerControllers& controllers)
{
    auto text = [&controllers](std::size_t i) {
        // A field that has been destroyed leaves its QPointer null and counts as empty. The texts
        // are passed on as typed, with no trimming here.
        return controllers[i] ? controllers[i]->text().toStdString() : std::string();
    };
    return ServerConfig(text(0), text(1), text(2), text(3));
}

ServerConfigImportExportWidgets::ServerConfigImportExportWidgets(UiInstance& instance, ServerControllers controllers,
                                                                 std::shared_ptr<ServerErrors> errors,
                                                                 ServerConfigImporter importer, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("serverConfigButtons");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* importButton =
        glyphButton(instance, icons::kContentPaste, "Import server config", [&instance, controllers, errors, importer] {
            const QString text = clipboard(instance).text();
            // With a null importer the click does nothing. A null clipboard text becomes nullopt,
            // while an empty but non-null one is passed as an empty string.
            if (importer) {
                (void)importer(instance, controllers, errors,
                               text.isNull() ? std::nullopt : std::optional(text.toStdString()));
            }
        });
    layout->addWidget(importButton);
    auto* exportButton = glyphButton(instance, icons::kContentCopy, "Export Server Config", [&instance, controllers] {
        const std::string exported = serverConfigOf(controllers).encode();
        // Addresses and the public key only: no secret.
        log::debug(kLogTarget, "ServerConfig export: " + exported);
        clipboard(instance).setText(QString::fromStdString(exported));
        showToast(instance, translate(instance, "Export server configuration successfully"));
    });
    layout->addWidget(exportButton);
}

} // namespace ui
