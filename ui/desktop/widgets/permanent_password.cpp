/*
 * Shows the buttons that set, change or remove the permanent password, and the dialogs behind
 * them. The row asks the core whether a password is set and builds its buttons from the answer;
 * after a successful save or an attempted removal it asks again. The calls that read this state or
 * store a password are awaited in spawned coroutines, so widgets may be gone when an answer
 * arrives: they are held by QPointer and tested after the wait. The password itself is checked in
 * the dialog's content widget, and storing an empty one is how it is removed.
 */
#include "permanent_password.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <password_rules.h>
#include <password_strength_indicator.h>
#include <platform_ffi.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::permanent_password";
constexpr const char* kSetKey = "local-permanent-password-set";
constexpr int kDialogWidth = 400;
constexpr int kConfirmWidth = 500;

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

QString prompt(UiInstance& instance, const QString& what)
{
    return translated(instance, "Prompt") + ": " + what;
}

// Gives three results: true for the exact answer "true", false for other answers, and nothing when
// the call failed. The dialog treats nothing as not set, while the button row keeps what it shows.
Task<std::optional<bool>> readIsSet(UiInstance& instance)
{
    auto answer = co_await callCore(instance, [](auto& core) { return core.mainGetCommon(kSetKey); });
    if (!answer) {
        log::warn(kLogTarget, std::string(kSetKey) + " failed: " + answer.error().message);
        co_return std::nullopt;
    }
    co_return *answer == "true";
}

// `password` is a value in the coroutine's frame, so the lambda's reference to it stays valid
// during the wait. False means either that the call failed or that the core answered false;
// callers treat both as a failure.
Task<bool> storePassword(UiInstance& instance, std::string password)
{
    auto stored = co_await callCore(
        instance, [&password](auto& core) { return core.mainSetPermanentPasswordWithResult(password); });
    // The error names the call only: the password stays out of the log.
    if (!stored) {
        log::warn(kLogTarget, "mainSetPermanentPasswordWithResult failed: " + stored.error().message);
        co_return false;
    }
    co_return *stored;
}

QPushButton* tonalButton(UiInstance& instance, const std::string& label, std::function<void()> onPressed)
{
    auto* button = new QPushButton(translated(instance, label));
    // Named after the untranslated label, so the name is the same in every language.
    button->setObjectName(QString::fromStdString("passwordButton:" + label));
    QColor disabled = MyTheme::current(instance).scheme.onSurface;
    disabled.setAlphaF(0.38);
    // The colour has to be written with its alpha, which plain name() would drop. An alpha of 0.38
    // is 97 of 255, so black becomes #61000000.
    button->setStyleSheet(
        "QPushButton { " + varnoTonalButtonStyle(instance).declarations() +
        " padding: 6px 16px; border: none; } QPushButton:disabled { color: " + disabled.name(QColor::HexArgb) + "; }");
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    QObject::connect(button, &QPushButton::clicked, button, std::move(onPressed));
    return button;
}

// Starts hidden and takes no room in the column until showError gives it a text. Plain text format
// keeps a message from being read as markup.
QLabel* errorLabel(UiInstance& instance, const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1;").arg(MyTheme::current(instance).scheme.error.name()));
    label->hide();
    return label;
}

// An empty text hides the label, so showError(label, {}) is how a message is cleared.
void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QLineEdit* hiddenField(UiInstance& instance, const char* label, const char* name, int maxLength)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    // The visible label is a separate widget with no link to the field, so a screen reader gets
    // the field's name from here.
    field->setAccessibleName(translated(instance, label));
    field->setEchoMode(QLineEdit::Password);
    // The bullet, whatever the style's own password character.
    field->setStyleSheet("lineedit-password-character: 8226;");
    // A length of 0 means no limit is known, and the field keeps QLineEdit's default of 32767.
    if (maxLength > 0) {
        field->setMaxLength(maxLength);
    }
    return field;
}

QLabel* fieldLabel(UiInstance& instance, const char* key)
{
    auto* label = new QLabel(translated(instance, key));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The dialog's working state: its widgets live as long as the dialog.
class SetPasswordContent : public QWidget
{
public:
    // `m_rules` and `m_trimmed` are ready before the body runs. The strength indicator is given
    // `*m_trimmed`, and the chips are made from the rules.
    SetPasswordContent(UiInstance& instance, int maxLength)
        : m_instance(instance)
        , m_rules(setPasswordRules())
    {
        setObjectName("setPasswordContent");
        setFixedWidth(kDialogWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_password = hiddenField(instance, "Password", "passwordField", maxLength);
        m_passwordError = errorLabel(instance, "passwordError");
        m_indicator = new PasswordStrengthIndicator(instance, *m_trimmed);
        m_confirmation = hiddenField(instance, "Confirmation", "confirmationField", maxLength);
        m_confirmationError = errorLabel(instance, "confirmationError");
        column->addWidget(fieldLabel(instance, "Password"));
        column->addWidget(m_password);
        column->addWidget(m_passwordError);
        column->addWidget(m_indicator);
        column->addWidget(fieldLabel(instance, "Confirmation"));
        column->addWidget(m_confirmation);
        column->addWidget(m_confirmationError);
        auto* chips = new QHBoxLayout;
        chips->setSpacing(6);
        // Makes one chip for each rule in the same order, since showChips pairs chip and rule by
        // index. It must therefore finish before the first showChips call below.
        for (std::size_t i = 0; i < m_rules.size(); ++i) {
            auto* chip = new QLabel;
            chip->setObjectName(QString("ruleChip%1").arg(i));
            chip->setTextFormat(Qt::PlainText);
            m_chips.push_back(chip);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
        showChips();
        connect(m_password, &QLineEdit::textChanged, this, [this](const QString& text) {
            // Set first, because showChips validates `m_trimmed` and not the field: the other way
            // round the chips would be one keystroke behind.
            m_trimmed->set(text.trimmed());
            showError(m_passwordError, {});
            showChips();
            updateCanSubmit();
        });
        // Clears its own message and leaves the password's, which still applies to the text in the
        // other field.
        connect(m_confirmation, &QLineEdit::textChanged, this, [this] {
            showError(m_confirmationError, {});
            updateCanSubmit();
        });
        m_password->setFocus();
    }
    // Qt deletes child widgets in the QWidget base destructor, after this class's members are
    // destroyed, so `m_trimmed` would be gone while the indicator still existed. Deleting a child
    // by hand also takes it off its parent's list, so it is not deleted twice.
    ~SetPasswordContent() override
    {
        // The meter watches the trimmed password: it goes first.
        delete m_indicator;
    }

    bool canSubmit() const { return m_canSubmit; }
    QLineEdit& confirmation() { return *m_confirmation; }
    // The button is created outside this widget, hence the guarded pointer. It starts disabled,
    // because both fields are empty and `m_canSubmit` is still false.
    void setSaveButton(QPushButton* save)
    {
        m_save = save;
        m_save->setEnabled(m_canSubmit);
    }

    // Checks the rules and the confirmation; the trimmed password to store when both pass.
    std::optional<std::string> check()
    {
        // Clears what an earlier attempt left, so the messages shown belong to this check.
        showError(m_passwordError, {});
        showError(m_confirmationError, {});
        // Spaces at both ends do not count: " abc " is checked, compared and stored as "abc".
        const QString password = m_password->text().trimmed();
        // An empty password skips the rules. Through submit() it still cannot be stored:
        // canSubmit() needs text in one of the fields, so the confirmation then holds some and the
        // comparison below fails.
        if (!password.isEmpty()) {
            QStringList failing;
            // Goes through the rules to the end instead of stopping at the first failure, so one
            // message names every rule that is not met.
            for (const auto& rule : m_rules) {
                if (!rule->validate(password)) {
                    failing << rule->name(m_instance);
                }
            }
            if (!failing.isEmpty()) {
                showError(m_passwordError, prompt(m_instance, failing.join(", ")));
                return std::nullopt;
            }
        }
        if (m_confirmation->text().trimmed() != password) {
            showError(m_confirmationError,
                      prompt(m_instance, translated(m_instance, "The confirmation is not identical.")));
            return std::nullopt;
        }
        return password.toStdString();
    }
    void failed() { showError(m_passwordError, prompt(m_instance, translated(m_instance, "Failed"))); }

private:
    void updateCanSubmit()
    {
        // Text in either field is enough. With "abc" and an empty confirmation Save is enabled,
        // and pressing it brings up the message about the confirmation.
        m_canSubmit = !m_password->text().trimmed().isEmpty() || !m_confirmation->text().trimmed().isEmpty();
        if (m_save) {
            m_save->setEnabled(m_canSubmit);
        }
    }
    void showChips()
    {
        const auto& scheme = MyTheme::current(m_instance).scheme;
        for (std::size_t i = 0; i < m_rules.size(); ++i) {
            // Uses the same trimmed text and the same rules as check(), so a chip marked as
            // passing agrees with what Save will accept.
            const bool passes = m_rules[i]->validate(m_trimmed->get());
            m_chips[i]->setText(QString(passes ? "✓ " : "✗ ") + m_rules[i]->name(m_instance));
            m_chips[i]->setProperty("passes", passes);
            m_chips[i]->setStyleSheet(
                passes ? QString("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;")
                             .arg(scheme.secondaryContainer.name(), scheme.onSecondaryContainer.name())
                       : QString("border: 1px solid %1; border-radius: 8px; padding: 2px 8px;")
                             .arg(scheme.outline.name()));
        }
    }

    UiInstance& m_instance;
    std::vector<std::unique_ptr<ValidationRule>> m_rules;
    std::unique_ptr<Rx<QString>> m_trimmed = std::make_unique<Rx<QString>>();
    QLineEdit* m_password;
    QLabel* m_passwordError;
    PasswordStrengthIndicator* m_indicator;
    QLineEdit* m_confirmation;
    QLabel* m_confirmationError;
    std::vector<QLabel*> m_chips;
    QPointer<QPushButton> m_save;
    bool m_canSubmit = false;
};

// Takes its arguments by value because it goes on after the handler that started it has returned.
// The content is a guarded pointer, as the dialog can close while the core is storing.
Task<void> submit(UiInstance& instance, QPointer<SetPasswordContent> content, DialogContext<bool> context,
                  std::function<void()> onSaved)
{
    // Enter reaches this without going through the Save button, so the button's disabled state
    // alone would not stop a submit with both fields empty.
    if (!content || !content->canSubmit()) {
        co_return;
    }
    std::optional<std::string> password = content->check();
    if (!password) {
        co_return;
    }
    const bool saved = co_await storePassword(instance, std::move(*password));
    if (saved) {
        // Runs even when the dialog's content is already gone, because the password has been
        // stored and the caller still has to refresh.
        if (onSaved) {
            onSaved();
        }
        // The dialog closes on success alone. After a failure it stays open with the typed text,
        // and the message goes under the password field.
        context.close(true);
    } else if (content) {
        content->failed();
    }
}

} // namespace

// Asks the core before it builds the dialog, since the title depends on the answer. If that read
// fails, the title is "Set Password".
Task<void> setPasswordDialog(UiInstance& instance, std::function<void()> onSaved)
{
    const std::optional<bool> isSet = co_await readIsSet(instance);
    const auto maxLength = callCore(instance, [](auto& core) { return core.mainMaxEncryptLen(); });
    // The smaller value is taken while still 64 bits wide, so the cast to int cannot overflow:
    // 40000 becomes 32767. A failed call or an answer of 0 gives 0, which leaves the field's own
    // limit in place.
    const int longest = maxLength && *maxLength > 0 ? int(std::min<std::uint64_t>(*maxLength, 32767)) : 0;
    FFI* root = globalFFI(instance);
    // Without the root object there is no dialog manager. The coroutine then ends quietly and
    // `onSaved` is not called.
    if (!root) {
        co_return;
    }
    (void)root->dialogManager().show<bool>(
        [&instance, set = isSet.value_or(false), longest, onSaved](DialogContext<bool>& context) -> QWidget* {
            auto* content = new SetPasswordContent(instance, longest);
            QPointer<SetPasswordContent> guard(content);
            // Copied into the Save button, the Enter key of the confirmation field and the
            // dialog's submit handler, so these three ways run the same checks. It holds the
            // content by guarded pointer because a copy may outlive it.
            auto doSubmit = [&instance, guard, context, onSaved] {
                instance.spawn(submit(instance, guard, context, onSaved), "permanent password: save");
            };
            auto cancel = [context]() mutable { context.close(false); };
            auto* save = dialogButton(instance, "Save", doSubmit);
            content->setSaveButton(save);
            QObject::connect(&content->confirmation(), &QLineEdit::returnPressed, content, doSubmit);
            auto* title = new QLabel(translated(instance, set ? "Change Password" : "Set Password"));
            title->setObjectName("setPasswordTitle");
            title->setTextFormat(Qt::PlainText);
            QFont font = title->font();
            font.setPixelSize(18);
            font.setWeight(QFont::DemiBold);
            title->setFont(font);
            AlertDialogSpec spec;
            spec.title = title;
            spec.content = content;
            // Equal to the fixed width the content gives itself, so the two have to change
            // together.
            spec.contentBoxConstraints = BoxConstraints::exactly(kDialogWidth);
            spec.actions.push_back(dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()));
            spec.actions.push_back(save);
            spec.onSubmit = doSubmit;
            spec.onCancel = cancel;
            return new CustomAlertDialog(instance, std::move(spec));
        });
}

// The first rebuild() runs while the state is unknown and leaves an empty row of kPendingHeight.
// The buttons come once refresh() has its answer.
PermanentPasswordButtons::PermanentPasswordButtons(UiInstance& instance, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_enabled(enabled)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    rebuild();
    instance.spawn(refresh(), "permanent password: refresh");
}

Task<void> PermanentPasswordButtons::refresh()
{
    // Taken before the wait, as is the instance reference: the row may be destroyed meanwhile, and
    // after the wait `this` must not be used until `self` has been tested.
    QPointer<PermanentPasswordButtons> self(this);
    UiInstance& instance = m_instance;
    const std::optional<bool> isSet = co_await readIsSet(instance);
    // A failed read leaves the row as it was, whether pending or with the buttons of the last
    // known state.
    if (!self || !isSet) {
        co_return;
    }
    self->m_set = *isSet;
    self->rebuild();
}

void PermanentPasswordButtons::rebuild()
{
    // Later, not now: the rebuild may come from within one of the buttons.
    for (QWidget* old : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden at once, because deleteLater() leaves the widget alive until the event loop runs
        // and it would take up room beside the new buttons.
        old->hide();
        old->deleteLater();
    }
    // No value means the core has not answered yet. The fixed height keeps a place for the buttons
    // meanwhile.
    if (!m_set) {
        setFixedHeight(kPendingHeight);
        return;
    }
    // setFixedHeight() set both the minimum and the maximum, so both are released; otherwise the
    // row would keep the pending height.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    QPointer<PermanentPasswordButtons> self(this);
    UiInstance& instance = m_instance;
    // Captures a guarded pointer, since the dialog is not part of this row and may save after the
    // row is gone. The password is then stored all the same and just the refresh is left out.
    auto open = [&instance, self] {
        instance.spawn(setPasswordDialog(instance,
                                         [&instance, self] {
                                             if (self) {
                                                 instance.spawn(self->refresh(), "permanent password: refresh");
                                             }
                                         }),
                       "permanent password: dialog");
    };
    std::vector<QPushButton*> buttons;
    if (*m_set) {
        buttons.push_back(tonalButton(instance, "Change Password", open));
        // A plain `this` is enough here: the button is a child of the row, and its click
        // connection ends with the button.
        buttons.push_back(tonalButton(instance, "Remove password", [this] { remove(); }));
    } else {
        buttons.push_back(tonalButton(instance, "Set Password", open));
    }
    for (QPushButton* button : buttons) {
        button->setEnabled(m_enabled);
        m_row->addWidget(button);
    }
    m_row->addStretch(1);
}

void PermanentPasswordButtons::remove()
{
    FFI* root = globalFFI(m_instance);
    // Checks `m_enabled` again, so a direct call on a disabled row opens nothing either.
    if (!root || !m_enabled) {
        return;
    }
    UiInstance& instance = m_instance;
    QPointer<PermanentPasswordButtons> self(this);
    (void)root->dialogManager().show<bool>([&instance, self](DialogContext<bool>& context) -> QWidget* {
        auto cancel = [context]() mutable { context.close(false); };
        auto doRemove = [&instance, self, context] {
            // The coroutine lambda captures nothing and gets what it needs as arguments. Arguments
            // are copied into the coroutine's frame, while captures would stay in this temporary
            // lambda object, which is gone once the statement ends, although the coroutine may
            // still be waiting.
            instance.spawn(
                [](UiInstance& in, QPointer<PermanentPasswordButtons> buttons,
                   DialogContext<bool> dialog) -> Task<void> {
                    const bool removed = co_await storePassword(in, std::string());
                    // Closes whatever the outcome, so a failure is told by a toast and not inside
                    // the dialog as in the save path.
                    dialog.close(true);
                    if (!removed) {
                        showToast(in, translate(in, "Failed"));
                    }
                    // Tested after the wait, as the row may have gone. It refreshes after a
                    // failure too, so the buttons follow what the core reports and not an assumed
                    // removal.
                    if (buttons) {
                        co_await buttons->refresh();
                    }
                }(instance, self, context),
                "permanent password: remove");
        };
        auto* text = new QLabel(translated(instance, "varno-remove-password-tip"));
        text->setObjectName("removePasswordTip");
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        auto* title = new QLabel(translated(instance, "varno-remove-password-confirm"));
        title->setTextFormat(Qt::PlainText);
        AlertDialogSpec spec;
        spec.title = title;
        spec.content = text;
        spec.contentBoxConstraints = BoxConstraints::upTo(kConfirmWidth);
        spec.actions.push_back(dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()));
        spec.actions.push_back(dialogButton(instance, "Remove", doRemove));
        spec.onSubmit = doRemove;
        spec.onCancel = cancel;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
