/*
 * Reads the stored proxy record, shows it in a dialog and writes it back when the user confirms.
 * The dialog's builder creates a small shared state, the content function fills it with pointers
 * to the fields, and the submit coroutine reads and updates the dialog through it. The core checks
 * a non-empty address before anything is stored, and a rejected one leaves the dialog open with
 * the reason. A fixed option gives a read-only form with no way to submit.
 */
#include "proxy_dialog.h"

#include "settings_inputs.h"

#include <custom_alert_dialog.h>
#include <dialog_parts.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <platform_ffi.h>
#include <server_config.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// Shared by the dialog's builder and a running submit. The widgets can be deleted while submit
// waits for the core, so each pointer clears itself and is checked before it is used after a wait.
struct ProxyDialogState
{
    QPointer<QLineEdit> address;
    QPointer<QLineEdit> username;
    QPointer<QLineEdit> password;
    QPointer<QLabel> error;
    QPointer<QProgressBar> busy;
};

// An empty text hides the label, so the same call both reports and clears.
void showError(ProxyDialogState& state, const QString& error)
{
    if (state.error) {
        state.error->setText(error);
        state.error->setVisible(!error.isEmpty());
    }
}

void setBusy(ProxyDialogState& state, bool busy)
{
    if (state.busy) {
        state.busy->setVisible(busy);
    }
}

// State and context are taken by value, so they last as long as the coroutine even if the dialog
// is destroyed while the core is being asked.
Task<void> submit(UiInstance& instance, std::shared_ptr<ProxyDialogState> state, DialogContext<bool> context)
{
    // The submit is spawned, so the dialog may already be gone when it starts. The fields belong
    // to one form, and the address stands for all three.
    if (!state->address) {
        co_return;
    }
    // Removes the message of an earlier attempt, so that it does not stand beside the progress
    // bar.
    showError(*state, {});
    setBusy(*state, true);
    // All three texts are copied before the first wait. What is checked is therefore what is
    // stored, even if the user types on in the meantime.
    const std::string address = trimmed(state->address->text().toStdString());
    const std::string username = trimmed(state->username->text().toStdString());
    const std::string password = trimmed(state->password->text().toStdString());
    // An empty address is a valid choice and skips the check.
    if (!address.empty()) {
        // Only the copy sent for checking is reduced; the address is stored as typed, apart from
        // the trimmed ends.
        const std::string checked = proxyAddressToCheck(address);
        auto answer =
            co_await callCore(instance, [&checked](auto& core) { return core.mainTestIfValidServer(checked, false); });
        // Two kinds of failure end up in one text. The core's answer is itself a message, empty
        // when the address is fine, and a call that failed supplies its own error message.
        const std::string problem = answer ? *answer : answer.error().message;
        if (!problem.empty()) {
            // The text is passed through translation because the core may answer with a key. The
            // early return below keeps the dialog open for a correction.
            showError(*state, translated(instance, problem));
            setBusy(*state, false);
            co_return;
        }
    }
    auto stored = co_await callCore(instance, [&address, &username, &password](auto& core) {
        return core.mainSetSocks(address, username, password);
    });
    if (!stored) {
        // By name only: the record holds the user name and the password.
        log::warn(kLogTarget, "mainSetSocks failed: " + stored.error().message);
    }
    context.close(true);
}

QLabel* rowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Builds the form and, at the end, hands its widgets to the state. Submit finds no address field
// until this has run.
QWidget* content(UiInstance& instance, const std::shared_ptr<ProxyDialogState>& state, const ProxySettings& stored,
                 bool fixed)
{
    auto* body = new QWidget;
    body->setObjectName("proxyDialog");
    body->setMinimumWidth(kProxyDialogMinWidth);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);

    auto* serverLabel = new QWidget;
    auto* serverRow = new QHBoxLayout(serverLabel);
    serverRow->setContentsMargins(0, 0, 0, 0);
    serverRow->addWidget(rowLabel(translated(instance, "Server")));
    auto* info = IconGlyph::label(icons::kInfo, 16, MyTheme::current(instance).scheme.onSurfaceVariant);
    info->setObjectName("proxyInfo");
    info->setToolTip(translated(instance, "default_proxy_tip"));
    serverRow->addWidget(info);
    serverRow->addStretch(1);

    auto* address = new QLineEdit(QString::fromStdString(stored.address));
    address->setObjectName("proxyServer");
    auto* error = new QLabel;
    error->setObjectName("proxyError");
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setStyleSheet(QString("color: %1;").arg(MyTheme::current(instance).scheme.error.name()));
    // Hidden until showError() has something to say, so it takes no space under the address.
    error->hide();
    auto* addressColumn = new QWidget;
    auto* addressLayout = new QVBoxLayout(addressColumn);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(address);
    // The error shares a column with the address field, which keeps it directly below that field
    // and leaves the label in the left column alone.
    addressLayout->addWidget(error);
    grid->addWidget(serverLabel, 0, 0);
    grid->addWidget(addressColumn, 0, 1);

    auto* username = new QLineEdit(QString::fromStdString(stored.username));
    username->setObjectName("proxyUsername");
    grid->addWidget(rowLabel(translated(instance, "Username") + ":"), 1, 0);
    grid->addWidget(username, 1, 1);

    auto* password = new QLineEdit(QString::fromStdString(stored.password));
    password->setObjectName("proxyPassword");
    // Starts hidden; the eye button below switches it.
    password->setEchoMode(QLineEdit::Password);
    const auto maxLength = callCore(instance, [](auto& core) { return core.mainMaxEncryptLen(); });
    // A core that cannot say sets no limit.
    if (maxLength && *maxLength > 0) {
        // The limit arrives as a 64-bit number while the field takes an int, so it is capped
        // before the conversion: 128 stays 128, and 100000 becomes 32767.
        password->setMaxLength(int(std::min<std::uint64_t>(*maxLength, 32767)));
    }
    auto* eye = new QToolButton;
    eye->setObjectName("proxyPasswordEye");
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    // Derives the icon from the field's current mode and keeps no flag, so the two cannot
    // disagree.
    auto showEye = [eye, password, &instance] {
        const bool hidden = password->echoMode() == QLineEdit::Password;
        eye->setText(IconGlyph::text(hidden ? icons::kVisibilityOff : icons::kVisibility));
        IconGlyph::applyFont(*eye, 18, MyTheme::current(instance).scheme.onSurfaceVariant);
    };
    // Called once now so that the button has an icon before the first click.
    showEye();
    QObject::connect(eye, &QToolButton::clicked, eye, [password, showEye] {
        // The mode must change first, since showEye() reads it to pick the icon.
        password->setEchoMode(password->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        showEye();
    });
    auto* passwordRow = new QWidget;
    auto* passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->addWidget(password, 1);
    passwordLayout->addWidget(eye);
    grid->addWidget(rowLabel(translated(instance, "Password") + ":"), 2, 0);
    grid->addWidget(passwordRow, 2, 1);

    auto* busy = linearProgress(false);
    busy->setObjectName("proxyBusy");
    grid->addWidget(busy, 3, 0, 1, 2);

    // A fixed proxy can be looked at but not edited. The eye button is not in this list and keeps
    // working.
    for (QLineEdit* field : {address, username, password}) {
        field->setEnabled(!fixed);
    }
    // From here on submit and its helpers can reach the widgets. The pointers do not own them; the
    // form does.
    state->address = address;
    state->username = username;
    state->password = password;
    state->error = error;
    state->busy = busy;
    address->setFocus();
    return body;
}

} // namespace

Task<void> changeSocks5Proxy(UiInstance& instance)
{
    auto answer = co_await callCore(instance, [](auto& core) { return core.mainGetSocks(); });
    // A record that cannot be read opens the dialog with default values instead of blocking it.
    const ProxySettings stored = answer ? decodeProxySettings(*answer) : ProxySettings{};
    // Read before the dialog is shown and then passed in by value, so the fields and the buttons
    // agree about it.
    const bool fixed = isOptionFixed(instance, "proxy-url");
    FFI* root = globalFFI(instance);
    // Without a root there is no dialog manager to show anything in, so the request ends quietly.
    if (!root) {
        co_return;
    }
    (void)root->dialogManager().show<bool>([&instance, stored, fixed](DialogContext<bool>& context) -> QWidget* {
        // Made anew each time the builder runs, so two dialogs never share field pointers.
        auto state = std::make_shared<ProxyDialogState>();
        // The context arrives as a reference that may end with the builder, so the callbacks keep
        // copies of it and of the shared state.
        auto doSubmit = [&instance, state, context] {
            instance.spawn(submit(instance, state, context), "settings: proxy");
        };
        // Marked mutable because the captured copy of the context would otherwise be const inside
        // the lambda.
        auto cancel = [context]() mutable { context.close(false); };
        AlertDialogSpec spec;
        spec.title = dialogTitle(instance, "Socks5/Http(s) Proxy");
        // This call also fills the state, so it has to come before any submit can run.
        spec.content = content(instance, state, stored, fixed);
        spec.contentBoxConstraints.minWidth = kProxyDialogMinWidth;
        spec.actions.push_back(dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()));
        // Both ways to submit are left out together. Dropping only the button would leave onSubmit
        // able to store a fixed option.
        if (!fixed) {
            spec.actions.push_back(dialogButton(instance, "OK", doSubmit));
            spec.onSubmit = doSubmit;
        }
        spec.onCancel = cancel;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
