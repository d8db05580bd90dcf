/*
 * Builds the session dialogs that ask for a note at the end of a connection, pick one of several
 * Windows sessions and lead through a request for elevation. Each dialog comes from a builder that
 * a rebuild runs again, so what the user typed or chose lives in a shared state object and not in
 * the widgets. Work for the core or the server is spawned on the UI instance and not tied to a
 * dialog. The note path holds the session only weakly while it waits, and the elevation dialogs
 * recognise one another by tags made from the session id.
 */
#include "note_and_elevation.h"

#include "windows_sessions.h"

#include <combo_box.h>
#include <custom_alert_dialog.h>
#include <dialog_parts.h>
#include <dialog_text_field.h>
#include <end_of_connection_note.h>
#include <ffi.h>
#include <fire_core.h>
#include <http_service.h>
#include <msg_box.h>
#include <password_widget.h>
#include <platform_ffi.h>
#include <radio_row.h>
#include <text_helpers.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr const char* kLogTarget = "session_dialogs";
constexpr int kContentMaxWidth = 500;
constexpr int kNoteDialogWidth = 350;
constexpr int kNoteFieldHeight = 120;
constexpr int kNoteMinLines = 5;
constexpr int kRequestElevationWidth = 420;
constexpr char kAllowAskForNote[] = "allow-ask-for-note";

// A check box whose text also toggles it.
class CheckRow : public QWidget
{
public:
    CheckRow(const QString& text, bool checked, int pixelSize, std::function<void(bool)> onChanged)
        : m_box(new QCheckBox(this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Set before the signal is connected below, so the initial value does not reach onChanged.
        m_box->setChecked(checked);
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
        layout->addWidget(m_box);
        layout->addWidget(label, 1);
        QObject::connect(m_box, &QCheckBox::toggled, this, std::move(onChanged));
    }
    QCheckBox& box() { return *m_box; }

protected:
    // A QLabel lets mouse events pass to its parent, so a click on the text arrives here. The
    // check box handles its own clicks, which therefore do not toggle it twice.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_box->toggle();
        }
    }

private:
    QCheckBox* m_box;
};

// Completes with true when `work` ended within `ms` of the scheduler, else with false at the
// deadline; the work runs on, its end unseen.
DialogFuture<bool> endsWithin(UiInstance& instance, Task<void> work, std::int64_t ms)
{
    // Shared by the timer, the spawned task and the returned future, because each of them may be
    // the last to need it.
    auto shared = std::make_shared<detail::DialogShared<bool>>();
    shared->scheduler = &instance.scheduler();
    auto timer =
        std::make_shared<TimerHandle>(instance.scheduler().singleShot(ms, [shared] { shared->complete(false); }));
    // The task takes its data as parameters, since captures of this temporary lambda would be gone
    // once the coroutine resumes.
    instance.spawn(
        [](Task<void> work, std::shared_ptr<detail::DialogShared<bool>> shared,
           std::shared_ptr<TimerHandle> timer) -> Task<void> {
            co_await std::move(work);
            timer->cancel();
            // When the deadline came first, this is a second completion of the same state, and the
            // false given then has to stand.
            shared->complete(true);
        }(std::move(work), shared, timer),
        "audit note");
    return DialogFuture<bool>(shared);
}

// Outlives the single builds of the note dialog: the builder reads it and the widgets write into
// it, so a rebuild loses neither the typed note nor the tick.
struct NoteState
{
    QString note;
    bool allow = false;
    // Looked up once before the dialog opens. When set, the check box is left out and saveNote
    // does not store the option.
    bool fixed = false;
    // Set once and never cleared: after the first save the dialog is only waiting to be closed.
    bool submitting = false;
};

// Sends the note (when written) within 6 s, then stores the check box unless it is fixed.
Task<void> saveNote(UiInstance& instance, bridge::SessionId sessionId, std::shared_ptr<NoteState> state)
{
    const std::string note = state->note.toStdString();
    if (!note.empty()) {
        // A failed lookup is logged and does not stop the save; the update then goes out with a
        // default, empty guid.
        auto guid = callCore(instance, [&](auto& core) { return core.sessionGetAuditGuid(sessionId); });
        if (!guid) {
            log::warn(kLogTarget, "sessionGetAuditGuid failed: " + guid.error().message);
        }
        auto sent = endsWithin(instance, updateAuditNoteByGuid(instance, guid ? guid.value() : std::string(), note),
                               kAuditNoteTimeoutMs);
        auto outcome = co_await sent;
        // Three cases meet here: a failed future, one that ended without a value, and the false of
        // the deadline. True only says that the update ended in time, not that the server took the
        // note, since updateAuditNoteByGuid keeps its failures to itself.
        if (!outcome || !outcome.value().value_or(false)) {
            log::info(kLogTarget, "updateAuditNoteByGuid timeout after 6s");
        }
    }
    if (!state->fixed) {
        co_await mainSetLocalBoolOption(instance, kAllowAskForNote, state->allow);
    }
}

// Save, then close with `result`, then reconnect when asked.
Task<void> saveThenClose(std::weak_ptr<FFI> weak, std::shared_ptr<NoteState> state, DialogContext<bool> context,
                         bool result, std::optional<bool> reconnectRelay)
{
    auto root = weak.lock();
    // Enter and the reconnecting buttons stay wired while a save runs, so a second request can get
    // this far; the flag ends it before it saves or closes anything.
    if (!root || state->submitting) {
        co_return;
    }
    UiInstance& instance = root->instance;
    const bridge::SessionId sessionId = root->sessionId;
    // Gives up the strong reference before the wait, which can last up to the note's time limit,
    // so that an open dialog does not keep the session alive. The instance reference and the
    // copied session id are all the save needs.
    root.reset();
    state->submitting = true;
    // Builds the dialog again with the flag set: it now shows the progress bar, and OK and Cancel
    // lose their callbacks.
    context.rebuild();
    co_await saveNote(instance, sessionId, state);
    context.close(result);
    // No value means no reconnect; false and true are passed on as the relay choice. The session
    // is locked anew because it may have ended during the save, in which case there is nothing
    // left to reconnect.
    if (reconnectRelay) {
        if (auto live = weak.lock()) {
            live->ffiModel.reconnect(sessionId, *reconnectRelay);
        }
    }
}

// Bridges the plain button callbacks to the coroutine. The session is locked just to reach its
// instance, and the task gets the weak pointer; with the session gone, nothing is started.
void spawnSave(std::weak_ptr<FFI> weak, std::shared_ptr<NoteState> state, DialogContext<bool> context, bool result,
               std::optional<bool> reconnectRelay = std::nullopt)
{
    auto root = weak.lock();
    if (!root) {
        return;
    }
    root->instance.spawn(saveThenClose(weak, std::move(state), std::move(context), result, reconnectRelay),
                         "end-of-connection note");
}

// Runs for the first display and for each rebuild. Without a type this side is closing, so the box
// asks for confirmation and offers Cancel; with a type it shows the message given. The dialog's
// result is false for OK, and true for Cancel and for the buttons that reconnect.
QWidget* noteDialog(UiInstance& instance, std::weak_ptr<FFI> weak, std::shared_ptr<NoteState> state,
                    const std::optional<std::string>& type, const std::string& title, const std::string& text,
                    DialogContext<bool>& context)
{
    const bool closedByThisSide = !type;
    const std::string boxType = type.value_or("");
    QVBoxLayout* layout = nullptr;
    QWidget* content = column(layout);
    content->setFixedWidth(kNoteDialogWidth);
    QWidget* body = closedByThisSide ? msgboxContent(instance, "info", "Close", "Are you sure to close the connection?")
                                     : msgboxContent(instance, boxType, title, text);
    layout->addWidget(body);
    layout->addSpacing(16);
    // Holds a copy of the context, because the reference passed to the builder need not last as
    // long as the buttons do.
    auto cancel = [context]() mutable { context.close(true); };
    NoteTextField* note = buildNoteTextField(instance, cancel);
    // Restores the note of the previous build. The signal that writes to the state is connected
    // only afterwards, and the cursor goes to the end so that typing can continue there.
    note->setPlainText(state->note);
    note->moveCursor(QTextCursor::End);
    // Replaces the minimum height the field set for itself.
    note->setFixedHeight(kNoteFieldHeight);
    QObject::connect(note, &QPlainTextEdit::textChanged, note, [state, note] { state->note = note->toPlainText(); });
    layout->addWidget(note);
    if (!state->fixed) {
        layout->addSpacing(8);
        auto* row = new CheckRow(translatedText(instance, "note-at-conn-end-tip"), state->allow, 13,
                                 [state](bool on) { state->allow = on; });
        row->setObjectName("allowAskForNote");
        layout->addWidget(row);
    }
    if (state->submitting) {
        layout->addSpacing(4);
        layout->addWidget(linearProgress(true));
    }

    auto ok = [weak, state, context] { spawnSave(weak, state, context, false); };
    std::vector<QWidget*> actions;
    actions.push_back(dialogButton(instance, "OK", state->submitting ? std::function<void()>() : ok));
    // Both hints offer a plain retry, which reconnects with false; relay-hint2 adds a button that
    // reconnects with true. For relay-hint the row is thus OK and Retry, for relay-hint2 OK, Retry
    // and Connect via relay.
    if (boxType == "relay-hint" || boxType == "relay-hint2") {
        actions.push_back(
            dialogButton(instance, "Retry", [weak, state, context] { spawnSave(weak, state, context, true, false); }));
    }
    if (boxType == "relay-hint2") {
        actions.push_back(dialogButton(instance, "Connect via relay",
                                       [weak, state, context] { spawnSave(weak, state, context, true, true); }));
    }
    if (closedByThisSide) {
        actions.push_back(dialogButton(instance, "Cancel", state->submitting ? std::function<void()>() : cancel,
                                       DialogButtonOptions::outline()));
    }
    AlertDialogSpec spec;
    spec.content = content;
    spec.contentBoxConstraints = BoxConstraints::upTo(kContentMaxWidth);
    spec.actions = std::move(actions);
    // A guarded pointer, since a rebuild replaces the field; it turns null if the field is deleted
    // before the callback runs.
    const QPointer<NoteTextField> field = note;
    // Enter inside the note breaks its line; elsewhere it is OK.
    spec.onSubmit = [field, ok] {
        if (field && field->hasFocus()) {
            field->breakLine();
            return;
        }
        ok();
    };
    spec.onCancel = cancel;
    return new CustomAlertDialog(instance, std::move(spec));
}

struct ElevationState
{
    // Value of the chosen radio row: "logon" shows the user and password fields and sends both,
    // while any other value takes the direct request.
    QString option;
    QString user;
    QString password;
    // The error texts are kept here and not only in the fields, because the rebuild that displays
    // them creates new fields.
    std::optional<QString> userError;
    std::optional<QString> passwordError;
};

QWidget* radioTitle(UiInstance& instance, const std::string& title, const std::string& subtitle)
{
    QVBoxLayout* layout = nullptr;
    QWidget* box = column(layout);
    layout->addWidget(new QLabel(translatedText(instance, title)));
    auto* sub = new QLabel(translatedText(instance, subtitle));
    sub->setWordWrap(true);
    QPalette palette = sub->palette();
    // QLabel paints its text in the WindowText role, so changing that role on this label's palette
    // tones down the subtitle and leaves the title as it is.
    palette.setColor(QPalette::WindowText, MyTheme::current(instance).scheme.onSurfaceVariant);
    sub->setPalette(palette);
    layout->addWidget(sub);
    return box;
}

// A box of the standard content with the given buttons, tagged.
void showContentDialog(OverlayDialogManager& manager, std::optional<std::string> tag, std::string type,
                       std::string title, std::string text,
                       std::function<std::vector<QWidget*>(DialogContext<bool>&)> buttons,
                       std::function<void(DialogContext<bool>&)> onSubmit, bool escCloses)
{
    UiInstance& instance = manager.instance();
    // The builder runs after this function has returned, so it holds copies of the texts and
    // callbacks. The buttons are passed as a function because each build needs new widgets.
    manager.show<bool>(
        [&instance, type, title, text, buttons, onSubmit, escCloses](DialogContext<bool>& context) -> QWidget* {
            AlertDialogSpec spec;
            spec.content = msgboxContent(instance, type, title, text);
            spec.contentBoxConstraints = BoxConstraints::upTo(kContentMaxWidth);
            spec.actions = buttons(context);
            // A missing onSubmit, or escCloses being false, leaves the matching action of the
            // dialog unset; the box that waits for consent makes use of both.
            if (onSubmit) {
                spec.onSubmit = [onSubmit, context]() mutable { onSubmit(context); };
            }
            if (escCloses) {
                spec.onCancel = [context]() mutable { context.close(); };
            }
            return new CustomAlertDialog(instance, std::move(spec));
        },
        std::move(tag));
}

} // namespace

// Lists the sessions as parallel ids and names: the combo box shows the names, and the id at the
// same place is what gets sent. Other dialogs are dismissed first.
void showWindowsSessionsDialog(const std::string& title, const std::string& text, OverlayDialogManager& dialogManager,
                               const bridge::SessionId& sessionId, const std::string& sessions)
{
    UiInstance& instance = dialogManager.instance();
    const auto entries = readWindowsSessions(sessions);
    QStringList ids;
    QStringList names;
    for (const auto& [sid, name] : entries) {
        ids << QString::fromStdString(sid);
        names << QString::fromStdString(name);
    }
    // Starts on the first id, so Connect without touching the combo box sends that one. It is
    // shared so that a rebuild keeps the choice.
    auto selected = std::make_shared<QString>(ids.isEmpty() ? QString() : ids.front());
    dialogManager.dismissAll();
    dialogManager.show<bool>([&instance, title, text, sessionId, ids, names,
                              selected](DialogContext<bool>& context) -> QWidget* {
        QVBoxLayout* layout = nullptr;
        QWidget* content = column(layout);
        layout->addWidget(msgboxContent(instance, "", title, text));
        AlertDialogSpec spec;
        spec.content = content;
        spec.contentBoxConstraints = BoxConstraints::upTo(kContentMaxWidth);
        if (ids.isEmpty()) {
            // Nothing to pick: the text alone, closed by Escape, and nothing is sent.
            spec.onCancel = [context]() mutable { context.close(); };
            return new CustomAlertDialog(instance, std::move(spec));
        }
        layout->addSpacing(12);
        auto* combo = new ComboBox(instance, ids, names, *selected, [selected](const QString& id) { *selected = id; });
        combo->setObjectName("windowsSessions");
        layout->addWidget(combo);
        spec.actions = {dialogButton(instance, "Connect", [&instance, sessionId, selected, context]() mutable {
            // Copied out now, as the spawned call may run when the dialog and its shared selection
            // are gone.
            const std::string sid = selected->toStdString();
            instance.spawn(
                fireCore(instance, "sessionSendSelectedSessionId",
                         [sessionId, sid](auto& core) { return core.sessionSendSelectedSessionId(sessionId, sid); }),
                "selected windows session");
            context.close(true);
        })};
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

// Resolves to false at once when no note is to be asked for, else to the result of the note
// dialog. The pointer is taken by value so that the session lives at least until the dialog is set
// up.
Task<bool> showConnEndAuditDialogCloseCanceled(std::shared_ptr<FFI> ffi, std::optional<std::string> type,
                                               std::optional<std::string> title, std::optional<std::string> text)
{
    if (!allowAskForNoteAtEndOfConnection(ffi, !type)) {
        co_return false;
    }
    UiInstance& instance = ffi->instance;
    OverlayDialogManager& manager = ffi->dialogManager();
    manager.dismissAll();
    auto state = std::make_shared<NoteState>();
    // Both options are read once, before the builder runs; reading them in the builder would undo
    // the user's tick at each rebuild.
    state->allow = mainGetLocalBoolOptionSync(instance, kAllowAskForNote);
    state->fixed = isOptionFixed(instance, kAllowAskForNote);
    const std::weak_ptr<FFI> weak = ffi;
    auto dialog = manager.show<bool>([&instance, weak, state, type, title = title.value_or(""),
                                      text = text.value_or("")](DialogContext<bool>& context) -> QWidget* {
        return noteDialog(instance, weak, state, type, title, text, context);
    });
    // The parameter lives in the coroutine frame and would hold the session for as long as the
    // dialog is open. From here on only the weak pointer in the builder refers to it.
    ffi.reset();
    auto outcome = co_await dialog;
    // A failed future and a dialog closed without a value both count as false.
    co_return outcome&& outcome.value().value_or(false);
}

// Takes its strings by value, because it suspends twice and the caller's temporaries do not last
// that long. A missing server, a failed request and a status other than 200 are logged and not
// reported to the caller.
Task<void> updateAuditNoteByGuid(UiInstance& instance, std::string guid, std::string note)
{
    log::info(kLogTarget, "Updating audit note for GUID: " + guid + ", note: " + note);
    auto server = co_await callCore(instance, [](auto& core) { return core.mainGetApiServer(); });
    // A failed lookup ends up like an unset server: an empty address, and no request is made.
    const std::string api = server ? server.value() : std::string();
    if (api.empty()) {
        log::info(kLogTarget, "API server is empty, cannot update audit note");
        co_return;
    }
    auto headers = getHttpHeaders(instance);
    headers["Content-Type"] = "application/json";
    // The serializer escapes quotes and line breaks, so a note of several lines remains one valid
    // JSON string.
    const std::string body = nlohmann::json{{"guid", guid}, {"note", note}}.dump();
    auto answer = co_await http::put(instance, api + "/api/audit", std::move(headers), body);
    if (!answer) {
        log::info(kLogTarget, "Error updating audit note: " + answer.error().text);
    } else if (answer.value().statusCode == 200) {
        log::info(kLogTarget, "Successfully updated audit note for GUID: " + guid);
    } else {
        log::info(kLogTarget, "Failed to update audit note. Status: " + std::to_string(answer.value().statusCode) +
                                  ", Body: " + answer.value().body);
    }
}

NoteTextField::NoteTextField(UiInstance& instance, std::function<void()> onEscape, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_onEscape(std::move(onEscape))
{
    setObjectName("noteField");
    setPlaceholderText(QString::fromStdString(translate(instance, "input note here")));
    // Tab moves on to the next widget and puts no tab character into the note.
    setTabChangesFocus(true);
    const int lineHeight = fontMetrics().lineSpacing();
    // Room for five lines plus 12 pixels above and below: a line spacing of 17 gives 5 * 17 + 24 =
    // 109.
    setMinimumHeight(lineHeight * kNoteMinLines + 2 * 12);
    // The document already has a margin of its own, so only the rest up to 12 is added: with a
    // document margin of 4, the viewport gets 8 and the text begins 12 pixels in.
    setViewportMargins(12 - int(document()->documentMargin()), 12 - int(document()->documentMargin()),
                       12 - int(document()->documentMargin()), 12 - int(document()->documentMargin()));
    setStyleSheet(QString("QPlainTextEdit#noteField { border: 1px solid %1; border-radius: 8px; }")
                      .arg(MyTheme::current(instance).scheme.outline.name()));
    // Connected here, ahead of the slot the note dialog adds later. Qt calls slots in the order of
    // connection, so the dialog stores the text after it was cut.
    connect(this, &QPlainTextEdit::textChanged, this, &NoteTextField::limitLength);
}

void NoteTextField::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    // Focused when first shown; a rebuild of its dialog makes a new field that takes it again.
    if (!m_focusTaken) {
        m_focusTaken = true;
        setFocus();
    }
}

// Also called by the dialog's submit action. At the length limit it does nothing, as limitLength
// would otherwise drop the last character to make room for the break.
void NoteTextField::breakLine()
{
    if (toPlainText().size() >= kNoteMaxLength) {
        return;
    }
    textCursor().insertText("\n");
}

void NoteTextField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        breakLine();
        // Returns with the event still accepted, so Enter does not travel on to the parent
        // widgets, where it would mean OK.
        return;
    case Qt::Key_Escape:
        if (m_onEscape) {
            m_onEscape();
        }
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

// The press of these keys was handled above, so the release is swallowed too and does not reach a
// parent on its own.
void NoteTextField::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return;
    }
    QPlainTextEdit::keyReleaseEvent(event);
}

// Cuts the note back to the limit after any change, pasting included. What is lost is the end of
// the text, not necessarily the part just inserted.
void NoteTextField::limitLength()
{
    const QString text = toPlainText();
    if (text.size() <= kNoteMaxLength) {
        return;
    }
    // setPlainText would emit textChanged and enter this slot again.
    const QSignalBlocker block(this);
    QTextCursor cursor = textCursor();
    // setPlainText moves the cursor to the start and clears the undo history, so the position is
    // saved first. With a limit of 10, pasting 4 characters at position 8 leaves the cursor at 12,
    // which becomes 10.
    const int position = std::min(cursor.position(), kNoteMaxLength);
    setPlainText(text.left(kNoteMaxLength));
    cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
}

// The field is returned without a parent; it belongs to the caller until a layout takes it over.
NoteTextField* buildNoteTextField(UiInstance& instance, std::function<void()> onEscape)
{
    return new NoteTextField(instance, std::move(onEscape));
}

void showElevationError(const bridge::SessionId& sessionId, const std::string& type, const std::string& title,
                        const std::string& text, OverlayDialogManager& dialogManager)
{
    UiInstance& instance = dialogManager.instance();
    // The callbacks run after this function has returned and keep this pointer, so the manager has
    // to outlive its dialogs.
    OverlayDialogManager* manager = &dialogManager;
    // For exactly this text the Retry button is left out.
    const bool retry = text != "No permission";
    auto request = [manager, sessionId](DialogContext<bool>& context) {
        context.close();
        showRequestElevationDialog(sessionId, *manager);
    };
    showContentDialog(
        dialogManager, sessionId.toString() + "-" + type, type, title, text,
        [&instance, retry, request](DialogContext<bool>& context) {
            std::vector<QWidget*> buttons{dialogButton(
                instance, "Cancel", [context]() mutable { context.close(); }, DialogButtonOptions::outline())};
            if (retry) {
                buttons.push_back(dialogButton(instance, "Retry", [request, context]() mutable { request(context); }));
            }
            return buttons;
        },
        request, true);
}

// Offers two ways to ask for elevation, sends the chosen request and moves on to the waiting box.
// Other dialogs are dismissed before it opens, so it replaces the box that led here.
void showRequestElevationDialog(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager)
{
    UiInstance& instance = dialogManager.instance();
    OverlayDialogManager* manager = &dialogManager;
    auto state = std::make_shared<ElevationState>();
    dialogManager.dismissAll();
    dialogManager.show<bool>(
        [&instance, manager, sessionId, state](DialogContext<bool>& context) -> QWidget* {
            QVBoxLayout* layout = nullptr;
            QWidget* content = column(layout);
            auto choose = [state, context](const QString& value) mutable {
                // Rebuilds only on a real change, since each rebuild replaces the widgets; it is
                // what makes the logon fields appear or vanish.
                if (state->option != value) {
                    state->option = value;
                    context.rebuild();
                }
            };
            auto* ask =
                getRadio(radioTitle(instance, "varno-elevate-ask", "varno-elevate-ask-sub"), "", state->option, choose);
            ask->setObjectName("elevateAsk");
            auto* logon = getRadio(radioTitle(instance, "varno-elevate-logon", "varno-elevate-logon-sub"), "logon",
                                   state->option, choose);
            logon->setObjectName("elevateLogon");
            layout->addWidget(ask);
            layout->addWidget(logon);
            // Checks the user name first and then the password, and stops at the first that is
            // empty: with both empty, only the user field gets an error. Nothing is sent and the
            // dialog stays open until both are filled.
            auto submit = [&instance, manager, sessionId, state, context]() mutable {
                if (state->option == "logon") {
                    if (state->user.isEmpty()) {
                        state->userError = translatedText(instance, "Empty Username");
                        context.rebuild();
                        return;
                    }
                    if (state->password.isEmpty()) {
                        state->passwordError = translatedText(instance, "Empty Password");
                        context.rebuild();
                        return;
                    }
                    const std::string user = state->user.toStdString();
                    const std::string password = state->password.toStdString();
                    instance.spawn(fireCore(instance, "sessionElevateWithLogon",
                                            [sessionId, user, password](auto& core) {
                                                return core.sessionElevateWithLogon(sessionId, user, password);
                                            }),
                                   "elevate with logon");
                } else {
                    instance.spawn(fireCore(instance, "sessionElevateDirect",
                                            [sessionId](auto& core) { return core.sessionElevateDirect(sessionId); }),
                                   "elevate direct");
                }
                // Closes with its own result first, because the waiting box begins by dismissing
                // whatever is open.
                context.close(true);
                showWaitUacDialog(sessionId, *manager, "wait-uac");
            };
            if (state->option == "logon") {
                layout->addSpacing(12);
                DialogTextField::Settings userSettings;
                userSettings.title = translatedText(instance, "Username");
                userSettings.hintText = translatedText(instance, "varno-elevate-user-hint");
                userSettings.errorText = state->userError;
                auto* user = new DialogTextField(userSettings);
                user->setObjectName("elevateUser");
                user->edit().setText(state->user);
                // textEdited fires for the user's typing and not for setText. The error is cleared
                // directly on the field, as a rebuild would replace the field in the middle of
                // typing.
                QObject::connect(&user->edit(), &QLineEdit::textEdited, user, [state, user](const QString& text) {
                    state->user = text;
                    if (state->userError) {
                        state->userError.reset();
                        user->setErrorText(std::nullopt);
                    }
                });
                layout->addWidget(user);
                layout->addSpacing(16);
                PasswordWidget::Settings passwordSettings;
                passwordSettings.title = translatedText(instance, "Password");
                passwordSettings.errorText = state->passwordError;
                auto* password = new PasswordWidget(instance, passwordSettings);
                password->setObjectName("elevatePassword");
                password->edit().setText(state->password);
                QObject::connect(&password->edit(), &QLineEdit::textEdited, password,
                                 [state, password](const QString& text) {
                                     state->password = text;
                                     if (state->passwordError) {
                                         state->passwordError.reset();
                                         password->field().setErrorText(std::nullopt);
                                     }
                                 });
                layout->addWidget(password);
                user->edit().setFocus();
            }
            AlertDialogSpec spec;
            spec.title = dialogTitle(instance, "varno-elevate-title");
            spec.content = content;
            spec.contentBoxConstraints = BoxConstraints::exactly(kRequestElevationWidth);
            auto cancel = [context]() mutable { context.close(); };
            spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                            dialogButton(instance, "varno-request", submit)};
            spec.onSubmit = submit;
            spec.onCancel = cancel;
            return new CustomAlertDialog(instance, std::move(spec));
        },
        sessionId.toString() + "-request-elevation");
}

// The dialog's tag is the same whatever type is passed, so showOnBlockDialog can find it; the type
// only goes to the content. The box gets no submit or Escape action, which leaves its OK button to
// close it.
void showWaitUacDialog(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager, const std::string& type)
{
    UiInstance& instance = dialogManager.instance();
    dialogManager.dismissAll();
    showContentDialog(
        dialogManager, sessionId.toString() + "-wait-uac", type, "varno-uac-title", "wait_accept_uac_tip",
        [&instance](DialogContext<bool>& context) {
            return std::vector<QWidget*>{dialogButton(instance, "OK", [context]() mutable { context.close(); })};
        },
        {}, false);
}

void showOnBlockDialog(const bridge::SessionId& sessionId, const std::string& type, OverlayDialogManager& dialogManager)
{
    const std::string sid = sessionId.toString();
    // While the user is already asking for elevation or waiting for consent, a new block message
    // must not cover that dialog. Unlike the other two elevation dialogs opened by tag, this one
    // dismisses nothing.
    if (dialogManager.existing(sid + "-wait-uac") || dialogManager.existing(sid + "-request-elevation")) {
        return;
    }
    UiInstance& instance = dialogManager.instance();
    OverlayDialogManager* manager = &dialogManager;
    // Any type containing "uac" gets the UAC texts: in "on-uac" it is found at position 3. All
    // other types get the texts about an elevated window.
    const bool uac = type.find("uac") != std::string::npos;
    auto request = [manager, sessionId](DialogContext<bool>& context) {
        // Closes this box before the request dialog takes its place; the button and the submit
        // action share this path.
        context.close();
        showRequestElevationDialog(sessionId, *manager);
    };
    showContentDialog(
        dialogManager, sid + "-" + type, type, uac ? "varno-uac-title" : "varno-elevated-title",
        uac ? "varno-uac-tip" : "varno-elevated-tip",
        [&instance, request](DialogContext<bool>& context) {
            return std::vector<QWidget*>{
                dialogButton(
                    instance, "Close", [context]() mutable { context.close(); }, DialogButtonOptions::outline()),
                dialogButton(instance, "varno-request-rights", [request, context]() mutable { request(context); })};
        },
        request, true);
}

// Picks the dialog by type, with the blocked-input box for any type not named here. The title and
// text given are used for elevation-error alone; the other two bring their own.
void showElevationBox(const bridge::SessionId& sessionId, OverlayDialogManager& dialogManager, const std::string& type,
                      const std::string& title, const std::string& text)
{
    if (type == "elevation-error") {
        showElevationError(sessionId, type, title, text, dialogManager);
    } else if (type == "wait-uac") {
        showWaitUacDialog(sessionId, dialogManager, type);
    } else {
        showOnBlockDialog(sessionId, type, dialogManager);
    }
}

} // namespace ui
