/*
 * Builds the "ID/Relay Server" dialog and carries its values to the core. showServerSettings reads
 * the options and opens the dialog with them, or with empty fields when they cannot be read. Both
 * the OK button and a clipboard import end in setServerConfig, which normalises, checks and stores
 * the values and signs the user out if the API server changed. DialogState is shared by the
 * widgets and the running save, and its error values link a failed check to the label under the
 * field. The core is asked through coroutines, so objects may go away while a call is under way.
 */
#include "server_settings.h"

#include "dialog_parts.h"

#include <custom_alert_dialog.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::settings_dialogs";
constexpr int kDialogWidth = 500;
constexpr int kLabelWidth = 120;
constexpr int kGap = 8;
// The order is a rule for the whole file: inputs, values, labels and error slots are matched by
// index. Labels and errors stop at 3 because the key has neither a translated label nor a check.
constexpr const char* kOptionKeys[] = {"custom-rendezvous-server", "relay-server", "api-server", "key"};
constexpr const char* kLabels[] = {"ID Server", "Relay Server", "API Server"};

// Held by shared_ptr because the save started by OK may still be running when the dialog's widgets
// are gone.
struct DialogState
{
    ServerControllers controllers;
    std::shared_ptr<ServerErrors> errors = std::make_shared<ServerErrors>();
    Rx<bool> progress{false};
};

void toast(UiInstance& instance, const char* key)
{
    showToast(instance, translate(instance, key));
}

// Trimmed, and one trailing "/" less.
std::string normalisedServer(const std::string& server)
{
    std::string s = trimmed(server);
    // Removes one slash only: "a//" becomes "a/".
    if (!s.empty() && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

// The translated problem the core finds with the address; empty when it is usable.
Task<std::string> serverProblem(UiInstance& instance, std::string server)
{
    auto answer = co_await callCore(
        instance, [&server](bridge::TarnwickImpl& core) { return core.mainTestIfValidServer(server, true); });
    // A call that fails counts as a problem too, with its error message as the text, so an address
    // that could not be checked is not stored.
    const std::string problem = answer ? answer.value() : answer.error().message;
    co_return problem.empty() ? problem : translate(instance, problem);
}

Task<std::string> apiServerInUse(UiInstance& instance)
{
    auto answer = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetApiServer(); });
    co_return answer ? answer.value() : std::string();
}

// Passes no controllers, so the user's text stays as typed when the save is refused. On failure
// the dialog remains open with the errors shown; on success it closes before the toast and the
// callback.
Task<void> submit(UiInstance& instance, std::shared_ptr<DialogState> state, DialogContext<bool> context,
                  std::function<void()> onChanged)
{
    state->progress.set(true);
    const bool stored =
        co_await setServerConfig(instance, std::nullopt, state->errors, serverConfigOf(state->controllers));
    state->progress.set(false);
    if (!stored) {
        toast(instance, "Failed");
        co_return;
    }
    context.close(true);
    toast(instance, "Successful");
    if (onChanged) {
        onChanged();
    }
}

Task<void> applyImported(UiInstance& instance, std::optional<ServerControllers> controllers,
                         std::shared_ptr<ServerErrors> errors, ServerConfig config)
{
    // Unlike submit this passes the controllers on, so the imported values show up in the open
    // dialog.
    const bool stored = co_await setServerConfig(instance, std::move(controllers), std::move(errors), config);
    toast(instance, stored ? "Import server configuration successfully" : "Invalid server configuration");
}

QWidget* titleRow(UiInstance& instance, const std::shared_ptr<DialogState>& state)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialogTitle(instance, "ID/Relay Server"));
    layout->addStretch(1);
    layout->addWidget(new ServerConfigImportExportWidgets(instance, state->controllers, state->errors, importConfig));
    return row;
}

QWidget* content(UiInstance& instance, const std::shared_ptr<DialogState>& state, const ServerConfig& config)
{
    auto* column = new QWidget;
    column->setObjectName("serverSettings");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    const std::string values[] = {config.idServer, config.relayServer, config.apiServer, config.key};
    for (std::size_t i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(QString::fromStdString(values[i]));
        // The tests find an input by this name, for example "serverField:relay-server".
        edit->setObjectName(QString("serverField:") + kOptionKeys[i]);
        state->controllers[i] = edit;
        Rx<std::string>* error = i < 3 ? &(*state->errors)[i] : nullptr;
        // "Key" stands as it is, untranslated.
        const QString label = i < 3 ? QString::fromStdString(translate(instance, kLabels[i])) : QStringLiteral("Key");
        layout->addWidget(buildField(label, serverSettingsTextFormField(instance, edit, error)));
    }
    auto* progress = linearProgress(state->progress.get());
    layout->addWidget(progress);
    QObject::connect(&state->progress, &RxBase::changed, progress,
                     [progress, state = std::weak_ptr<DialogState>(state)] {
                         if (auto s = state.lock()) {
                             progress->setVisible(s->progress.get());
                         }
                     });
    return column;
}

} // namespace

QWidget* serverSettingsTextFormField(UiInstance& instance, QLineEdit* edit, Rx<std::string>* error)
{
    auto* field = new QWidget;
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The values are addresses and a key: nothing corrects, suggests or learns them.
    edit->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                              Qt::ImhPreferLatin);
    edit->setStyleSheet("QLineEdit { padding: 12px 8px; } QLineEdit:focus { padding: 11px 7px; }");
    layout->addWidget(edit);
    if (error) {
        auto* line = new QLabel;
        line->setObjectName("serverFieldError");
        // The error text can come from the core; as plain text it is shown literally, even if it
        // looks like markup.
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        QFont font = line->font();
        font.setPixelSize(12);
        line->setFont(font);
        line->setStyleSheet("color: " + MyTheme::current(instance).scheme.error.name() + ";");
        auto show = [line, error] {
            line->setText(QString::fromStdString(error->get()));
            line->setVisible(!error->get().empty());
        };
        // Run once by hand, since the signal only reports later changes and the error may already
        // hold text. With the label as context, the connection ends when the label is destroyed.
        show();
        QObject::connect(error, &RxBase::changed, line, show);
        layout->addWidget(line);
    }
    return field;
}

QWidget* buildField(const QString& label, QWidget* field)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    auto* name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    name->setFixedWidth(kLabelWidth);
    // Level with the input line, whatever its error line adds below.
    if (auto* edit = field->findChild<QLineEdit*>()) {
        // The style sheet's padding counts in sizeHint only after polishing; without this the
        // label would be lower than the input beside it.
        edit->ensurePolished();
        name->setFixedHeight(edit->sizeHint().height());
    }
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(field, 1);
    return row;
}

Task<void> showServerSettings(UiInstance& instance, OverlayDialogManager& manager, std::function<void()> onChanged)
{
    // Taken before the first co_await, because the manager may be destroyed while the core
    // answers. The reference may be used again only after the check below.
    const auto managerAlive = manager.lifetime();
    auto options = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetOptions(); });
    ServerConfig config;
    // The options hold secrets too: the error names its kind, never the text.
    if (!options) {
        log::debug(kLogTarget, "Invalid server config: " + options.error().message);
    } else {
        const auto map = nlohmann::json::parse(options.value(), nullptr, false);
        if (map.is_discarded()) {
            log::debug(kLogTarget, "Invalid server config: not JSON");
        } else if (!map.is_object()) {
            log::debug(kLogTarget, "Invalid server config: not a JSON object");
        } else {
            config = ServerConfig::fromOptions(map);
        }
    }
    if (managerAlive.expired()) {
        co_return;
    }
    showServerSettingsWithValue(instance, config, manager, std::move(onChanged));
}

void showServerSettingsWithValue(UiInstance& instance, const ServerConfig& config, OverlayDialogManager& manager,
                                 std::function<void()> onChanged)
{
    auto state = std::make_shared<DialogState>();
    (void)manager.show<bool>([&instance, state, config, onChanged](DialogContext<bool>& context) -> QWidget* {
        AlertDialogSpec spec;
        // The inputs first: the title row's buttons take them.
        spec.content = content(instance, state, config);
        spec.title = titleRow(instance, state);
        spec.contentBoxConstraints = BoxConstraints::exactly(kDialogWidth);
        spec.actions = {
            dialogButton(
                instance, "Cancel", [context]() mutable { context.close(); }, DialogButtonOptions::outline()),
            dialogButton(instance, "OK",
                         [&instance, state, context, onChanged] {
                             // The task gets its own copies of state, context and callback, so it
                             // does not depend on this handler staying alive.
                             instance.spawn(submit(instance, state, context, onChanged), "server settings: save");
                         }),
        };
        // Enter and Escape do nothing here.
        fitDialogToContent(instance, spec.content);
        auto* dialog = new CustomAlertDialog(instance, std::move(spec));
        QPointer<QLineEdit> first = state->controllers[0];
        // The dialog is handed over only when this builder returns, so the focus is set in a later
        // turn. The QPointer turns null if the input has been deleted by then.
        instance.scheduler().post([first] {
            if (first) {
                first->setFocus(Qt::OtherFocusReason);
            }
        });
        return dialog;
    });
}

// Everything that can refuse the values comes before the first option is written, so a refused
// save changes no option. The fields, if given, are rewritten before the checks and keep the new
// text even when the save is refused.
Task<bool> setServerConfig(UiInstance& instance, std::optional<ServerControllers> controllers,
                           std::shared_ptr<ServerErrors> errors, ServerConfig config)
{
    config.idServer = normalisedServer(config.idServer);
    config.relayServer = normalisedServer(config.relayServer);
    config.apiServer = normalisedServer(config.apiServer);
    config.key = trimmed(config.key);
    // Lives in the coroutine's frame, so the lambdas below can refer to it while a core call is
    // awaited.
    const std::string values[] = {config.idServer, config.relayServer, config.apiServer, config.key};
    if (controllers) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (QLineEdit* edit = (*controllers)[i]) {
                edit->setText(QString::fromStdString(values[i]));
            }
        }
    }
    // A field that is empty, or whose check does not run, keeps its error text.
    for (std::size_t i = 0; i < 2; ++i) {
        // An empty address is allowed and needs no check; this is how a server setting is cleared.
        if (values[i].empty()) {
            continue;
        }
        const std::string problem = co_await serverProblem(instance, values[i]);
        (*errors)[i].set(problem);
        if (!problem.empty()) {
            co_return false;
        }
    }
    if (!config.apiServer.empty() && !config.apiServer.starts_with("http://") &&
        !config.apiServer.starts_with("https://")) {
        (*errors)[2].set(translate(instance, "API Server") + ": " + translate(instance, "invalid_http"));
        co_return false;
    }
    // Must be read before the loop, since storing the options can change the core's answer. Both
    // readings come from the core, so the comparison is between servers in use and not between
    // typed texts.
    const std::string oldApiServer = co_await apiServerInUse(instance);
    for (std::size_t i = 0; i < 4; ++i) {
        auto stored = co_await callCore(instance, [key = kOptionKeys[i], &values, i](bridge::TarnwickImpl& core) {
            return core.mainSetOption(key, values[i]);
        });
        if (!stored) {
            log::warn(kLogTarget,
                      std::string("mainSetOption ") + kOptionKeys[i] + " failed: " + stored.error().message);
        }
    }
    const std::string newApiServer = co_await apiServerInUse(instance);
    FFI* root = globalFFI(instance);
    // The old address is handed over because the new one is already stored by now, and the session
    // belongs to the old server.
    if (!oldApiServer.empty() && oldApiServer != newApiServer && root && root->userModel.isLogin()) {
        instance.spawn(root->userModel.logOut(oldApiServer), "sign out of the old API server");
    }
    co_return true;
}

// The result says whether the text could be read, not whether it was stored: the save is only
// spawned here and reports its own outcome in a toast.
std::optional<ServerConfig> importConfig(UiInstance& instance, std::optional<ServerControllers> controllers,
                                         std::shared_ptr<ServerErrors> errors, std::optional<std::string> text)
{
    // Trimmed first, so a clipboard with nothing but white space counts as empty and not as
    // invalid.
    const std::string given = text ? trimmed(*text) : std::string();
    if (given.empty()) {
        toast(instance, "Clipboard is empty");
        return std::nullopt;
    }
    auto config = ServerConfig::decode(given);
    if (!config) {
        toast(instance, "Invalid server configuration");
        return std::nullopt;
    }
    // A configuration without an ID server is turned away before the fields or the options are
    // touched.
    if (config->idServer.empty()) {
        toast(instance, "Invalid server configuration");
        return config;
    }
    // The task takes its own copy of the record, so returning config below does not disturb it.
    instance.spawn(applyImported(instance, std::move(controllers), std::move(errors), *config),
                   "server settings: import");
    return config;
}

} // namespace ui
