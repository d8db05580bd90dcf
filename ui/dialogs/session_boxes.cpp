/*
 * Builds a session's own dialogs and short notices. A box turns a described list of actions into
 * dialog buttons, closing itself before an action runs. A toast is a card placed in the root
 * overlay and removed by a click, by its timer or by a newer toast of its kind, whichever comes
 * first. The toasts on show are kept per instance in the registry through pointers that become
 * null when a card is destroyed, so these ways of removal do not trip over each other.
 */
#include "session_boxes.h"

#include "msg_box.h"

#include <custom_alert_dialog.h>
#include <overlay_host.h>
#include <theme.h>
#include <theme_style.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>
#include <array>

namespace ui {
namespace {

constexpr QPointF kSessionToastAlignment{0.0, 0.8};
// An upper limit: it takes effect once a card is at least 40 high. A card of height 36 gets 18.
constexpr int kToastRadius = 20;
constexpr QRgb kErrorRed = 0xFFE53935;

// A card that a click closes.
class SessionToast final : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting the press keeps it from being passed on to the parent widget.
        event->accept();
        if (auto* host = OverlayHost::of(this)) {
            host->remove(this);
        }
    }
};

struct SessionToasts
{
    // One slot for each SessionToastKind, indexed by the enum's number. A further kind needs a
    // larger array, or the index runs past its end.
    std::array<QPointer<QWidget>, 3> shown;
};

// An action's colour goes to the text of an outlined button, but to the background of a filled
// one, whose text then turns white. Without a colour the default style stays.
DialogButtonOptions actionStyle(const BoxAction& action)
{
    DialogButtonOptions options;
    options.isOutline = action.outlined;
    if (action.color) {
        const QColor color = QColor::fromRgba(*action.color);
        if (action.outlined) {
            options.buttonStyle.foreground = color;
        } else {
            options.buttonStyle.background = color;
            options.buttonStyle.foreground = Qt::white;
        }
    }
    return options;
}

} // namespace

void showSessionContentBox(UiInstance& instance, OverlayDialogManager& manager, SessionContentBox box)
{
    // Copied first because `box` is moved into the builder below, while the tag is still needed as
    // the last argument.
    const std::string tag = box.tag;
    (void)manager.show<bool>(
        [&instance, box = std::move(box)](DialogContext<bool>& context) -> QWidget* {
            std::vector<QWidget*> buttons;
            for (const auto& action : box.actions) {
                buttons.push_back(dialogButton(
                    instance, action.label,
                    [&context, press = action.press] {
                        // Closing may delete this button and its callback: run a copy.
                        auto run = press;
                        // Closing before running means that the action finds the box gone and can
                        // open another one under the same tag.
                        context.close();
                        if (run) {
                            run();
                        }
                    },
                    actionStyle(action)));
            }
            AlertDialogSpec spec;
            spec.content = msgboxContent(instance, box.type, box.title, box.text);
            if (box.maxWidth) {
                spec.contentBoxConstraints = BoxConstraints::upTo(*box.maxWidth);
            }
            spec.actions = std::move(buttons);
            // Cancelling follows the same order as a button: copy the callback, close, then run it
            // if there is one.
            spec.onCancel = [&context, cancel = box.onCancel] {
                auto run = cancel;
                context.close();
                if (run) {
                    run();
                }
            };
            return new CustomAlertDialog(instance, std::move(spec));
        },
        tag);
}

void showSessionToast(UiInstance& instance, SessionToastKind kind, const std::string& text, std::int64_t ms)
{
    OverlayHost* overlay = rootOverlay(instance);
    if (!overlay) {
        return;
    }
    // A reference into the registry, so the assignment after the insert is what the next call for
    // this kind sees.
    auto& shown = instance.registry().permanent<SessionToasts>("session_toasts").shown[std::size_t(kind)];
    // Only the same kind is replaced: an error toast stays while one plain toast takes the place
    // of another.
    if (shown) {
        if (auto* host = OverlayHost::of(shown)) {
            host->remove(shown);
        }
    }
    const WindowTheme& theme = MyTheme::current(instance);
    auto* card = new SessionToast;
    card->setObjectName("sessionToast");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(20, 8, 20, 8);
    if (kind == SessionToastKind::loading) {
        auto* spinner = new QProgressBar(card);
        spinner->setObjectName("sessionToastLoading");
        // An equal minimum and maximum makes QProgressBar show a moving busy bar instead of a
        // share done.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 6);
        row->addWidget(spinner);
    } else {
        auto* label = new QLabel(QString::fromStdString(text), card);
        label->setObjectName("sessionToastText");
        // Markup in the text is shown as it stands and not interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setFont(theme.text.bodyLarge);
        const QColor color = kind == SessionToastKind::error ? QColor::fromRgba(kErrorRed) : theme.color.toastText;
        label->setStyleSheet("color: " + cssColor(color) + ";");
        row->addWidget(label);
    }
    // Qt draws no corner whose radius passes half the height: a low toast gets the round ends.
    card->setStyleSheet(QString("QFrame#sessionToast { background: %1; border-radius: %2px; }")
                            .arg(cssColor(theme.color.toastBg))
                            .arg(std::min(kToastRadius, card->sizeHint().height() / 2)));
    overlay->insert(card, kSessionToastAlignment, false);
    shown = card;
    QPointer<QWidget> layer(card);
    // The timer holds its own card, not the kind's slot. If a click or a newer toast has already
    // destroyed that card, the pointer is null and the newer toast keeps its full time.
    instance.scheduler().singleShot(ms, [layer] {
        if (auto* host = layer ? OverlayHost::of(layer) : nullptr) {
            host->remove(layer);
        }
    });
}

} // namespace ui
