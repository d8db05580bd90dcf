#pragma once

// The two title-row buttons of the server settings dialog: import a configuration string from
// the clipboard, and export the dialog's four values to it. Export writes the string itself;
// import hands the clipboard's text to the dialog's importer, which reads and applies it.

#include <rx.h>
#include <server_config.h>
#include <ui_instance.h>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// The dialog's inputs in the order ID server, relay server, API server, key.
using ServerControllers = std::array<QPointer<QLineEdit>, 4>;
// Its error texts in the order ID server, relay server, API server (the key has none); shared
// with the saves that may outlive the dialog.
using ServerErrors = std::array<Rx<std::string>, 3>;
// Reads a configuration string and applies it to the dialog (`importConfig`).
using ServerConfigImporter = std::optional<ServerConfig> (*)(UiInstance& instance,
                                                             std::optional<ServerControllers> controllers,
                                                             std::shared_ptr<ServerErrors> errors,
                                                             std::optional<std::string> text);

// The four fields' trimmed texts as a record.
ServerConfig serverConfigOf(const ServerControllers& controllers);

// Import first, then export, named "glyphButton:" + their tooltip keys.
class ServerConfigImportExportWidgets : public QWidget
{
public:
    ServerConfigImportExportWidgets(UiInstance& instance, ServerControllers controllers,
                                    std::shared_ptr<ServerErrors> errors, ServerConfigImporter importer,
                                    QWidget* parent = nullptr);
};

} // namespace ui
