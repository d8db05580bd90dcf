/*
 * Runs the switches for two-factor authentication and the bot, and the PIN prompt. Each switch
 * first asks the core whether the feature is on: if so it clears the stored option and calls back,
 * otherwise it opens a set-up dialog. A set-up dialog starts a coroutine that sends the typed text
 * to the core, then either calls back and closes or shows the problem. Dialog and coroutine share
 * a small state object whose widget pointers are guarded, since the dialog can be gone by the time
 * the core answers. The PIN is compared here, without a core call.
 */
#include "security_dialogs.h"

#include "dialog_parts.h"
#include "qr_code.h"
#include "trusted_devices.h"

#include <busy_indicator.h>
#include <code_fields.h>
#include <custom_alert_dialog.h>
#include <ffi.h>
#include <password_widget.h>
#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <regex>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::settings_dialogs";
constexpr int kQrSize = 160;

// Null when there is no global FFI; the callers then open no dialog and do not run their callback.
OverlayDialogManager* globalManager(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    return root ? &root->dialogManager() : nullptr;
}

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// Logs a failed core call by its name only: its arguments may be secrets.
template <class R>
void logFailure(const R& result, const char* call)
{
    if (!result) {
        log::warn(kLogTarget, std::string(call) + " failed: " + result.error().message);
    }
}

// The set-up dialogs' column: the translated description, selectable at 12 px, 12 above the rest.
QVBoxLayout* describedColumn(UiInstance& instance, QWidget* content, const char* description)
{
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(selectableText(translated(instance, description), 12));
    column->addSpacing(12);
    return column;
}

// Shared by the dialog's handlers and the running check. The guarded pointers turn null when Qt
// deletes the widgets, so they need testing again after each wait.
struct TwoFactorState
{
    std::string link;
    std::string secret;
    QPointer<Dialog2FaField> field;
    QPointer<QPushButton> ok;
};

// Sends the typed code to the core. A refused code and a failed call both show the wrong-code
// message, but only the failed call is logged.
Task<void> verifyTwoFactor(UiInstance& instance, std::shared_ptr<TwoFactorState> state, DialogContext<bool> context,
                           std::function<void()> callback)
{
    if (!state->field) {
        co_return;
    }
    // Lives in the coroutine's frame, so the reference captured below stays valid across the wait.
    const std::string code = state->field->text().trimmed().toStdString();
    auto right = co_await callCore(instance, [&code](bridge::TarnwickImpl& core) { return core.mainVerify2Fa(code); });
    logFailure(right, "mainVerify2Fa");
    if (right && right.value()) {
        if (callback) {
            callback();
        }
        context.close(true);
    } else if (state->field) {
        // The field was tested before the wait, and is tested again because the user may have
        // cancelled meanwhile.
        state->field->setOwnerError(translated(instance, "wrong-2fa-code"));
    }
}

// Builds the set-up dialog: description, QR code, the secret as text, then the code field. The
// check can start from the OK button or from the field itself once the code is complete; both go
// through the same handler.
void showTwoFactorSetup(UiInstance& instance, OverlayDialogManager& manager, std::shared_ptr<TwoFactorState> state,
                        std::function<void()> callback)
{
    (void)manager.show<bool>([&instance, state, callback](DialogContext<bool>& context) -> QWidget* {
        // The context is captured by copy, because the handler outlives the builder call that
        // receives it by reference.
        auto verify = [&instance, state, context, callback] {
            instance.spawn(verifyTwoFactor(instance, state, context, callback), "two-factor: verify");
        };
        auto* content = new QWidget;
        QVBoxLayout* column = describedColumn(instance, content, "enable-2fa-desc");
        auto* qr = new QLabel;
        qr->setObjectName("twoFactorQr");
        qr->setFixedSize(kQrSize, kQrSize);
        qr->setPixmap(QPixmap::fromImage(qrCodeImage(state->link, kQrSize)));
        column->addWidget(qr, 0, Qt::AlignLeft);
        column->addSpacing(6);
        auto* secret = selectableText(QString::fromStdString(state->secret), 12);
        secret->setObjectName("twoFactorSecret");
        column->addWidget(secret);
        column->addSpacing(12);
        auto* field = new Dialog2FaField(instance, {translated(instance, "Verification code"), std::nullopt,
                                                    [state] {
                                                        // Any change clears the wrong-code message.
                                                        if (state->field) {
                                                            state->field->setOwnerError(std::nullopt);
                                                        }
                                                        // The field's handlers are made before the OK button
                                                        // exists, so they reach both widgets through the
                                                        // state and test them first.
                                                        if (state->ok && state->field) {
                                                            state->ok->setEnabled(state->field->isReady());
                                                        }
                                                    },
                                                    [state, verify] {
                                                        // OK is enabled before the automatic check, so after
                                                        // a failed call the user can send the same code
                                                        // again.
                                                        if (state->ok) {
                                                            state->ok->setEnabled(true);
                                                        }
                                                        verify();
                                                    }});
        state->field = field;
        column->addWidget(field);
        auto* ok = dialogButton(instance, "OK", verify);
        ok->setEnabled(false);
        state->ok = ok;
        // No submit handler is set on this frame, so Enter does not start a second check of a code
        // that has already been sent.
        AlertDialogSpec spec = cancelAndPrimary(instance, context, content, ok);
        spec.title = dialogTitle(instance, "enable-2fa-title");
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

// Shared by the bot dialog and its check. While the flag is set a further press of OK does
// nothing, so one token is checked at a time.
struct BotState
{
    QPointer<QLineEdit> token;
    QPointer<QLabel> error;
    QPointer<QStackedWidget> okOrBusy;
    bool verifying = false;
};

// An empty text hides the line. Showing or hiding it changes the content's layout, which lets the
// fitted dialog grow.
void showBotError(BotState& state, const QString& error)
{
    if (state.error) {
        state.error->setText(error);
        state.error->setVisible(!error.isEmpty());
    }
}

// Checks the token with the core while the busy indicator stands in for OK. An empty answer means
// accepted; other text is the reason for the refusal and brings OK back for another try.
Task<void> verifyBot(UiInstance& instance, std::shared_ptr<BotState> state, DialogContext<bool> context,
                     std::function<void()> callback)
{
    if (!state->token || state->verifying) {
        co_return;
    }
    const std::string token = state->token->text().trimmed().toStdString();
    // A token of spaces only is empty after trimming and never reaches the core.
    if (token.empty()) {
        co_return;
    }
    state->verifying = true;
    showBotError(*state, {});
    if (state->okOrBusy) {
        state->okOrBusy->setCurrentIndex(1);
    }
    auto answer =
        co_await callCore(instance, [&token](bridge::TarnwickImpl& core) { return core.mainVerifyBot(token); });
    // A failed call is treated like a refusal. Its message goes to the dialog and not to the log,
    // as it may repeat the token.
    const std::string problem = answer ? answer.value() : answer.error().message;
    if (problem.empty()) {
        if (callback) {
            callback();
        }
        context.close(true);
        // The flag stays set on success, so nothing can start another check while the dialog
        // closes.
        co_return;
    }
    state->verifying = false;
    showBotError(*state, translated(instance, problem));
    if (state->okOrBusy) {
        state->okOrBusy->setCurrentIndex(0);
    }
}

void showBotSetup(UiInstance& instance, OverlayDialogManager& manager, std::function<void()> callback)
{
    auto state = std::make_shared<BotState>();
    (void)manager.show<bool>([&instance, state, callback](DialogContext<bool>& context) -> QWidget* {
        auto* content = new QWidget;
        QVBoxLayout* column = describedColumn(instance, content, "enable-bot-desc");
        auto* token = new QLineEdit;
        token->setObjectName("botToken");
        token->setPlaceholderText(translated(instance, "Token"));
        state->token = token;
        column->addWidget(token);
        auto* error = new QLabel;
        error->setObjectName("botError");
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        error->setContentsMargins(0, 12, 0, 0);
        error->setStyleSheet("color: red;");
        error->setVisible(false);
        state->error = error;
        column->addWidget(error);

        // Page 0 is OK and page 1 the busy indicator; the check switches by these indexes, so the
        // order of the two additions matters.
        auto* okOrBusy = new QStackedWidget;
        okOrBusy->setObjectName("botOkOrBusy");
        okOrBusy->addWidget(dialogButton(instance, "OK", [&instance, state, context, callback] {
            instance.spawn(verifyBot(instance, state, context, callback), "bot: verify");
        }));
        okOrBusy->addWidget(new BusyIndicator(instance.scheduler()));
        // Keeps the stack from stretching beyond its size hint, as a button in the action row
        // would look.
        okOrBusy->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        state->okOrBusy = okOrBusy;

        AlertDialogSpec spec = cancelAndPrimary(instance, context, content, okOrBusy);
        spec.title = dialogTitle(instance, "Telegram bot");
        auto* dialog = new CustomAlertDialog(instance, std::move(spec));
        QPointer<QLineEdit> focus = token;
        // Focus is posted because the dialog is not on screen until this builder has returned it;
        // the guard covers a dialog closed before then.
        instance.scheduler().post([focus] {
            if (focus) {
                focus->setFocus(Qt::OtherFocusReason);
            }
        });
        return dialog;
    });
}

} // namespace

std::string twoFactorSecret(std::string_view link)
{
    static const std::regex kSecret("secret=([^&]+)");
    std::match_results<std::string_view::const_iterator> match;
    // The pattern needs at least one character after the equals sign, so "secret=&issuer=a" gives
    // an empty result. The match points into the caller's text, and the capture is copied out
    // before returning.
    return std::regex_search(link.begin(), link.end(), match, kSecret) ? match[1].str() : std::string();
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    const std::size_t n = std::max(a.size(), b.size());
    // Different lengths must count on their own: missing bytes are read as 0, so a text followed
    // by a zero byte would otherwise equal the shorter one.
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differences are gathered without leaving the loop early. For "4821" and "4822" the last
        // pair gives 0x31 ^ 0x32 = 3, so the result is false.
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

Task<void> change2fa(UiInstance& instance, std::function<void()> callback)
{
    auto on = callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainHasValid2FaSync(); });
    // A failed query counts as off and leads to the set-up dialog.
    if (on && on.value()) {
        // The option is cleared before the trusted devices, and the callback comes last so that it
        // sees both calls done. A failure is logged and the sequence goes on.
        logFailure(
            co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainSetOption("2fa", ""); }),
            "mainSetOption 2fa");
        logFailure(
            co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainClearTrustedDevices(); }),
            "mainClearTrustedDevices");
        if (callback) {
            callback();
        }
        co_return;
    }
    auto link = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGenerate2Fa(); });
    logFailure(link, "mainGenerate2Fa");
    // Looked up after the wait instead of being held across it.
    OverlayDialogManager* manager = globalManager(instance);
    if (!manager) {
        co_return;
    }
    auto state = std::make_shared<TwoFactorState>();
    state->link = link ? link.value() : std::string();
    state->secret = twoFactorSecret(state->link);
    showTwoFactorSetup(instance, *manager, state, std::move(callback));
}

Task<void> changeBot(UiInstance& instance, std::function<void()> callback)
{
    auto linked = callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainHasValidBotSync(); });
    if (linked && linked.value()) {
        logFailure(
            co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainSetOption("bot", ""); }),
            "mainSetOption bot");
        if (callback) {
            callback();
        }
        co_return;
    }
    if (OverlayDialogManager* manager = globalManager(instance)) {
        showBotSetup(instance, *manager, std::move(callback));
    }
}

// Compares the typed PIN on OK or Enter. A wrong one leaves the dialog open with an error under
// the field, and Cancel closes it without the callback.
void checkUnlockPinDialog(UiInstance& instance, std::string expectedPin, std::function<void()> callback)
{
    OverlayDialogManager* manager = globalManager(instance);
    if (!manager) {
        return;
    }
    (void)manager->show<bool>([&instance, expectedPin, callback](DialogContext<bool>& context) -> QWidget* {
        auto* pin = new PasswordWidget(instance, {.autoFocus = true, .hintText = QString(), .title = "PIN"});
        pin->setObjectName("unlockPin");
        pin->setContentsMargins(0, 0, 0, 12);
        QPointer<PasswordWidget> field = pin;
        auto submit = [&instance, field, expectedPin, callback, context]() mutable {
            if (!field) {
                return;
            }
            // The typed text is trimmed, so " 4821 " matches "4821"; the expected PIN is used as
            // given.
            if (constantTimeEquals(field->edit().text().trimmed().toStdString(), expectedPin)) {
                if (callback) {
                    callback();
                }
                context.close(true);
            } else {
                field->field().setErrorText(translated(instance, "Wrong PIN"));
            }
        };
        // The button and Enter get their own copies of the handler, which reach the same input
        // through the guarded pointer.
        AlertDialogSpec spec = cancelAndPrimary(instance, context, pin, dialogButton(instance, "OK", submit));
        spec.onSubmit = submit;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
