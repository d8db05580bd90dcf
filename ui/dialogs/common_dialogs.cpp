/*
 * Builds the shared dialogs as closures handed to an OverlayDialogManager, which calls them for
 * the widget when the dialog is shown and again when it is rebuilt. Widgets do not survive a
 * rebuild, so what must last is held in shared state. The rename and delete dialogs first pick a
 * manager and give up without one; the other two take the instance from the manager they get. The
 * futures from show() are dropped, so an outcome reaches the caller through the callbacks alone.
 * Three dialogs share one Cancel and submit pair, while the session notice has a single way out.
 */
#include "common_dialogs.h"

#include "connection_seam.h"

#include <custom_alert_dialog.h>
#include <dialog_text_field.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <palette_roles.h>
#include <theme.h>
#include <translate_options.h>
#include <ui_log.h>
#include <varno_theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::dialogs";

QString translated(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

// The given manager, else the window-wide root's; none before start-up made that root.
OverlayDialogManager* managerOr(UiInstance& instance, OverlayDialogManager* given, const char* dialog)
{
    if (given) {
        return given;
    }
    if (FFI* root = globalFFI(instance)) {
        return &root->dialogManager();
    }
    // The dialogs return nothing to their callers, so this line, with the dialog's name in it, is
    // the trace a dropped request leaves.
    log::error(kLogTarget, std::string(dialog) + ": no dialog manager before start-up");
    return nullptr;
}

QLabel* titleLabel(UiInstance& instance, const char* key)
{
    auto* label = new QLabel(translated(instance, key));
    label->setFont(MyTheme::current(instance).text.titleLarge);
    return label;
}

// "Cancel" (outlined; also Escape) and the filled submit button (also Enter).
QWidget* cancelAndSubmitDialog(UiInstance& instance, AlertDialogSpec spec, const char* submitLabel,
                               std::function<void()> cancel, std::function<void()> submit)
{
    // The buttons take their callbacks before the moves below; in the other order they would be
    // given moved-from functions.
    spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                    dialogButton(instance, submitLabel, submit)};
    spec.onSubmit = std::move(submit);
    spec.onCancel = std::move(cancel);
    return new CustomAlertDialog(instance, std::move(spec));
}

constexpr int kMessageWidth = 500;

// A wrapped label as wide as its text wants, up to `maxWidth`; longer text wraps.
void widenToText(QLabel& label, int maxWidth)
{
    // Measured with the label's current font, so callers set the font first. With a limit of 500,
    // a text 320 pixels wide gets a minimum of 321, and one of 900 gets 500 and wraps.
    label.setMinimumWidth(std::min(maxWidth, QFontMetrics(label.font()).horizontalAdvance(label.text()) + 1));
}

// What the rename dialog keeps between its builds.
struct RenameState
{
    // The field's text as typed, not trimmed. It starts as the old name and follows each edit, so
    // a rebuilt field can be filled from it.
    QString text;
    // The validator's last refusal, read by the next build; a passing check resets it to none.
    std::optional<QString> error;
    bool progress = false;
};

} // namespace

void renameDialog(UiInstance& instance, const QString& oldName, std::function<void(const QString&)> onRename,
                  RenameOptions options)
{
    // Shared by the builder and the callbacks it makes: Save writes the error here and the build
    // that follows reads it.
    auto state = std::make_shared<RenameState>(RenameState{oldName, std::nullopt, false});
    OverlayDialogManager* manager = managerOr(instance, options.manager, "renameDialog");
    if (!manager) {
        return;
    }
    auto future = manager->show<bool>(
        [&instance, state, onRename = std::move(onRename), options](DialogContext<bool>& context) -> QWidget* {
            const auto cancel = [context, options]() mutable {
                if (options.onCancel) {
                    // Runs while the dialog is still open; the close comes after it.
                    options.onCancel();
                }
                context.close();
            };
            const auto submit = [context, state, onRename, options]() mutable {
                const QString name = state->text.trimmed();
                if (options.validator) {
                    // The validator sees the text as typed while onRename gets the trimmed name,
                    // so "  New name  " is checked with its spaces and saved without them. A
                    // caller that cannot take an empty name has to refuse blank text here.
                    state->error = options.validator(state->text);
                    if (state->error) {
                        // The dialog stays open: the new build shows the error and keeps the typed
                        // text, both taken from the state.
                        context.rebuild();
                        return;
                    }
                }
                state->progress = true;
                context.rebuild();
                onRename(name);
                context.close();
                state->progress = false;
            };

            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            auto* field = new DialogTextField({.title = translated(instance, "Name"), .errorText = state->error});
            field->edit().setText(state->text);
            // The limit comes after the text because setMaxLength cuts what is already there. The
            // signal is not connected yet, so the cut text is copied back by hand: with a limit of
            // 40, an old name of 50 characters leaves 40 in both the field and the state.
            if (options.maxLength) {
                field->edit().setMaxLength(*options.maxLength);
                state->text = field->edit().text();
            }
            // The field is the context object, so the connection ends with it and a field replaced
            // by a rebuild no longer writes to the state.
            QObject::connect(&field->edit(), &QLineEdit::textChanged, field,
                             [state](const QString& text) { state->text = text; });
            column->addWidget(field);
            if (state->progress) {
                auto* bar = new QProgressBar;
                // An empty range puts the bar in its busy state, which shows activity without a
                // percentage.
                bar->setRange(0, 0);
                bar->setTextVisible(false);
                column->addWidget(bar);
            }
            AlertDialogSpec spec;
            spec.title = titleLabel(instance, "Rename");
            spec.content = content;
            spec.contentBoxConstraints = BoxConstraints::exactly(kRenameDialogWidth);
            return cancelAndSubmitDialog(instance, std::move(spec), "Save", cancel, submit);
        });
    (void)future;
}

void deleteConfirmDialog(UiInstance& instance, std::function<Task<void>()> onSubmit, const QString& title,
                         OverlayDialogManager* manager)
{
    OverlayDialogManager* dialogs = managerOr(instance, manager, "deleteConfirmDialog");
    if (!dialogs) {
        return;
    }
    auto future = dialogs->show<bool>([&instance, onSubmit = std::move(onSubmit), title](DialogContext<bool>& context) {
        const auto cancel = [context]() mutable { context.close(); };
        // A second OK while the callback runs would delete twice.
        auto running = std::make_shared<bool>(false);
        const auto submit = [&instance, context, onSubmit, running]() mutable {
            // The exchange sets the flag and returns its old value: the first OK reads false and
            // goes on, a later one reads true and stops here.
            if (std::exchange(*running, true)) {
                return;
            }
            // The coroutine gets what it needs as parameters, not captures. The lambda is a
            // temporary that is gone after this statement, while parameters live in the
            // coroutine's frame. Holding `run` there also keeps the captures of a coroutine lambda
            // passed as `onSubmit` alive until it finishes.
            instance.spawn(
                [](std::function<Task<void>()> run, DialogContext<bool> dialog) -> Task<void> {
                    // The callback's failure is its own; the dialog closes regardless.
                    try {
                        co_await run();
                    } catch (const std::exception& e) {
                        log::error(kLogTarget, std::string("deleteConfirmDialog: the callback failed: ") + e.what());
                    }
                    dialog.close(true);
                }(onSubmit, context),
                "deleteConfirmDialog");
        };
        auto* heading = new QWidget;
        auto* row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(IconGlyph::label(icons::kDelete, 24, Qt::red));
        auto* text = new QLabel;
        // Titles carry names from outside (a peer's alias): never markup.
        text->setTextFormat(Qt::PlainText);
        // The font goes in before the text is shortened, since fontMetrics() measures with the
        // label's current font; a title wider than 360 pixels ends in an ellipsis.
        text->setFont(MyTheme::current(instance).text.titleLarge);
        text->setText(text->fontMetrics().elidedText(title, Qt::ElideRight, 360));
        text->setToolTip(title);
        row->addSpacing(10);
        row->addWidget(text);
        row->addStretch(1);
        AlertDialogSpec spec;
        spec.title = heading;
        return cancelAndSubmitDialog(instance, std::move(spec), "OK", cancel, submit);
    });
    (void)future;
}

void CommonConfirmDialog(OverlayDialogManager& manager, const QString& message, std::function<void()> onSubmit)
{
    UiInstance& instance = manager.instance();
    auto future =
        manager.show<bool>([&instance, message, onSubmit = std::move(onSubmit)](DialogContext<bool>& context) {
            const auto cancel = [context]() mutable { context.close(); };
            const auto submit = [context, onSubmit]() mutable {
                // With this dialog closed first, `onSubmit` can show another one through the same
                // manager without this one still being open. An empty `onSubmit` is allowed, and
                // OK then just closes.
                context.close(true);
                if (onSubmit) {
                    onSubmit();
                }
            };
            auto* text = new QLabel(message);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignLeft);
            text->setContentsMargins(0, 0, 0, 12);
            QFont f = text->font();
            f.setPixelSize(15);
            text->setFont(f);
            // Comes after the 15 pixel font is set, because the width is measured with it.
            widenToText(*text, kMessageWidth);
            AlertDialogSpec spec;
            spec.content = text;
            spec.contentBoxConstraints = BoxConstraints::upTo(kMessageWidth);
            return cancelAndSubmitDialog(instance, std::move(spec), "OK", cancel, submit);
        });
    (void)future;
}

void showSessionEndedByPeerDialog(const std::string& sessionId, OverlayDialogManager& manager)
{
    // Must come before show(), or it would take the new notice away as well.
    manager.dismissAll();
    UiInstance& instance = manager.instance();
    auto future = manager.show<bool>(
        [&instance](DialogContext<bool>&) -> QWidget* {
            // Asks for the connection to be closed but leaves the dialog alone: the notice stays
            // up and can ask again.
            const auto close = [&instance] { closeConnection(instance); };
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            const auto& text = MyTheme::current(instance).text;
            auto* heading = new QLabel(translated(instance, "Session ended"));
            heading->setFont(text.headlineSmall);
            auto* body = new QLabel(translated(instance, "The remote PC user ended the session."));
            body->setFont(text.bodyMedium);
            body->setWordWrap(true);
            widenToText(*body, kMessageWidth);
            const auto& scheme = MyTheme::current(instance).scheme;
            roles::setTextColor(*body, orElse(scheme.onSurfaceVariant, scheme.onSurface));
            column->addWidget(heading);
            column->addSpacing(16);
            column->addWidget(body);
            AlertDialogSpec spec;
            spec.content = new VarnoTheme(content);
            spec.contentBoxConstraints = BoxConstraints::upTo(kMessageWidth);
            spec.actions = {new VarnoTheme(dialogButton(instance, "Close", close))};
            spec.onSubmit = close;
            spec.onCancel = close;
            return new CustomAlertDialog(instance, std::move(spec));
        },
        sessionId + "-closed-by-peer");
    (void)future;
}

} // namespace ui
