/*
 * Shows the dialogs a session offers for restarting the remote device, image quality, the system
 * password, trackpad speed, switching sides, the note and closing. Most follow one path: read the
 * stored values from the core, show a builder through the dialog manager, and let the buttons
 * spawn tasks that write back. A builder can run again, so what must survive a rebuild sits in
 * shared state outside the widgets. Failed reads fall back to defaults and the dialog still opens.
 * Coroutines that read first return once their dialog is up, except the password one, which waits
 * until it closes.
 */
#include "session_action_dialogs.h"

#include "note_and_elevation.h"

#include <connection_seam.h>
#include <custom_alert_dialog.h>
#include <dialog_parts.h>
#include <end_of_connection_note.h>
#include <ffi.h>
#include <fire_core.h>
#include <msg_box.h>
#include <password_widget.h>
#include <platform_ffi.h>
#include <session_shell.h>
#include <setting_widgets.h>
#include <shared_states.h>
#include <simple_wrapper.h>
#include <toasts.h>
#include <trackpad_speed_widget.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

constexpr const char* kLogTarget = "session_dialogs";
// Both glyphs lie in Unicode's private use area, so what they draw depends on the font.
constexpr char32_t kRestartGlyph = 0xF083;
constexpr char32_t kPasswordGlyph = 0xF042;
constexpr QRgb kPasswordGlyphColour = 0xFF2F628C;
constexpr int kContentMaxWidth = 500;
constexpr int kNoteWidth = 250;
constexpr int kNoteHeight = 120;
constexpr int kDefaultTrackpadSpeed = 100;

// "Cancel" (outlined, also Escape) and "OK" (filled, also Enter), each closing the dialog.
AlertDialogSpec cancelOk(UiInstance& instance, QWidget* title, QWidget* content, std::function<void()> cancel,
                         std::function<void()> ok)
{
    AlertDialogSpec spec;
    spec.title = title;
    spec.content = content;
    spec.contentBoxConstraints = BoxConstraints::upTo(kContentMaxWidth);
    // The buttons take copies first; onSubmit and onCancel then take the originals by move. This
    // order must stay, or the buttons could get emptied functions.
    spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                    dialogButton(instance, "OK", ok)};
    spec.onSubmit = std::move(ok);
    spec.onCancel = std::move(cancel);
    return spec;
}

// Holds the follow-up of the restart dialog, so its buttons only have to close with an answer.
Task<void> restartWhenConfirmed(UiInstance& instance, DialogFuture<bool> dialog, bridge::SessionId sessionId)
{
    auto outcome = co_await dialog;
    // Only an explicit true restarts. A failed outcome, a close without a value, as Cancel does,
    // and false all end here.
    if (outcome && outcome.value().value_or(false)) {
        instance.spawn(fireCore(instance, "sessionRestartRemoteDevice",
                                [sessionId](auto& core) { return core.sessionRestartRemoteDevice(sessionId); }),
                       "restart remote device");
    }
}

// The session option's text; missing and failed both read none.
Task<std::optional<std::string>> sessionOption(UiInstance& instance, bridge::SessionId sessionId, std::string key)
{
    auto answer = co_await callCore(instance, [&](auto& core) { return core.sessionGetOption(sessionId, key); });
    if (!answer) {
        log::warn(kLogTarget, "sessionGetOption " + key + " failed: " + answer.error().message);
        co_return std::nullopt;
    }
    // Empty text is returned as it is, apart from none; the auto-login option depends on that
    // difference.
    co_return answer.value();
}

// Shared by the dialog and the tasks it spawns. quality and fps stay at the values the dialog
// opened with; a changed value travels as an argument, and the two flags record what has been
// handed on for sending.
struct QualityState
{
    double quality = CustomImageQualityWidget::kDefaultQuality;
    double fps = CustomImageQualityWidget::kDefaultFps;
    bool showFps = true;
    bool qualitySent = false;
    bool fpsSent = false;
};

std::string numberText(std::optional<double> value)
{
    return value ? std::to_string(std::int64_t(*value)) : "null";
}

// The fraction is dropped.
Task<void> sendWhole(UiInstance& instance, bridge::SessionId sessionId, bool fps, double value)
{
    const auto whole = std::int32_t(value);
    if (fps) {
        co_await fireCore(instance, "sessionSetCustomFps",
                          [&](auto& core) { return core.sessionSetCustomFps(sessionId, whole); });
    } else {
        co_await fireCore(instance, "sessionSetCustomImageQuality",
                          [&](auto& core) { return core.sessionSetCustomImageQuality(sessionId, whole); });
    }
}

// One routine for both change handlers and "Close": what is given goes first, then what was
// never sent, each awaited in turn.
Task<void> setCustomValues(UiInstance& instance, bridge::SessionId sessionId, std::shared_ptr<QualityState> state,
                           std::optional<double> quality, std::optional<double> fps)
{
    log::debug(kLogTarget, "setCustomValues quality:" + numberText(quality) + ", fps:" + numberText(fps));
    if (quality) {
        // The flag is set before the wait, not after it: Close can start a second run meanwhile,
        // which would otherwise send the opening value over the chosen one.
        state->qualitySent = true;
        co_await sendWhole(instance, sessionId, false, *quality);
    }
    if (fps) {
        state->fpsSent = true;
        co_await sendWhole(instance, sessionId, true, *fps);
    }
    // If the first change is fps 30, the opening quality follows it in the same run; later changes
    // send only what they carry. Close passes neither and so sends whatever is still unsent.
    if (!state->qualitySent) {
        state->qualitySent = true;
        co_await sendWhole(instance, sessionId, false, state->quality);
    }
    // A peer that was not offered the fps control gets no opening fps from here.
    if (state->showFps && !state->fpsSent) {
        state->fpsSent = true;
        co_await sendWhole(instance, sessionId, true, state->fps);
    }
}

// Outlives rebuilds. text is what the field shows, even if invalid; start is the speed first read,
// used to tell whether there is anything to save; saving locks the dialog while a write is under
// way.
struct TrackpadState
{
    int start = kDefaultTrackpadSpeed;
    QString text;
    bool saving = false;
    std::shared_ptr<SimpleWrapper<int>> value;
};

void redToast(UiInstance& instance, const std::string& text)
{
    showToast(instance, text, kToastAlignment, QColor(Qt::red));
}

Task<void> saveTrackpadSpeed(std::weak_ptr<FFI> weak, bridge::SessionId sessionId, std::shared_ptr<TrackpadState> state,
                             int speed, DialogContext<bool> context)
{
    // The strong reference keeps the session object alive across both waits; if it has already
    // gone there is nothing to update.
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    UiInstance& instance = root->instance;
    // An unchanged speed skips the write and the input model and just closes the dialog.
    if (speed != state->start) {
        auto saved =
            co_await callCore(instance, [&](auto& core) { return core.sessionSetTrackpadSpeed(sessionId, speed); });
        if (!saved) {
            log::debug(kLogTarget, "Failed to save trackpad speed: " + saved.error().message);
            redToast(instance, translate(instance, "Failed"));
            // Without this the buttons would stay without handlers after a failed write; the
            // rebuild gives them back and keeps the typed text.
            state->saving = false;
            context.rebuild();
            co_return;
        }
        co_await root->inputModel.updateTrackpadSpeed();
    }
    context.close(true);
}

Task<void> sendUnsentThenDismiss(UiInstance& instance, bridge::SessionId sessionId, std::shared_ptr<QualityState> state,
                                 OverlayDialogManager* manager, std::weak_ptr<bool> managerAlive)
{
    // Passing no values makes setCustomValues send only what is still unsent. Dismissal waits for
    // it, and the manager may be gone by then.
    co_await setCustomValues(instance, sessionId, state, std::nullopt, std::nullopt);
    if (!managerAlive.expired()) {
        manager->dismissAll();
    }
}

// The dialog stays while the core switches; closing the peer's tab removes it with the tab.
Task<void> switchSides(UiInstance& instance, bridge::SessionId sessionId, std::string id, DialogContext<bool> context)
{
    co_await fireCore(instance, "sessionSwitchSides",
                      [&sessionId](auto& core) { return core.sessionSwitchSides(sessionId); });
    if (auto& close = sessionShell(instance).closeConnection) {
        co_await close(id);
    }
    context.close(true);
}

} // namespace

// Returns as soon as the dialog is up; the restart waits in restartWhenConfirmed, which gets the
// dialog's future and a copy of the session id.
void showRestartRemoteDevice(const PeerInfo& pi, const std::string& id, const bridge::SessionId& sessionId,
                             OverlayDialogManager& dialogManager)
{
    UiInstance& instance = dialogManager.instance();
    // User admin on host desk with id 987654321 gives a second line of admin@desk(987654321) ?.
    const QString content = translatedText(instance, "Are you sure you want to restart") + " \n" +
                            QString::fromStdString(pi.username + "@" + pi.hostname + "(" + id + ") ?");
    auto dialog = dialogManager.show<bool>([&instance, content](DialogContext<bool>& context) -> QWidget* {
        auto cancel = [context]() mutable { context.close(); };
        auto ok = [context]() mutable { context.close(true); };
        auto* text = selectableText(content, 14);
        text->setObjectName("restartContent");
        auto* title =
            glyphTitle(instance, kRestartGlyph, MyTheme::current(instance).scheme.error, "Restart remote device");
        return new CustomAlertDialog(instance, cancelOk(instance, title, text, cancel, ok));
    });
    instance.spawn(restartWhenConfirmed(instance, dialog, sessionId), "restart remote device");
}

// Decides what the peer may be offered, reads the current values, then shows controls whose
// changes are sent while the dialog is open. A null ffi shows nothing.
Task<void> customImageQualityDialog(bridge::SessionId sessionId, std::string id, std::shared_ptr<FFI> ffi)
{
    if (!ffi) {
        co_return;
    }
    UiInstance& instance = ffi->instance;
    const std::weak_ptr<FFI> weak = ffi;
    const auto connection = ConnectionTypeState::find(instance.registry(), id);
    // Empty text in direct is what counts as a direct connection; a peer with no recorded state
    // counts as not direct.
    const bool direct = connection && connection->direct.get().empty();
    auto publicServer = co_await callCore(instance, [](auto& core) { return core.mainIsUsingPublicServer(); });
    // A failed call reads as no public server, which leaves the limits below off.
    const bool onPublicServer = publicServer && publicServer.value();
    const std::string version = ffi->ffiModel.pi().version;
    const bool relayedOnPublic = onPublicServer && !direct;
    auto state = std::make_shared<QualityState>();
    // Peer 1.2.0 gets the fps control, 1.2.1 still has the normal quality range, and 1.2.2 gets
    // the showMoreQuality range as well. A connection on the public server that is not direct gets
    // neither, whatever the version.
    state->showFps = !relayedOnPublic && versionCmp(instance, version, "1.2.0") >= 0;
    const bool showMoreQuality = !relayedOnPublic && versionCmp(instance, version, "1.2.2") >= 0;

    auto qualities =
        co_await callCore(instance, [&](auto& core) { return core.sessionGetCustomImageQuality(sessionId); });
    // Three ways to have nothing: a failed call, no value, or an empty list. Only the first
    // element is used.
    if (qualities && qualities.value() && qualities.value()->size() != 0) {
        state->quality = (*qualities.value())[0];
    }
    const double maxQuality =
        showMoreQuality ? CustomImageQualityWidget::kMaxMoreQuality : CustomImageQualityWidget::kMaxQuality;
    // Out of range goes to the default and not to the nearest limit, so a quality accepted under
    // one maximum can reset under a smaller one.
    if (state->quality < CustomImageQualityWidget::kMinQuality || state->quality > maxQuality) {
        state->quality = CustomImageQualityWidget::kDefaultQuality;
    }
    const auto fpsText = co_await sessionOption(instance, sessionId, "custom-fps");
    bool readable = false;
    const double fps = fpsText ? QString::fromStdString(*fpsText).toDouble(&readable) : 0;
    // Text that is no number, an infinity or a value outside the limits leaves the default fps in
    // place.
    if (readable && std::isfinite(fps) && fps >= CustomImageQualityWidget::kMinFps &&
        fps <= CustomImageQualityWidget::kMaxFps) {
        state->fps = fps;
    }
    if (weak.expired()) {
        co_return;
    }
    OverlayDialogManager& manager = ffi->dialogManager();
    OverlayDialogManager* managerPtr = &manager;
    auto send = [&instance, sessionId, state](std::optional<double> quality, std::optional<double> fps) {
        instance.spawn(setCustomValues(instance, sessionId, state, quality, fps), "custom image quality");
    };
    manager.show<bool>(
        [&instance, sessionId, state, showMoreQuality, send, managerPtr](DialogContext<bool>& context) -> QWidget* {
            CustomImageQualityWidget::Options options;
            options.initQuality = state->quality;
            options.initFps = state->fps;
            options.showFps = state->showFps;
            options.showMoreQuality = showMoreQuality;
            options.setQuality = [send](double value) { send(value, std::nullopt); };
            options.setFps = [send](double value) { send(std::nullopt, value); };
            AlertDialogSpec spec;
            spec.title = dialogTitle(instance, "Custom Image Quality");
            spec.content = customImageQualityWidget(instance, std::move(options));
            spec.content->setObjectName("customImageQuality");
            spec.contentBoxConstraints = BoxConstraints::upTo(kContentMaxWidth);
            // Close sends the unsent values first. onCancel below merely closes, so leaving that
            // way sends nothing more.
            spec.actions = {dialogButton(instance, "Close", [&instance, sessionId, state, managerPtr] {
                instance.spawn(sendUnsentThenDismiss(instance, sessionId, state, managerPtr, managerPtr->lifetime()),
                               "custom image quality close");
            })};
            spec.onCancel = [context]() mutable { context.close(); };
            return new CustomAlertDialog(instance, std::move(spec));
        });
}

// Completes when the dialog has closed, not when it is shown. callback, if given, runs after
// either button, behind the close.
Task<void> showSetOSPassword(bridge::SessionId sessionId, bool login, OverlayDialogManager& dialogManager,
                             std::optional<std::string> osPassword, std::function<void()> callback)
{
    UiInstance& instance = dialogManager.instance();
    const std::weak_ptr<bool> alive = dialogManager.lifetime();
    OverlayDialogManager* manager = &dialogManager;
    std::string initial;
    // A given password wins even when empty; only a missing one is read from the session.
    if (osPassword) {
        initial = *osPassword;
    } else {
        initial = (co_await sessionOption(instance, sessionId, "os-password")).value_or("");
    }
    const auto autoLoginOption = co_await sessionOption(instance, sessionId, "auto-login");
    if (alive.expired()) {
        co_return;
    }
    // None gives on, "Y" gives on, and only stored empty text gives off, which is what OK writes
    // for an unticked box.
    auto autoLogin = std::make_shared<bool>(!(autoLoginOption && autoLoginOption->empty()));
    const QString initialText = QString::fromStdString(initial);
    auto dialog = manager->show<bool>([&instance, sessionId, login, autoLogin, initialText,
                                       callback](DialogContext<bool>& context) -> QWidget* {
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        PasswordWidget::Settings settings;
        settings.autoFocus = true;
        auto* password = new PasswordWidget(instance, settings);
        password->setObjectName("osPassword");
        password->edit().setText(initialText);
        layout->addWidget(password);
        auto* box = new QCheckBox(translatedText(instance, "Auto Login"));
        box->setObjectName("autoLogin");
        box->setChecked(*autoLogin);
        QObject::connect(box, &QCheckBox::toggled, box, [autoLogin](bool on) { *autoLogin = on; });
        layout->addWidget(box);
        // If the widget is destroyed before OK runs, the guarded pointer reads null and the text
        // counts as empty.
        const QPointer<PasswordWidget> field = password;
        auto cancel = [context, callback]() mutable {
            context.close();
            if (callback) {
                callback();
            }
        };
        auto ok = [&instance, sessionId, login, autoLogin, field, context, callback]() mutable {
            // Spaces at both ends are dropped before storing and typing: " pw " becomes "pw".
            const std::string text = field ? field->edit().text().trimmed().toStdString() : std::string();
            const std::string autoLoginValue = *autoLogin ? "Y" : "";
            // Both options are written on every OK, so an empty field stores an empty password.
            instance.spawn(fireCore(instance, "sessionPeerOption os-password",
                                    [sessionId, text](auto& core) {
                                        return core.sessionPeerOption(sessionId, "os-password", text);
                                    }),
                           "os password");
            instance.spawn(fireCore(instance, "sessionPeerOption auto-login",
                                    [sessionId, autoLoginValue](auto& core) {
                                        return core.sessionPeerOption(sessionId, "auto-login", autoLoginValue);
                                    }),
                           "auto login");
            // Typing needs both a password and login; otherwise OK only stores.
            if (!text.empty() && login) {
                instance.spawn(
                    fireCore(instance, "sessionInputOsPassword",
                             [sessionId, text](auto& core) { return core.sessionInputOsPassword(sessionId, text); }),
                    "type os password");
            }
            context.close(true);
            if (callback) {
                callback();
            }
        };
        auto* title = glyphTitle(instance, kPasswordGlyph, QColor::fromRgba(kPasswordGlyphColour), "OS Password");
        return new CustomAlertDialog(instance, cancelOk(instance, title, content, cancel, ok));
    });
    (void)co_await dialog;
}

Task<void> trackpadSpeedDialog(bridge::SessionId sessionId, std::shared_ptr<FFI> ffi)
{
    if (!ffi) {
        co_return;
    }
    UiInstance& instance = ffi->instance;
    const std::weak_ptr<FFI> weak = ffi;
    auto state = std::make_shared<TrackpadState>();
    auto current = co_await callCore(instance, [&](auto& core) { return core.sessionGetTrackpadSpeed(sessionId); });
    // A failed call or a missing value leaves start at 100.
    if (current && current.value()) {
        state->start = *current.value();
    }
    if (weak.expired()) {
        co_return;
    }
    state->text = QString::number(state->start);
    state->value = std::make_shared<SimpleWrapper<int>>(state->start);
    ffi->dialogManager().show<bool>([&instance, weak, sessionId, state](DialogContext<bool>& context) -> QWidget* {
        // One path for both ways to confirm: the field hands over its text, while the OK button
        // passes none and uses the text kept by onChanged.
        auto submit = [&instance, weak, sessionId, state, context](std::optional<QString> given) mutable {
            // A second Enter during a write must not start another.
            if (state->saving) {
                return;
            }
            if (given) {
                state->text = *given;
            }
            bool whole = false;
            // toInt rejects empty text, 12.5 and numbers too large for an int, so whole is false
            // and the toast shows while the dialog stays open.
            const int speed = state->text.toInt(&whole);
            if (!whole || speed < TrackpadSpeedWidget::kMinSpeed || speed > TrackpadSpeedWidget::kMaxSpeed) {
                redToast(instance, translate(instance, "Invalid format") + ": " +
                                       std::to_string(TrackpadSpeedWidget::kMinSpeed) + "-" +
                                       std::to_string(TrackpadSpeedWidget::kMaxSpeed));
                return;
            }
            // Set before the rebuild, since the builder reads it to decide whether the buttons get
            // handlers.
            state->saving = true;
            context.rebuild();
            instance.spawn(saveTrackpadSpeed(weak, sessionId, state, speed, context), "save trackpad speed");
        };
        TrackpadSpeedWidget::Options options;
        options.onChanged = [state](const QString& text) { state->text = text; };
        options.onSubmitted = [submit](const QString& text) mutable { submit(text); };
        auto* control = new TrackpadSpeedWidget(instance, state->value, std::move(options));
        control->setObjectName("trackpadSpeed");
        // A rebuild shows the text as it was typed, not the holder's last valid value.
        control->field()->setText(state->text);
        auto cancel = [context, state]() mutable {
            // saveTrackpadSpeed still holds this dialog's context to close or rebuild it, so
            // leaving is refused until the write ends.
            if (!state->saving) {
                context.close();
            }
        };
        AlertDialogSpec spec;
        spec.title = dialogTitle(instance, "Trackpad speed");
        spec.content = control;
        spec.contentBoxConstraints = BoxConstraints::upTo(kContentMaxWidth);
        // These stay empty during a write, so the buttons have nothing to call.
        std::function<void()> cancelPress;
        std::function<void()> okPress;
        if (!state->saving) {
            cancelPress = cancel;
            okPress = [submit]() mutable { submit(std::nullopt); };
        }
        spec.actions = {dialogButton(instance, "Cancel", cancelPress, DialogButtonOptions::outline()),
                        dialogButton(instance, "OK", okPress)};
        spec.onSubmit = [submit]() mutable { submit(std::nullopt); };
        spec.onCancel = cancel;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

void showConfirmSwitchSidesDialog(const bridge::SessionId& sessionId, const std::string& id,
                                  OverlayDialogManager& dialogManager)
{
    UiInstance& instance = dialogManager.instance();
    dialogManager.show<bool>([&instance, sessionId, id](DialogContext<bool>& context) -> QWidget* {
        auto cancel = [context]() mutable { context.close(); };
        auto ok = [&instance, sessionId, id, context] {
            instance.spawn(switchSides(instance, sessionId, id, context), "switch sides");
        };
        auto* content =
            msgboxContent(instance, "info", "Switch Sides", "Please confirm if you want to share your desktop?");
        // No title is given, since msgboxContent already receives the heading.
        return new CustomAlertDialog(instance, cancelOk(instance, nullptr, content, cancel, ok));
    });
}

void showAuditDialog(std::shared_ptr<FFI> ffi)
{
    if (!ffi) {
        return;
    }
    UiInstance& instance = ffi->instance;
    const bridge::SessionId sessionId = ffi->sessionId;
    // Answered directly, without co_await, as this is a plain function; a failure is logged and
    // opens an empty note.
    auto last = callCore(instance, [&](auto& core) { return core.sessionGetLastAuditNote(sessionId); });
    if (!last) {
        log::warn(kLogTarget, "sessionGetLastAuditNote failed: " + last.error().message);
    }
    const QString initial = QString::fromStdString(last ? last.value() : std::string());
    ffi->dialogManager().show<bool>([&instance, sessionId, initial](DialogContext<bool>& context) -> QWidget* {
        auto cancel = [context]() mutable { context.close(); };
        NoteTextField* note = buildNoteTextField(instance, cancel);
        note->setPlainText(initial);
        // Typing then continues the earlier note; setPlainText leaves the cursor at the start.
        note->moveCursor(QTextCursor::End);
        auto* box = new QWidget;
        box->setFixedSize(kNoteWidth, kNoteHeight);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(note);
        const QPointer<NoteTextField> field = note;
        // The text is sent as it stands, untrimmed, and an empty note is sent too.
        auto ok = [&instance, sessionId, field, context]() mutable {
            const std::string text = field ? field->toPlainText().toStdString() : std::string();
            instance.spawn(fireCore(instance, "sessionSendNote",
                                    [sessionId, text](auto& core) { return core.sessionSendNote(sessionId, text); }),
                           "send note");
            context.close(true);
        };
        // cancelOk sets onSubmit to ok, which is replaced below; the OK button keeps ok itself, so
        // it works even while the note has focus.
        AlertDialogSpec spec = cancelOk(instance, dialogTitle(instance, "Note"), box, cancel, ok);
        // Enter inside the note breaks its line; elsewhere it is OK.
        spec.onSubmit = [field, ok]() mutable {
            if (field && field->hasFocus()) {
                field->breakLine();
                return;
            }
            ok();
        };
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

Task<void> clientClose(bridge::SessionId sessionId, std::shared_ptr<FFI> ffi)
{
    if (!ffi) {
        co_return;
    }
    UiInstance& instance = ffi->instance;
    if (allowAskForNoteAtEndOfConnection(ffi, true)) {
        const bool cancelled = co_await showConnEndAuditDialogCloseCanceled(ffi);
        // Cancelling the note dialog keeps the connection open.
        if (!cancelled) {
            closeConnection(instance);
        }
        co_return;
    }
    // Only asks: nothing is closed here, and this task ends without waiting for the reply.
    msgBox(instance, sessionId, "info", "Close", "Are you sure to close the connection?", "", ffi->dialogManager());
}

} // namespace ui
