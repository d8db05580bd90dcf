/*
 * Runs the dialog that adds a trusted user, from the text field to the model's answer. Enter, the
 * Add button and the alert dialog's own submit all lead to submit(), which marks the dialog busy
 * and spawns the add() coroutine; that one either closes the dialog or puts the error under the
 * field. Since the widget may be destroyed during the wait, callbacks that can run late hold it
 * through a QPointer.
 */
#include "add_trusted_user_dialog.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <dialog_parts.h>
#include <dialog_text_field.h>
#include <ffi.h>
#include <trusted_users_model.h>
#include <ui_log.h>

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::home";

} // namespace

AddTrustedUserDialog::AddTrustedUserDialog(UiInstance& instance, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_close(std::move(close))
{
    setObjectName("addTrustedUserDialog");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The label is the address's kind, the same word in every language.
    m_field = new DialogTextField({.title = QStringLiteral("Email"), .keyboardType = Qt::ImhEmailCharactersOnly}, this);
    m_field->setObjectName("addTrustedUserEmail");
    connect(&m_field->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(m_field);
    m_progress = linearProgress(false);
    m_progress->setObjectName("addTrustedUserProgress");
    column->addWidget(m_progress);

    // Both buttons are made here but not placed in this column; showAddTrustedUserDialog hands
    // them to the alert dialog as its actions.
    m_cancel = dialogButton(
        instance, "Cancel", [this] { m_close(); }, DialogButtonOptions::outline());
    m_cancel->setObjectName("addTrustedUserCancel");
    m_add = dialogButton(instance, "Add", [this] { submit(); });
    m_add->setObjectName("addTrustedUserAdd");

    m_field->edit().setFocus();
    // The content is not yet inside a dialog while its constructor runs, so the focus is set again
    // one turn later; the guard covers a dialog closed before then.
    instance.scheduler().singleShot(0, [self = QPointer<AddTrustedUserDialog>(this)] {
        if (self) {
            self->m_field->edit().setFocus(Qt::OtherFocusReason);
        }
    });
}

void AddTrustedUserDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
}

void AddTrustedUserDialog::submit()
{
    const QString email = m_field->edit().text().trimmed();
    // Input of spaces alone trims to empty and sends nothing. A second submit during a request
    // stops here too.
    if (email.isEmpty() || m_busy) {
        return;
    }
    // Set before the spawn, so no second request can slip in ahead of the coroutine's first step.
    setBusy(true);
    m_instance.spawn(add(email.toStdString()), "add trusted user");
}

Task<void> AddTrustedUserDialog::add(std::string email)
{
    // The dialog may be closed (Cancel, Escape) while the server answers.
    QPointer<AddTrustedUserDialog> self(this);
    auto error = co_await TrustedUsersModel::instance(m_instance).add(std::move(email));
    // Nothing of this object may be touched after the wait until this check has passed.
    if (!self) {
        co_return;
    }
    setBusy(false);
    if (!error) {
        // Closing may destroy the dialog, so the coroutine returns at once without using a member
        // again.
        m_close();
        co_return;
    }
    m_field->setErrorText(QString::fromStdString(*error));
    // The account server's text, shown as it came.
    m_field->errorLabel()->setTextFormat(Qt::PlainText);
}

void showAddTrustedUserDialog(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        log::error(kLogTarget, "add a trusted user: no dialog manager before start-up");
        return;
    }
    auto shown = root->dialogManager().show<bool>([&instance](DialogContext<bool>& context) -> QWidget* {
        auto close = [context]() mutable { context.close(); };
        auto* content = new AddTrustedUserDialog(instance, close);
        AlertDialogSpec spec;
        spec.title = dialogTitle(instance, "Add a trusted user");
        spec.content = content;
        spec.contentBoxConstraints = {AddTrustedUserDialog::kMinWidth, AddTrustedUserDialog::kMaxWidth};
        spec.actions = {content->cancelButton(), content->addButton()};
        // The spec can outlive the content widget, hence the guarded pointer.
        spec.onSubmit = [content = QPointer<AddTrustedUserDialog>(content)] {
            if (content) {
                content->submit();
            }
        };
        spec.onCancel = close;
        fitDialogToContent(instance, content);
        return new CustomAlertDialog(instance, std::move(spec));
    });
    (void)shown;
}

} // namespace ui
