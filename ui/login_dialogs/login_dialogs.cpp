/*
 * Shows the dialogs a connecting session may need: waiting for approval, a password, an account
 * with or without the connection password, and a two-factor code. Each one clears the manager,
 * shows a box made by loginFrame and keeps its inputs in a shared state that the callbacks hold
 * too. Submitting sends the answer through the window-wide root, closes the box and shows "Logging
 * in..."; Cancel closes the box and the connection. The public tasks end once their dialog is up
 * and do not wait for the user.
 */
#include "login_dialogs.h"

#include "line_limited_label.h"

#include <code_fields.h>
#include <connection_seam.h>
#include <custom_alert_dialog.h>
#include <dialog_parts.h>
#include <dialog_text_field.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <password_widget.h>
#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::login_dialogs";
constexpr BoxConstraints kWaitingWidth{360, 400};
constexpr BoxConstraints kDialogWidth{500, 500};
constexpr int kGlyphSize = 20;
constexpr int kErrorPixelSize = 12;
constexpr int kTipMaxLines = 3;

QCheckBox* rememberBox(UiInstance& instance, bool checked, std::function<void(bool)> onToggled)
{
    auto* box = new QCheckBox(translatedText(instance, "Remember password"));
    box->setObjectName("rememberPassword");
    // Set before connecting, so the starting value does not come back through onToggled.
    box->setChecked(checked);
    QObject::connect(box, &QCheckBox::toggled, box, std::move(onToggled));
    return box;
}

// The answers go through the window-wide root with this session's id; start-up always made it.
FFI* answerRoot(UiInstance& instance, const bridge::SessionId& sessionId, const std::string& answer)
{
    // A null root goes back to the caller, which then skips the sending but still closes its
    // dialog and shows the waiting box. The log names the kind of answer, not its content.
    FFI* root = globalFFI(instance);
    if (!root) {
        log::error(kLogTarget, "No window-wide session root: the " + answer + " answer of " + sessionId.toString() +
                                   " is not sent");
    }
    return root;
}

// After an answer: the box that waits for the core's next event; its Cancel closes the tab.
void showLoggingIn(UiInstance& instance, const std::weak_ptr<bool>& managerAlive, OverlayDialogManager& manager)
{
    // The reference may belong to a manager that is gone by now; the token tells, so it is asked
    // before the first use.
    if (managerAlive.expired()) {
        return;
    }
    manager.showLoading("Logging in...", [&instance] { closeConnection(instance); });
}

// The core's remember flag; absent and failed both read false.
Task<bool> coreRemember(UiInstance& instance, bridge::SessionId sessionId)
{
    // sessionId is a by-value parameter kept in the coroutine frame, so the captured reference
    // stays valid across the wait.
    auto remember =
        co_await callCore(instance, [&sessionId](auto& core) { return core.sessionGetRemember(sessionId); });
    if (!remember) {
        log::warn(kLogTarget, "sessionGetRemember failed: " + remember.error().message);
        co_return false;
    }
    co_return remember.value().value_or(false);
}

// A failed call reads false, so enter2FaDialog then leaves out the trust box.
bool trustedDevicesEnabled(UiInstance& instance, const bridge::SessionId& sessionId)
{
    auto enabled =
        callCore(instance, [&sessionId](auto& core) { return core.sessionGetEnableTrustedDevices(sessionId); });
    if (!enabled) {
        log::warn(kLogTarget, "sessionGetEnableTrustedDevices failed: " + enabled.error().message);
        return false;
    }
    return enabled.value();
}

// A flat text button led by a glyph in the primary colour.
QPushButton* glyphTextButton(UiInstance& instance, char32_t glyph, const std::string& label,
                             std::function<void()> onPressed)
{
    const QColor colour = MyTheme::current(instance).scheme.primary;
    auto* button = new QPushButton(translatedText(instance, label));
    // Named by the untranslated label, so a lookup such as "textButton:Connect with a password"
    // works in every language.
    button->setObjectName(QString::fromStdString("textButton:" + label));
    button->setProperty("buttonKind", "text");
    button->setCursor(Qt::PointingHandCursor);
    if (auto font = IconGlyph::font(kGlyphSize)) {
        QPixmap pixmap(kGlyphSize, kGlyphSize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setFont(*font);
        painter.setPen(colour);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, IconGlyph::text(glyph));
        painter.end();
        button->setIcon(QIcon(pixmap));
        button->setIconSize(pixmap.size());
    }
    QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] { onPressed(); });
    return button;
}

// The frame of each login dialog: the title, the content, Cancel (also Escape) and, when given,
// the primary button, whose action Enter takes.
QWidget* loginFrame(UiInstance& instance, const std::string& title, QWidget* content, BoxConstraints width,
                    std::function<void()> cancel, QPushButton* primary = nullptr, std::function<void()> submit = {},
                    DialogButtonOptions cancelStyle = DialogButtonOptions::outline())
{
    AlertDialogSpec spec;
    spec.title = dialogTitle(instance, title);
    spec.content = content;
    spec.contentBoxConstraints = width;
    fitDialogToContent(instance, content);
    // cancel is still needed below, so it is passed here without a move; only onCancel, set last,
    // takes it over.
    spec.actions = {dialogButton(instance, "Cancel", cancel, std::move(cancelStyle))};
    // Calls in this file that give no primary button give no submit either, so onSubmit then stays
    // empty.
    if (primary) {
        spec.actions.push_back(primary);
    }
    spec.onSubmit = std::move(submit);
    spec.onCancel = std::move(cancel);
    return new CustomAlertDialog(instance, std::move(spec));
}

// Shared by the dialog's builder, its callbacks and applyCoreRemember, so the choices survive a
// rebuild that makes new widgets. The widget pointers turn null when their widgets are deleted.
struct WaitState
{
    bool passwordShown = false;
    bool remember = false;
    std::optional<QString> error;
    QPointer<PasswordWidget> field;
    QPointer<QCheckBox> rememberBox;
};

// Remember takes the core's flag once it arrives, unless the dialog has closed by then.
Task<void> applyCoreRemember(UiInstance& instance, bridge::SessionId sessionId, std::shared_ptr<WaitState> state,
                             DialogFuture<bool> dialog)
{
    const bool remember = co_await coreRemember(instance, sessionId);
    if (dialog.done()) {
        co_return;
    }
    // Stored even when no box exists yet: a field opened later builds its box from this value.
    state->remember = remember;
    if (state->rememberBox) {
        state->rememberBox->setChecked(remember);
    }
}

// Two arguments give three forms: without passwordAllowed only the tip and the progress bar; with
// it, a button that opens the password field; with an error as well, the field open at once. The
// result of show is not awaited here but handed to applyCoreRemember, which uses it to see whether
// the dialog has closed.
Task<void> _waitOrPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager,
                                 bool passwordAllowed = true, std::optional<std::string> error = std::nullopt)
{
    UiInstance& instance = dialogManager.instance();
    auto state = std::make_shared<WaitState>();
    state->passwordShown = error.has_value();
    if (error) {
        state->error = QString::fromStdString(*error);
    }
    // Closes what is still up, such as the "Logging in..." box of an earlier answer, before the
    // new dialog is shown.
    dialogManager.dismissAll();
    // Taken while the manager is alive; the raw pointer below owns nothing, and showLoggingIn asks
    // this token before calling through it.
    const std::weak_ptr<bool> alive = dialogManager.lifetime();
    OverlayDialogManager* manager = &dialogManager;

    // The builder can run again after this task has ended, so it captures copies and the shared
    // state; only the instance is held by reference and must outlive the dialog.
    auto dialog = dialogManager.show<bool>(
        [&instance, sessionId, passwordAllowed, state, alive, manager](DialogContext<bool>& context) -> QWidget* {
            auto cancel = [&instance, context]() mutable {
                context.close();
                closeConnection(instance);
            };
            auto connect = [&instance, sessionId, state, alive, manager, context]() mutable {
                // The ends are trimmed, so a password of spaces alone counts as empty, and the
                // dialog then stays open with nothing sent.
                const std::string password = state->field ? state->field->edit().text().trimmed().toStdString() : "";
                if (password.empty()) {
                    return;
                }
                if (FFI* root = answerRoot(instance, sessionId, "login")) {
                    // The first two arguments carry the user name and its password in
                    // _connectDialog; no account is asked for here, so they are empty.
                    root->login("", "", sessionId, password, state->remember);
                }
                context.close();
                showLoggingIn(instance, alive, *manager);
            };

            QVBoxLayout* layout = nullptr;
            QWidget* content = column(layout);
            auto* tip = new QLabel(translatedText(instance, "varno-wait-approval-tip"));
            tip->setObjectName("waitApprovalTip");
            tip->setTextFormat(Qt::PlainText);
            tip->setWordWrap(true);
            layout->addWidget(tip);
            layout->addSpacing(16);
            layout->addWidget(linearProgress(true));
            layout->addSpacing(16);
            if (passwordAllowed && state->passwordShown) {
                PasswordWidget::Settings settings;
                settings.autoFocus = true;
                settings.errorText = state->error;
                state->field = new PasswordWidget(instance, std::move(settings));
                state->field->setObjectName("connectionPassword");
                layout->addWidget(state->field);
                // Starts from the state and writes back to it, so a choice made earlier is kept
                // through a rebuild and connect reads the latest one.
                state->rememberBox = rememberBox(instance, state->remember, [state](bool on) { state->remember = on; });
                layout->addWidget(state->rememberBox);
            } else if (passwordAllowed) {
                layout->addWidget(glyphTextButton(instance, icons::kKey, "Connect with a password",
                                                  [state, context]() mutable {
                                                      // The flag is set first, since the rebuild reads it
                                                      // to choose between the button and the field.
                                                      state->passwordShown = true;
                                                      context.rebuild();
                                                  }),
                                  0, Qt::AlignLeft);
            }

            if (passwordAllowed && state->passwordShown) {
                return loginFrame(instance, "Waiting for approval", content, kWaitingWidth, cancel,
                                  dialogButton(instance, "Connect", connect), connect);
            }
            return loginFrame(instance, "Waiting for approval", content, kWaitingWidth, cancel);
        });
    // Runs as its own task, so the dialog is already up while the core's answer is on its way.
    instance.spawn(applyCoreRemember(instance, sessionId, state, std::move(dialog)), "login dialog: remember");
    // With no co_await in the body, this is what makes the function a coroutine.
    co_return;
}

} // namespace

Task<void> waitForApprovalDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager)
{
    co_await _waitOrPasswordDialog(sessionId, dialogManager, false);
}

// The defaults allow a password and give no error, so the field starts hidden behind its button.
Task<void> enterPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager)
{
    co_await _waitOrPasswordDialog(sessionId, dialogManager);
}

Task<void> wrongPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager)
{
    // Its presence alone opens the field at once; the translated text is only what the field
    // shows.
    std::optional<std::string> error = translate(dialogManager.instance(), "Wrong Password");
    co_await _waitOrPasswordDialog(sessionId, dialogManager, true, std::move(error));
}

namespace {

// Holds the fields for submit to read. password stays null in the dialog without a connection
// password, and trimmedText then gives an empty text.
struct AccountState
{
    bool remember = false;
    QPointer<DialogTextField> username;
    QPointer<QLabel> error;
    QPointer<PasswordWidget> osPassword;
    QPointer<PasswordWidget> password;
};

// An empty error also hides the label, so it takes no room until there is something to say.
void setAccountError(AccountState& state, const QString& error)
{
    if (state.error) {
        state.error->setText(error);
        state.error->setVisible(!error.isEmpty());
    }
}

QString trimmedText(const QPointer<PasswordWidget>& field)
{
    return field ? field->edit().text().trimmed() : QString();
}

Task<void> _connectDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager, bool withConnectionPassword)
{
    UiInstance& instance = dialogManager.instance();
    // The token is taken before the wait below, as the manager may be destroyed while the core
    // answers; if so, the task ends without touching it.
    const std::weak_ptr<bool> alive = dialogManager.lifetime();
    auto state = std::make_shared<AccountState>();
    // Fetched before the dialog is built, so the box has its value from the start, unlike in
    // _waitOrPasswordDialog, where it arrives later.
    if (withConnectionPassword) {
        state->remember = co_await coreRemember(instance, sessionId);
        if (alive.expired()) {
            co_return;
        }
    }
    // Done after the wait, so an earlier dialog stays up until this one can replace it.
    dialogManager.dismissAll();
    OverlayDialogManager* manager = &dialogManager;

    (void)dialogManager.show<bool>([&instance, sessionId, withConnectionPassword, state, alive,
                                    manager](DialogContext<bool>& context) -> QWidget* {
        auto cancel = [&instance, context]() mutable {
            context.close();
            closeConnection(instance);
        };
        auto submit = [&instance, sessionId, withConnectionPassword, state, alive, manager, context]() mutable {
            // The user name is checked first and reports its error in the dialog; an empty
            // connection password only keeps the dialog open. The OS password is not checked and
            // may be sent empty.
            const QString username = state->username ? state->username->edit().text().trimmed() : QString();
            if (username.isEmpty()) {
                setAccountError(*state, translatedText(instance, "Empty Username"));
                return;
            }
            const std::string password = trimmedText(state->password).toStdString();
            if (withConnectionPassword && password.empty()) {
                return;
            }
            if (FFI* root = answerRoot(instance, sessionId, "login")) {
                root->login(username.toStdString(), trimmedText(state->osPassword).toStdString(), sessionId, password,
                            state->remember);
            }
            context.close();
            showLoggingIn(instance, alive, *manager);
        };

        const QColor errorColour = MyTheme::current(instance).scheme.error;
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        auto* tip = new LineLimitedLabel(translatedText(instance, "terminal-admin-login-tip"), kTipMaxLines);
        tip->setObjectName("adminLoginTip");
        layout->addWidget(tip);
        layout->addSpacing(8);

        DialogTextField::Settings name;
        name.title = translatedText(instance, "Username");
        name.prefixIcon =
            IconGlyph::label(icons::kPerson, kGlyphSize, MyTheme::current(instance).scheme.onSurfaceVariant);
        state->username = new DialogTextField(std::move(name));
        state->username->setObjectName("osUsername");
        // Typing after an "Empty Username" error removes it. The error label is made further down,
        // so the handler looks it up in the state on each change instead of capturing it.
        QObject::connect(&state->username->edit(), &QLineEdit::textChanged, state->username, [state] {
            if (state->error && !state->error->text().isEmpty()) {
                setAccountError(*state, QString());
            }
        });
        layout->addWidget(state->username);

        state->error = selectableText(QString(), kErrorPixelSize);
        state->error->setObjectName("accountError");
        state->error->setAlignment(Qt::AlignLeft);
        state->error->setStyleSheet("color: " + errorColour.name(QColor::HexArgb) + ";");
        state->error->hide();
        layout->addWidget(state->error);

        state->osPassword = new PasswordWidget(instance, {});
        state->osPassword->setObjectName("osPassword");
        layout->addWidget(state->osPassword);

        if (withConnectionPassword) {
            layout->addSpacing(12);
            auto* verify = new QLabel(translatedText(instance, "verify_tarnwick_password_tip"));
            verify->setObjectName("verifyPasswordTip");
            verify->setTextFormat(Qt::PlainText);
            verify->setWordWrap(true);
            layout->addWidget(verify);
            state->password = new PasswordWidget(instance, {});
            state->password->setObjectName("connectionPassword");
            layout->addWidget(state->password);
            layout->addWidget(rememberBox(instance, state->remember, [state](bool on) { state->remember = on; }));
        }

        return loginFrame(instance, "Password Required", content, kDialogWidth, cancel,
                          dialogButton(instance, "OK", submit), submit);
    });
}

} // namespace

// With no field for the connection password and no remember box, login is sent with an empty
// password and remember false.
Task<void> enterUserLoginDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager)
{
    co_await _connectDialog(sessionId, dialogManager, false);
}

Task<void> enterUserLoginAndPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager)
{
    co_await _connectDialog(sessionId, dialogManager, true);
}

namespace {

struct TwoFactorState
{
    bool ready = false;
    bool trustThisDevice = false;
    QPointer<Dialog2FaField> field;
    QPointer<QPushButton> ok;
};

} // namespace

Task<void> enter2FaDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager)
{
    UiInstance& instance = dialogManager.instance();
    auto state = std::make_shared<TwoFactorState>();
    dialogManager.dismissAll();
    const std::weak_ptr<bool> alive = dialogManager.lifetime();
    OverlayDialogManager* manager = &dialogManager;
    // Asked once before the dialog is shown, so the builder works with a fixed answer.
    const bool offerTrust = trustedDevicesEnabled(instance, sessionId);

    (void)dialogManager.show<bool>([&instance, sessionId, offerTrust, state, alive,
                                    manager](DialogContext<bool>& context) -> QWidget* {
        auto cancel = [&instance, context]() mutable {
            context.close();
            closeConnection(instance);
        };
        // Enter as well as OK: an incomplete code would only be a failed attempt at the peer.
        auto submit = [&instance, sessionId, state, alive, manager, context]() mutable {
            if (!state->ready || !state->field) {
                return;
            }
            if (FFI* root = answerRoot(instance, sessionId, "two-factor")) {
                root->send2FA(sessionId, state->field->text().trimmed().toStdString(), state->trustThisDevice);
            }
            context.close();
            showLoggingIn(instance, alive, *manager);
        };
        // Keeps the state and the OK button in step with the field. Both pointers can still be
        // null while the dialog is built, as the field is stored after its constructor returns and
        // the button is made last.
        auto readiness = [state] {
            state->ready = state->field && state->field->isReady();
            if (state->ok) {
                state->ok->setEnabled(state->ready);
            }
        };

        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        state->field = new Dialog2FaField(
            instance, {translatedText(instance, "Verification code"), std::nullopt, readiness, readiness});
        state->field->setObjectName("twoFactorCode");
        layout->addWidget(state->field);
        if (offerTrust) {
            auto* trust = new QCheckBox(translatedText(instance, "Trust this device"));
            trust->setObjectName("trustThisDevice");
            trust->setChecked(state->trustThisDevice);
            QObject::connect(trust, &QCheckBox::toggled, trust, [state](bool on) { state->trustThisDevice = on; });
            layout->addWidget(trust);
        }

        DialogButtonOptions cancelStyle = DialogButtonOptions::outline();
        cancelStyle.buttonStyle.foreground = MyTheme::current(instance).scheme.onSurface;
        state->ok = dialogButton(instance, "OK", submit);
        // Disabled at first, as ready starts false; readiness enables it once the field reports
        // that it is ready.
        state->ok->setEnabled(state->ready);

        return loginFrame(instance, "enter-2fa-title", content, kDialogWidth, cancel, state->ok, submit, cancelStyle);
    });
    co_return;
}

} // namespace ui
