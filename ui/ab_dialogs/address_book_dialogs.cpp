/*
 * Builds the address book's dialogs and the input widgets they share. Each dialog function looks
 * up the root FFI, does nothing without it, and passes the dialog manager a builder that lays out
 * the content and returns a CustomAlertDialog. Pressing OK spawns a coroutine that raises a shared
 * progress flag, awaits the model and closes the dialog through its copied context. State that
 * must outlive the function call is held in shared pointers or copies, while widgets needed later
 * are reached through QPointer, which turns null when the widget is destroyed.
 */
#include "address_book_dialogs.h"

#include "flow_layout.h"

#include <address_book_tag.h>
#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <dialog_parts.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <theme.h>
#include <toasts.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::ab_dialogs";
// The address-book and key glyphs of the titles, in both themes.
constexpr QRgb kTitleGlyphColour = 0xFF2F628C;
// The top byte is alpha, here 0xFF for opaque, and QColor::fromRgba keeps it.
constexpr QRgb kAmber = 0xFFFFC107;

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

void redToast(UiInstance& instance, const std::string& text)
{
    showToast(instance, text, kToastAlignment, MyTheme::current(instance).scheme.error);
}

// Progress shown by a bar that follows the flag while both live.
QProgressBar* progressOf(const std::shared_ptr<Rx<bool>>& flag)
{
    auto* bar = linearProgress(flag->get());
    // The connection belongs to the flag, so a strong pointer in the lambda would make the flag
    // keep itself alive; the weak one avoids that cycle. Naming the bar as context drops the
    // connection when the bar is destroyed.
    QObject::connect(flag.get(), &RxBase::changed, bar, [bar, weak = std::weak_ptr<Rx<bool>>(flag)] {
        if (auto f = weak.lock()) {
            bar->setVisible(f->get());
        }
    });
    return bar;
}

// "Cancel" and "OK", which Enter presses too.
AlertDialogSpec cancelAndOk(UiInstance& instance, DialogContext<bool>& context, QWidget* content,
                            std::function<void()> submit)
{
    // The same callback goes to the button and to onSubmit, so a state that disables the button
    // does not stop Enter; a submit that must refuse some input has to check it itself.
    AlertDialogSpec spec = cancelAndPrimary(instance, context, content, dialogButton(instance, "OK", submit));
    spec.onSubmit = submit;
    return spec;
}

// Adds the peers to the named book and reports the outcome in a toast; true only when the model
// gave no error. The peers and the name are taken by value because a coroutine keeps its
// parameters in its frame, where they survive the suspension.
Task<bool> addTo(UiInstance& instance, std::vector<Peer> peers, std::string name)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return false;
    }
    std::vector<nlohmann::ordered_json> json;
    for (const auto& peer : peers) {
        auto object = peer.toJson();
        // The stored password and hash do not travel with a peer into the other book.
        object.erase("password");
        object.erase("hash");
        json.push_back(std::move(object));
    }
    const auto error = co_await root->abModel.addPeersTo(std::move(json), name);
    if (error) {
        redToast(instance, *error);
        co_return false;
    }
    showToast(instance, translate(instance, "Successful"));
    co_return true;
}

// What the add dialog's widgets and its submit coroutine share. `chosen` holds the untranslated
// book name, which the model expects, while the combo box shows the translated one. `books` does
// not own the combo box, so the state cannot keep a closed dialog's widget alive.
struct AddPeersState
{
    std::vector<Peer> peers;
    std::vector<std::string> offered;
    std::string chosen;
    QPointer<QComboBox> books;
    std::shared_ptr<Rx<bool>> progress = std::make_shared<Rx<bool>>(false);
};

Task<void> submitAddPeers(UiInstance& instance, std::shared_ptr<AddPeersState> state, DialogContext<bool> context)
{
    if (!state->books) {
        co_return;
    }
    const std::string typed = state->books->currentText().toStdString();
    // The box is editable, so its text can differ from the last picked entry. Only text equal to
    // the chosen book's displayed name is accepted: with "Work" chosen, a leftover "Wor" gives the
    // red toast and the dialog stays open.
    if (typed != AbModel::translatedName(instance, state->chosen)) {
        redToast(instance, "illegal address book name: " + typed);
        co_return;
    }
    state->progress->set(true);
    // The peers are copied into the call, not moved, so after a failure the dialog stays open and
    // OK can try again with the same list.
    if (co_await addTo(instance, state->peers, state->chosen)) {
        context.close(true);
    }
    state->progress->set(false);
}

} // namespace

// Wraps the caller's edit in a row with an eye button that shows or hides the text. The row's
// layout takes the edit over as a child, so the caller must not delete it, and the edit and the
// eye go away together.
QWidget* abPasswordInput(UiInstance& instance, QLineEdit* edit)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit, 1);
    auto* eye = new QToolButton;
    eye->setObjectName("passwordEye");
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    IconGlyph::applyFont(*eye, 20, MyTheme::current(instance).scheme.onSurfaceVariant);
    // The glyph tells the present state, not what a click will do: an open eye while the text is
    // readable. It is derived from the echo mode each time, so there is no separate flag to keep
    // in step.
    auto show = [eye, edit] {
        const bool shown = edit->echoMode() == QLineEdit::Normal;
        const char32_t glyph = shown ? icons::kVisibility : icons::kVisibilityOff;
        eye->setText(IconGlyph::text(glyph));
        eye->setProperty("codePoint", quint32(glyph));
    };
    show();
    QObject::connect(eye, &QToolButton::clicked, eye, [edit, show] {
        edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        show();
    });
    layout->addWidget(eye);
    return row;
}

QWidget* abShareWarning(UiInstance& instance)
{
    auto* row = new QWidget;
    row->setObjectName("shareWarning");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(4);
    layout->addWidget(IconGlyph::label(icons::kInfo, 20, QColor::fromRgba(kAmber)), 0, Qt::AlignTop);
    layout->addWidget(selectableText(translated(instance, "share_warning_tip"), 12), 1);
    return row;
}

// Makes a note editor that keeps its text within kNoteMaxLength and grows from one to three lines.
// `changed` receives the length after any cut, and is first called before this function returns,
// so whatever it touches must already exist.
QPlainTextEdit* abNoteField(const QString& text, std::function<void(int)> changed)
{
    auto* edit = new QPlainTextEdit(text);
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // The height beyond the text lines. With a document margin of 4 and a frame width of 1 it is 2
    // * (4 + 1) + 14 = 24, so at a line spacing of 16 the field is 40 high for one line and 72 for
    // three.
    const int frame = 2 * (int(edit->document()->documentMargin()) + edit->frameWidth()) + 14;
    auto limit = [edit, line, frame, changed = std::move(changed)] {
        QString typed = edit->toPlainText();
        if (typed.size() > kNoteMaxLength) {
            int cut = kNoteMaxLength;
            // Lengths count UTF-16 units, and a character outside the basic plane takes two. If
            // the limit falls between the two, the first half is dropped as well, leaving one unit
            // less than the limit instead of a broken character.
            if (typed[cut - 1].isHighSurrogate()) {
                --cut;
            }
            typed.truncate(cut);
            // setPlainText would emit textChanged and enter this lambda again. It also puts the
            // cursor at the start, hence the move to the end, where typing can go on.
            const QSignalBlocker blocker(edit);
            edit->setPlainText(typed);
            edit->moveCursor(QTextCursor::End);
        }
        if (changed) {
            changed(int(typed.size()));
        }
        // The layout of a plain text edit gives the document height in lines, not pixels, so it
        // can be clamped to 1 to 3 directly.
        const int lines = std::clamp(int(edit->document()->size().height()), 1, 3);
        edit->setFixedHeight(lines * line + frame);
    };
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, limit);
    // No signal has fired for the initial text, so this call trims it, reports its length and sets
    // the first height.
    limit();
    return edit;
}

// Lets the user toggle the current book's tags and passes the whole resulting selection, not the
// difference, to `submit`. A tag in `tags` that the book does not list gets no chip, but stays in
// the selection and is submitted with it.
void editAbTagDialog(UiInstance& instance, std::vector<std::string> tags,
                     std::function<Task<void>(std::vector<std::string>)> submit)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    auto chosen = std::make_shared<RxList<std::string>>();
    chosen->set(std::move(tags));
    auto progress = std::make_shared<Rx<bool>>(false);
    const std::vector<std::string> bookTags = root->abModel.current().tags.get();
    (void)root->dialogManager().show<bool>(
        [&instance, chosen, progress, bookTags, submit](DialogContext<bool>& context) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 8, 0, 8);
            auto* chips = new QWidget;
            chips->setObjectName("tagChips");
            auto* flow = new FlowLayout(8, chips);
            for (const auto& tag : bookTags) {
                flow->addWidget(new AddressBookTag(instance, tag, *chosen, [chosen, tag] {
                    // Edits a copy and sets it back as a whole. With a and b chosen, a click on a
                    // leaves b, and a second click gives b, a: a tag chosen again moves to the
                    // end.
                    std::vector<std::string> names = chosen->get();
                    auto it = std::find(names.begin(), names.end(), tag);
                    if (it != names.end()) {
                        names.erase(it);
                    } else {
                        names.push_back(tag);
                    }
                    chosen->set(std::move(names));
                }));
            }
            column->addWidget(chips);
            column->addWidget(progressOf(progress));
            auto ok = [&instance, chosen, progress, submit, context] {
                // The coroutine lambda captures nothing and takes all it needs as parameters.
                // Captures would live in the temporary lambda object and be gone after the first
                // suspension, whereas parameters are kept in the coroutine's frame.
                instance.spawn(
                    [](std::shared_ptr<RxList<std::string>> chosen, std::shared_ptr<Rx<bool>> progress,
                       std::function<Task<void>(std::vector<std::string>)> submit,
                       DialogContext<bool> context) -> Task<void> {
                        progress->set(true);
                        co_await submit(chosen->get());
                        // `submit` returns no result, so the dialog closes once it has finished,
                        // whatever came of it.
                        context.close(true);
                    }(chosen, progress, submit, context),
                    "address book: tags");
            };
            AlertDialogSpec spec = cancelAndOk(instance, context, content, ok);
            spec.title = dialogTitle(instance, "Edit Tag");
            return new CustomAlertDialog(instance, std::move(spec));
        });
}

Task<void> addPeersToAbDialog(UiInstance& instance, std::vector<Peer> peers)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return;
    }
    AbModel& model = root->abModel;
    // With the personal book as the only one there is nothing to choose, so the peers are added
    // without a dialog.
    if (model.addressbooks.get().size() == 1 && model.current().isPersonal()) {
        co_await addTo(instance, std::move(peers), model.currentName.get());
        co_return;
    }
    auto state = std::make_shared<AddPeersState>();
    state->peers = std::move(peers);
    state->offered = model.addressBooksCanWrite();
    state->chosen = model.currentName.get();
    // On the address book tab the current book is the one being shown, so it is not offered as a
    // destination.
    if (root->peerTabModel.isCurrentTab(PeerTabIndex::ab)) {
        std::erase(state->offered, model.currentName.get());
    }
    if (state->offered.empty()) {
        log::debug(kLogTarget, "no address book to add peers to, should not happen");
        co_return;
    }
    // The preset must be one of the offered books. On the address book tab with A current and A
    // and B writable, only B is left, so the choice moves from A to B.
    if (std::find(state->offered.begin(), state->offered.end(), state->chosen) == state->offered.end()) {
        state->chosen = state->offered.front();
    }
    (void)root->dialogManager().show<bool>([&instance, state](DialogContext<bool>& context) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* books = new QComboBox;
        books->setObjectName("addressBooks");
        books->setEditable(true);
        books->setInsertPolicy(QComboBox::NoInsert);
        for (const auto& name : state->offered) {
            // The item shows the translated name and carries the real one as data, which is what a
            // selection stores in the state.
            books->addItem(QString::fromStdString(AbModel::translatedName(instance, name)),
                           QString::fromStdString(name));
        }
        books->completer()->setFilterMode(Qt::MatchContains);
        books->completer()->setCompletionMode(QCompleter::PopupCompletion);
        // The check above made sure that the chosen name is in the list, so this distance is a
        // valid index. Setting it from code does not emit `activated`, which is why `chosen` had
        // to be right beforehand.
        books->setCurrentIndex(
            int(std::find(state->offered.begin(), state->offered.end(), state->chosen) - state->offered.begin()));
        QObject::connect(books, &QComboBox::activated, books, [books, state](int index) {
            state->chosen = books->itemData(index).toString().toStdString();
        });
        state->books = books;
        column->addWidget(books);
        column->addWidget(progressOf(state->progress));
        AlertDialogSpec spec = cancelAndOk(instance, context, content, [&instance, state, context] {
            instance.spawn(submitAddPeers(instance, state, context), "address book: add peers");
        });
        spec.title =
            glyphTitle(instance, icons::kAddressBook, QColor::fromRgba(kTitleGlyphColour), "Add to address book");
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

void editAbPeerNoteDialog(UiInstance& instance, std::string id)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    const std::string note = root->abModel.getPeerNote(id);
    auto progress = std::make_shared<Rx<bool>>(false);
    (void)root->dialogManager().show<bool>([&instance, id, note, progress](DialogContext<bool>& context) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(translated(instance, "Note"));
        column->addWidget(label);
        // Created before the editor because abNoteField calls the callback at once; the layout
        // still places the counter below the field.
        auto* counter = new QLabel;
        counter->setObjectName("noteCounter");
        counter->setAlignment(Qt::AlignRight);
        auto* edit = abNoteField(QString::fromStdString(note), [counter](int length) {
            counter->setText(QString("%1/%2").arg(length).arg(kNoteMaxLength));
        });
        edit->setObjectName("noteInput");
        column->addWidget(edit);
        column->addWidget(counter);
        column->addWidget(progressOf(progress));
        QPointer<QPlainTextEdit> input = edit;
        auto submit = [&instance, id, progress, input, context] {
            if (!input) {
                return;
            }
            // The text is read from the field now and passed by value, so the task does not depend
            // on the widget while it waits.
            instance.spawn(
                [](UiInstance& instance, std::string id, std::string text, std::shared_ptr<Rx<bool>> progress,
                   DialogContext<bool> context) -> Task<void> {
                    progress->set(true);
                    if (FFI* root = globalFFI(instance)) {
                        co_await root->abModel.changeNote(std::move(id), std::move(text));
                    }
                    // Closes after the attempt even when the root lookup found nothing, so the
                    // progress bar cannot stay up in an open dialog.
                    context.close(true);
                }(instance, id, input->toPlainText().toStdString(), progress, context),
                "address book: note");
        };
        AlertDialogSpec spec = cancelAndOk(instance, context, content, submit);
        spec.title = dialogTitle(instance, "Edit note");
        // Posted to the scheduler because the edit is not yet part of a dialog here; the QPointer
        // covers the case that it is gone when the task runs.
        instance.scheduler().post([input] {
            if (input) {
                input->setFocus(Qt::OtherFocusReason);
                input->moveCursor(QTextCursor::End);
            }
        });
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

// Sets, changes or removes the password stored for one peer in the named book. An existing
// password is never put into the field; it only decides the title and whether there is a "Remove"
// button.
void setSharedAbPasswordDialog(UiInstance& instance, std::string abName, Peer peer)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        return;
    }
    const bool hasPassword = !peer.password.empty();
    const bool personal = root->abModel.current().isPersonal();
    auto progress = std::make_shared<Rx<bool>>(false);
    (void)root->dialogManager().show<bool>(
        [&instance, abName, peer, hasPassword, personal, progress](DialogContext<bool>& context) -> QWidget* {
            // Shared by OK and "Remove": a typed password is stored, and an empty string stands
            // for removal.
            auto set = [&instance, abName, id = peer.id, progress, context](std::string password) {
                instance.spawn(
                    [](UiInstance& instance, std::string abName, std::string id, std::string password,
                       std::shared_ptr<Rx<bool>> progress, DialogContext<bool> context) -> Task<void> {
                        progress->set(true);
                        FFI* root = globalFFI(instance);
                        // Without a root the right side is not evaluated, and `changed` is false.
                        // The dialog closes either way; only a real change brings the success
                        // toast.
                        const bool changed = root && co_await root->abModel.changeSharedPassword(
                                                         std::move(abName), std::move(id), std::move(password));
                        progress->set(false);
                        if (changed) {
                            showToast(instance, translate(instance, "Successful"));
                        }
                        context.close(true);
                    }(instance, abName, id, std::move(password), progress, context),
                    "address book: shared password");
            };
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto* edit = new QLineEdit;
            edit->setObjectName("sharedPassword");
            column->addWidget(abPasswordInput(instance, edit));
            if (!personal) {
                column->addWidget(abShareWarning(instance));
            }
            column->addWidget(progressOf(progress));

            QPointer<QLineEdit> input = edit;
            auto ok = [set, input]() {
                // Enter reaches this callback even while OK is disabled. Without the test for
                // empty text, Enter in an untouched field would do the same as "Remove".
                if (input && !input->text().isEmpty()) {
                    set(input->text().toStdString());
                }
            };
            AlertDialogSpec spec = cancelAndOk(instance, context, content, ok);
            // Relies on the OK button being the last action and a QPushButton. It starts disabled
            // because the field starts empty, and then follows the text.
            auto* okButton = qobject_cast<QPushButton*>(spec.actions.back());
            okButton->setEnabled(false);
            QObject::connect(edit, &QLineEdit::textChanged, okButton,
                             [okButton](const QString& text) { okButton->setEnabled(!text.isEmpty()); });
            if (hasPassword) {
                ButtonStyle red;
                red.background = Qt::red;
                red.foreground = Qt::white;
                DialogButtonOptions options;
                options.buttonStyle = red;
                // Goes in at position 1, right after the first action, so OK remains the last.
                spec.actions.insert(spec.actions.begin() + 1, dialogButton(
                                                                  instance, "Remove", [set] { set(""); }, options));
            }
            spec.title = glyphTitle(instance, icons::kKey, QColor::fromRgba(kTitleGlyphColour),
                                    hasPassword ? "Change Password" : "Set shared password");
            instance.scheduler().post([input] {
                if (input) {
                    input->setFocus(Qt::OtherFocusReason);
                }
            });
            return new CustomAlertDialog(instance, std::move(spec));
        });
}

} // namespace ui
