/*
 * Builds the file-transfer dialogs and turns each one into a task that ends when its dialog
 * closes. A builder lambda goes to the dialog manager, which calls it with a context; buttons,
 * Enter and Escape close that context with an answer, and the waiting coroutine resumes with it.
 * Shared helpers lay out the two kinds of dialog, a fixed-width question and a text field. The
 * instance and the manager are held by reference and must outlive any open dialog, while requests
 * and callbacks are copied into the builders.
 */
#include "file_transfer_dialog_views.h"

#include "file_pane_rules.h"

#include <custom_alert_dialog.h>
#include <dialog_text_field.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <msg_box.h>
#include <theme.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::dialogs";

QString tr(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

// The red warning icon and the title, centred.
QWidget* warningTitle(UiInstance& instance, const std::string& title)
{
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(IconGlyph::label(icons::kWarning, 24, Qt::red));
    row->addSpacing(10);
    auto* text = new QLabel(QString::fromStdString(title));
    // The title comes with the request and may contain a file name. By default a QLabel guesses
    // the format, so a name with tags in it would be rendered as markup.
    text->setTextFormat(Qt::PlainText);
    text->setFont(MyTheme::current(instance).text.titleLarge);
    row->addWidget(text, 0);
    row->addStretch(1);
    return heading;
}

QLabel* boldLabel(const QString& text, const QColor& color = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // A default QColor is invalid, which here means no colour was asked for: the label then keeps
    // the theme's own.
    if (color.isValid()) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    }
    return label;
}

// "Do this for all conflicts", starting at the request's state and reporting every change.
QCheckBox* forAllBox(UiInstance& instance, const FileConfirmRequest& request)
{
    auto* box = new QCheckBox(tr(instance, "Do this for all conflicts"));
    box->setObjectName("forAll");
    // The state is set before the signal is connected, so opening the dialog does not report a
    // change.
    box->setChecked(request.forAll);
    // The callback is copied because the request is a reference that need not last as long as the
    // box. It may be empty, and calling an empty std::function throws, hence the test inside.
    QObject::connect(box, &QCheckBox::toggled, box, [changed = request.onForAllChanged](bool on) {
        if (changed) {
            changed(on);
        }
    });
    return box;
}

// The frame's own object name carries its style, so the dialog's name goes on a bare wrapper.
QWidget* named(const char* name, QWidget* frame)
{
    auto* wrapper = new QWidget;
    wrapper->setObjectName(name);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    return wrapper;
}

// A fixed-width question: the title row, the content column and the buttons, Enter answering
// true and Escape false.
QWidget* confirmFrame(UiInstance& instance, DialogContext<bool>& context, const char* name, const std::string& title,
                      QWidget* content, std::vector<QWidget*> actions)
{
    AlertDialogSpec spec;
    spec.title = warningTitle(instance, title);
    spec.content = content;
    spec.actions = std::move(actions);
    spec.contentBoxConstraints = BoxConstraints::exactly(kConfirmDialogWidth);
    // The context is captured by copy: the reference belongs to the builder's call, while these
    // handlers run later, on a key press.
    spec.onSubmit = [context]() mutable { context.close(true); };
    spec.onCancel = [context]() mutable { context.close(false); };
    auto* frame = new CustomAlertDialog(instance, std::move(spec));
    frame->setMinimumHeight(kConfirmDialogMinHeight);
    return named(name, frame);
}

// A text-field dialog 400 to 500 wide: Cancel (outlined; also Escape) and the submit button
// (also Enter).
QWidget* fieldDialog(UiInstance& instance, const char* name, QWidget* title, QWidget* field, const char* submitLabel,
                     std::function<void()> cancel, std::function<void()> submit)
{
    // The title may be null, as it is for the rename box, whose field carries its own label.
    AlertDialogSpec spec;
    spec.title = title;
    spec.content = field;
    spec.contentBoxConstraints = {kConfirmDialogWidth, kRenameDialogMaxWidth};
    // The buttons must be made before the two moves below. They take copies of the callbacks; with
    // the order reversed they would get moved-from functions and a click would not reach the
    // handlers.
    spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                    dialogButton(instance, submitLabel, submit)};
    spec.onSubmit = std::move(submit);
    spec.onCancel = std::move(cancel);
    return named(name, new CustomAlertDialog(instance, std::move(spec)));
}

QWidget* column(std::initializer_list<QWidget*> widgets)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : widgets) {
        // Null entries are skipped, so callers can write an optional row as a conditional that
        // yields null.
        if (widget) {
            layout->addWidget(widget);
        }
    }
    return content;
}

// A dialog that could not be shown answers none, as a dismissed one does.
template <class T>
std::optional<T> outcome(const typename DialogFuture<T>::Outcome& result, const char* dialog)
{
    // Two levels are unpacked here: whether the dialog could be shown at all, and then its answer,
    // which may itself be none. A failure is logged because the caller cannot tell it from a
    // dismissal.
    if (!result) {
        log::error(kLog, std::string(dialog) + ": " + result.error().text);
        return std::nullopt;
    }
    return *result;
}

} // namespace

// The label's text() differs from the input because of the added characters: "/tmp/a" has 6
// characters and its label 8. Code that compares or copies the text has to remove them first.
QLabel* plainTextLabel(const std::string& text)
{
    // Zero-width spaces after separators let a long path wrap; the label shows the rest as given.
    QString shown = QString::fromStdString(text);
    shown.replace('/', QStringLiteral("/\u200B")).replace('\\', QStringLiteral("\\\u200B"));
    auto* label = new QLabel(shown);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

OverlayFileTransferDialogs::OverlayFileTransferDialogs(UiInstance& instance, OverlayDialogManager& manager,
                                                       bridge::SessionId sessionId)
    : m_instance(instance)
    , m_manager(manager)
    , m_sessionId(std::move(sessionId))
{}

Task<std::optional<bool>> OverlayFileTransferDialogs::confirmOverwrite(FileConfirmRequest request)
{
    // The builder captures this reference and a copy of the request rather than this object, so it
    // needs nothing from the object's members.
    UiInstance& instance = m_instance;
    auto future = m_manager.show<bool>([&instance, request](DialogContext<bool>& context) -> QWidget* {
        auto* content = column({
            boldLabel(tr(instance, "This file exists, skip or overwrite this file?")),
            plainTextLabel(request.content),
            request.isIdentical ? plainTextLabel(translate(instance, "identical_file_tip")) : nullptr,
            request.showCheckbox ? forAllBox(instance, request) : nullptr,
        });
        // Binds an answer to a click handler in advance. None is an answer of its own here: it
        // stands for Skip, while Cancel gives false and OK gives true.
        auto answer = [context](std::optional<bool> value) {
            return [context, value]() mutable { context.close(value); };
        };
        return confirmFrame(instance, context, kOverwriteDialogName, request.title, content,
                            {dialogButton(instance, "Cancel", answer(false), DialogButtonOptions::outline()),
                             dialogButton(instance, "Skip", answer(std::nullopt), DialogButtonOptions::outline()),
                             dialogButton(instance, "OK", answer(true))});
    });
    // The coroutine sleeps here until the dialog closes. Since Skip is also none, the caller
    // treats a dismissed or failed dialog just like a skipped file.
    co_return outcome<bool>(co_await future, "confirmOverwrite");
}

Task<std::optional<bool>> OverlayFileTransferDialogs::confirmRemove(FileConfirmRequest request)
{
    UiInstance& instance = m_instance;
    auto future = m_manager.show<bool>([&instance, request](DialogContext<bool>& context) -> QWidget* {
        // The path comes first here and the warning below it. There is no Skip button, so none can
        // come only from a dismissal or a failure, not from a button.
        auto* content = column({
            plainTextLabel(request.content),
            boldLabel(tr(instance, "This is irreversible!"), Qt::red),
            request.showCheckbox ? forAllBox(instance, request) : nullptr,
        });
        return confirmFrame(
            instance, context, kRemoveDialogName, request.title, content,
            {dialogButton(
                 instance, "Cancel", [context]() mutable { context.close(false); }, DialogButtonOptions::outline()),
             dialogButton(instance, "OK", [context]() mutable { context.close(true); })});
    });
    co_return outcome<bool>(co_await future, "confirmRemove");
}

namespace {

// What the rename box keeps while it is open.
struct RenameState
{
    // The state is shared between the dialog's handlers and a running submit, so it lives until
    // the last of them is done, even after the box has closed.
    RenameRequest request;
    // Becomes null by itself when the field is deleted, which can happen while a submit is still
    // waiting.
    QPointer<DialogTextField> field;
    // True from a submit until its reply. It has to be in the shared state because the button and
    // the Enter key hold separate copies of the handler.
    bool submitting = false;
};

// Takes everything by value: the coroutine goes on after the click handler has returned, and
// references to the handler's variables would dangle. The reply decides the end: no error closes
// the box, an error text stays in it.
Task<void> submitRename(std::shared_ptr<RenameState> state, DialogContext<bool> context, std::string text)
{
    std::optional<std::string> error;
    // An exception is logged here and does not leave the task. The error stays empty in that case,
    // so the box closes.
    try {
        error = co_await state->request.submit(std::move(text));
    } catch (const std::exception& e) {
        log::error(kLog, std::string("rename failed: ") + e.what());
    }
    // Cleared before the reply is used, so that after an error the user can correct the name and
    // submit again.
    state->submitting = false;
    if (!error) {
        // The box may have been dismissed during the wait, so the field is tested before the error
        // is written to it.
        context.close(true);
    } else if (state->field) {
        state->field->setErrorText(QString::fromStdString(*error));
    }
}

} // namespace

Task<void> OverlayFileTransferDialogs::askRename(RenameRequest request)
{
    UiInstance& instance = m_instance;
    auto state = std::make_shared<RenameState>();
    state->request = std::move(request);
    auto future = m_manager.show<bool>([&instance, state](DialogContext<bool>& context) -> QWidget* {
        auto* field =
            new DialogTextField({.title = QString::fromStdString(state->request.label), .errorText = QString()});
        field->setObjectName(kRenameFieldName);
        field->titleLabel().setTextFormat(Qt::PlainText);
        field->edit().setText(QString::fromStdString(state->request.name));
        state->field = field;
        // textEdited is sent for the user's edits and not for setText, so an old error goes away
        // at the first key typed.
        QObject::connect(&field->edit(), &QLineEdit::textEdited, field,
                         [field](const QString&) { field->setErrorText(QString()); });
        // Closes with no answer. The caller of askRename gets no result either way; the new name
        // has already gone through submit.
        const auto cancel = [context]() mutable { context.close(); };
        const auto submit = [&instance, context, state]() mutable {
            // exchange sets the flag and returns its old value in one step. The first submit sees
            // false and goes on; a second click or Enter before the reply sees true and is
            // dropped.
            if (std::exchange(state->submitting, true) || !state->field) {
                return;
            }
            // The submit has to wait for a reply, which a click handler cannot do, so it runs as
            // its own task. The text is read now, before the user can change it.
            instance.spawn(submitRename(state, context, state->field->edit().text().toStdString()), "ftRename");
        };
        return fieldDialog(instance, kRenameDialogName, nullptr, field, "OK", cancel, submit);
    });
    (void)outcome<bool>(co_await future, "askRename");
    // A submit may still be running when the box is closed. Without its field it finds nothing to
    // write an error to.
    state->field = nullptr;
}

Task<void> showCreateFolderDialog(UiInstance& instance, OverlayDialogManager& manager, std::string currentPath,
                                  bool isWindows, std::function<void(const std::string& path)> createDir)
{
    auto future = manager.show<bool>([&instance, currentPath, isWindows, createDir](DialogContext<bool>& context) {
        auto* field =
            new DialogTextField({.title = tr(instance, "Please enter the folder name"), .errorText = QString()});
        field->setObjectName(kCreateFolderFieldName);
        QObject::connect(&field->edit(), &QLineEdit::textEdited, field,
                         [field](const QString&) { field->setErrorText(QString()); });
        // The handler can outlive the field, so it holds a guarded pointer that turns null when
        // the field is deleted.
        QPointer<DialogTextField> guarded = field;
        const auto cancel = [context]() mutable { context.close(); };
        const auto submit = [&instance, context, guarded, currentPath, isWindows, createDir]() mutable {
            if (!guarded) {
                return;
            }
            // There are three outcomes. An invalid name shows the error, a valid one gives a
            // joined path such as C:\Users\new, and an empty name gives neither, so nothing
            // happens and the box stays open.
            const auto result = createFolderSubmit(guarded->edit().text().toStdString(), currentPath, isWindows);
            if (result.invalid) {
                guarded->setErrorText(tr(instance, "Invalid folder name"));
            } else if (result.path) {
                // No reply is awaited here, unlike in the rename box: the box closes in the same
                // call, so no flag against a second submit is needed.
                createDir(*result.path);
                context.close(true);
            }
        };
        auto* heading = new QWidget;
        auto* row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(IconGlyph::label(icons::kCreateNewFolder, 24, MyTheme::current(instance).scheme.primary));
        row->addSpacing(10);
        auto* title = new QLabel(tr(instance, "Create Folder"));
        title->setFont(MyTheme::current(instance).text.titleLarge);
        row->addWidget(title);
        row->addStretch(1);
        return fieldDialog(instance, kCreateFolderDialogName, heading, field, "Ok", cancel, submit);
    });
    (void)outcome<bool>(co_await future, "createFolder");
}

void OverlayFileTransferDialogs::showLoading(const std::string& text)
{
    m_manager.showLoading(text);
}

void OverlayFileTransferDialogs::dismissAll()
{
    // Questions that are still open end with none, so their waiting coroutines resume instead of
    // hanging.
    m_manager.dismissAll();
}

void OverlayFileTransferDialogs::msgBox(const std::string& type, const std::string& title, const std::string& text,
                                        const std::string& link)
{
    // The ui:: prefix is needed: inside this method a plain msgBox would find the member itself
    // and not the free function.
    ui::msgBox(m_instance, m_sessionId, type, title, text, link, m_manager);
}

} // namespace ui::ft
