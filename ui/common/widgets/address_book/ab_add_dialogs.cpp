#include "ab_add_dialogs.h"

#include "address_book_rules.h"

#include <address_book_dialogs.h>
#include <address_book_tag.h>
#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <dialog_parts.h>
#include <ffi.h>
#include <flow_layout.h>
#include <formatted_line_edit.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <input_formatters.h>
#include <spawn_then.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr int kLabelWidth = 100;
constexpr int kFieldWidth = 200;

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

AlertDialogSpec cancelAndOk(UiInstance& instance, DialogContext<bool>& context, QWidget* content,
                            std::function<void()> submit)
{
    AlertDialogSpec spec = cancelAndPrimary(instance, context, content, dialogButton(instance, "OK", submit));
    spec.onSubmit = std::move(submit);
    return spec;
}

// A progress bar that follows the flag while both live.
QProgressBar* progressOf(const std::shared_ptr<Rx<bool>>& flag)
{
    auto* bar = linearProgress(flag->get());
    bar->setObjectName("progress");
    QObject::connect(flag.get(), &RxBase::changed, bar, [bar, weak = std::weak_ptr<Rx<bool>>(flag)] {
        if (auto f = weak.lock()) {
            bar->setVisible(f->get());
        }
    });
    return bar;
}

void addRow(QGridLayout* grid, QWidget* label, QWidget* field)
{
    const int row = grid->rowCount();
    label->setMinimumWidth(kLabelWidth);
    field->setMinimumWidth(kFieldWidth);
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(field, row, 1);
}

struct AddTagState
{
    QPointer<QPlainTextEdit> text;
    std::shared_ptr<Rx<bool>> progress = std::make_shared<Rx<bool>>(false);
};

void submitAddTag(UiInstance& instance, const std::shared_ptr<AddTagState>& state, DialogContext<bool> context)
{
    if (!state->text) {
        return;
    }
    state->progress->set(true);
    const QString text = state->text->toPlainText().trimmed();
    if (text.isEmpty()) {
        context.close(false);
        return;
    }
    const std::vector<std::string> names = splitTagNames(text);
    if (auto refused = refusedTagName(names, translate(instance, kUntaggedTag))) {
        showToast(instance, "Tag name cannot be \"" + *refused + "\"", kToastAlignment,
                  MyTheme::current(instance).scheme.error);
        state->progress->set(false);
        return;
    }
    if (FFI* root = globalFFI(instance); root && !names.empty()) {
        spawnThen(
            instance, root->abModel.addTags(names), [](bool) {}, "address book: add tags");
    }
    context.close(true);
}

struct AddIdState
{
    std::shared_ptr<Rx<bool>> progress = std::make_shared<Rx<bool>>(false);
    std::shared_ptr<RxList<std::string>> chosen = std::make_shared<RxList<std::string>>();
    std::vector<std::string> tagChoices;
    bool showPassword = false;
    QPointer<QLineEdit> id;
    QPointer<QLineEdit> alias;
    QPointer<QLineEdit> password;
    QPointer<QPlainTextEdit> note;
    QPointer<QLabel> error;
};

void showError(const std::shared_ptr<AddIdState>& state, const QString& text)
{
    if (state->error) {
        state->error->setText(text);
        state->error->setVisible(!text.isEmpty());
    }
}

Task<void> submitAddId(UiInstance& instance, std::shared_ptr<AddIdState> state, DialogContext<bool> context)
{
    if (!state->id || !state->alias || !state->note) {
        co_return;
    }
    state->progress->set(true);
    showError(state, {});
    const std::string id = trimID(state->id->text()).toStdString();
    FFI* root = globalFFI(instance);
    if (id.empty() || !root) {
        context.close(false);
        co_return;
    }
    AbModel& model = root->abModel;
    if (model.idContainByCurrent(id)) {
        state->progress->set(false);
        showError(state, translated(instance, "ID already exists"));
        co_return;
    }
    std::string alias = state->alias->text().trimmed().toStdString();
    // Blanks at either end of a password are part of it.
    std::string password = state->showPassword && state->password ? state->password->text().toStdString() : "";
    std::string note = state->note->toPlainText().toStdString();
    auto error =
        co_await model.addIdToCurrent(id, std::move(alias), std::move(password), state->chosen->get(), std::move(note));
    if (!error) {
        context.close(true);
        co_return;
    }
    state->progress->set(false);
    showError(state, QString::fromStdString(*error));
}

} // namespace

void abAddTag(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    auto state = std::make_shared<AddTagState>();
    (void)root->dialogManager().show<bool>([&instance, state](DialogContext<bool>& context) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* tip = new QLabel(translated(instance, "whitelist_sep"));
        tip->setWordWrap(true);
        column->addWidget(tip);
        column->addSpacing(8);
        auto* text = new QPlainTextEdit;
        text->setObjectName("tagNames");
        text->setTabChangesFocus(true);
        text->setFixedHeight(4 * text->fontMetrics().lineSpacing());
        column->addWidget(text);
        column->addSpacing(4);
        column->addWidget(progressOf(state->progress));
        state->text = text;
        AlertDialogSpec spec = cancelAndOk(instance, context, content,
                                           [&instance, state, context] { submitAddTag(instance, state, context); });
        spec.title = dialogTitle(instance, "Add Tag");
        QPointer<QPlainTextEdit> input = text;
        instance.scheduler().post([input] {
            if (input) {
                input->setFocus(Qt::OtherFocusReason);
            }
        });
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

void addIdToCurrentAb(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root || root->abModel.isCurrentAbFull()) {
        return;
    }
    auto state = std::make_shared<AddIdState>();
    state->tagChoices = root->abModel.current().tags.get();
    state->showPassword = !root->abModel.current().isPersonal();
    (void)root->dialogManager().show<bool>([&instance, state](DialogContext<bool>& context) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* grid = new QGridLayout;
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);

        auto* idLabel = new QLabel("<span style=\"color:red\">*</span>ID");
        idLabel->setTextFormat(Qt::RichText);
        idLabel->setStyleSheet("font-size: 14px;");
        auto* id = new FormattedLineEdit;
        id->setObjectName("id");
        id->addFormatter([](const EditValue& oldValue, const EditValue& newValue) {
            return IDTextInputFormatter{}.formatEditUpdate(oldValue, newValue);
        });
        state->id = id;
        addRow(grid, idLabel, id);
        auto* error = new QLabel;
        error->setObjectName("idError");
        error->setTextFormat(Qt::PlainText);
        error->setWordWrap(true);
        error->setStyleSheet("color: red;");
        error->setMaximumHeight(5 * error->fontMetrics().lineSpacing());
        error->hide();
        state->error = error;
        grid->addWidget(error, grid->rowCount(), 1);

        auto* alias = new QLineEdit;
        alias->setObjectName("alias");
        state->alias = alias;
        addRow(grid, new QLabel(translated(instance, "Alias")), alias);
        if (state->showPassword) {
            auto* password = new QLineEdit;
            password->setObjectName("password");
            state->password = password;
            addRow(grid, new QLabel(translated(instance, "Password")), abPasswordInput(instance, password));
        }
        auto* note = abNoteField({});
        note->setObjectName("note");
        state->note = note;
        addRow(grid, new QLabel(translated(instance, "Note")), note);

        if (!state->tagChoices.empty()) {
            column->addSpacing(8);
            auto* tagsLabel = new QLabel(translated(instance, "Tags"));
            tagsLabel->setObjectName("tagsLabel");
            column->addWidget(tagsLabel);
            column->addSpacing(4);
            auto* chips = new QWidget;
            chips->setObjectName("tagChips");
            auto* flow = new FlowLayout(0, chips);
            for (const auto& tag : state->tagChoices) {
                flow->addWidget(new AddressBookTag(instance, tag, *state->chosen, [chosen = state->chosen, tag] {
                    if (!chosen->remove(tag)) {
                        chosen->append(tag);
                    }
                }));
            }
            column->addWidget(chips);
        }
        column->addSpacing(4);
        if (state->showPassword) {
            column->addWidget(abShareWarning(instance));
        }
        column->addWidget(progressOf(state->progress));

        AlertDialogSpec spec = cancelAndOk(instance, context, content, [&instance, state, context] {
            instance.spawn(submitAddId(instance, state, context), "address book: add id");
        });
        spec.title = dialogTitle(instance, "Add ID");
        fitDialogToContent(instance, content);
        QPointer<QLineEdit> input = id;
        instance.scheduler().post([input] {
            if (input) {
                input->setFocus(Qt::OtherFocusReason);
            }
        });
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui
