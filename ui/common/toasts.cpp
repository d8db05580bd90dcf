/*
 * Shows short notices as layers of the window's root overlay: a timed text toast, a timed card
 * with an action button, and an untimed notice pinned near the top. Each function first asks for
 * the root overlay and shows nothing without one. Timers and callbacks hold their layer through a
 * QPointer, so a layer that died with its window is found null rather than touched. Where a notice
 * can end by several routes, a shared flag lets just the first one count.
 */
#include "toasts.h"

#include "overlay_host.h"
#include "theme.h"
#include "theme_style.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace ui {
namespace {

constexpr int kToastRadius = 20;
constexpr int kActionToastMinHeight = 48;
constexpr int kActionToastMaxWidth = 560;
// The card fades in over 200 ms in steps of the scheduler.
constexpr int kFadeMs = 200;
// One step adds 20 / 200 = 0.1 to the opacity, so the fade takes about ten ticks.
constexpr int kFadeStepMs = 20;
constexpr int kPinnedNoticeMargin = 12;
// Below a session window's 28 px tab bar.
constexpr int kPinnedNoticeTop = 40;

// Does nothing when the layer is already gone or no overlay is found for it, so a late timer may
// call it without checking.
void removeLayer(const QPointer<QWidget>& layer)
{
    if (auto* host = layer ? OverlayHost::of(layer) : nullptr) {
        host->remove(layer);
    }
}

void fadeIn(Scheduler& scheduler, QWidget* card)
{
    // The effect belongs to the card and dies with it, which is why the callback watches the
    // effect through a QPointer.
    auto* effect = new QGraphicsOpacityEffect(card);
    effect->setOpacity(0);
    card->setGraphicsEffect(effect);
    QPointer<QGraphicsOpacityEffect> guard(effect);
    // periodic() returns the handle only after the callback has been built, yet the callback must
    // cancel its own timer. The shared handle is captured empty and filled by the assignment.
    auto timer = std::make_shared<TimerHandle>();
    *timer = scheduler.periodic(kFadeStepMs, [guard, timer] {
        if (!guard) {
            timer->cancel();
            return;
        }
        // The cap keeps rounding in the repeated sum from passing full opacity, and reaching 1.0
        // ends the timer.
        const double next = std::min(1.0, guard->opacity() + double(kFadeStepMs) / kFadeMs);
        guard->setOpacity(next);
        if (next >= 1.0) {
            timer->cancel();
        }
    });
}

// Keeps a positioned layer centred at the top of its overlay.
class PinnedPlacement final : public QObject
{
public:
    // Being a child of the layer, this object is deleted with it, and Qt then drops the event
    // filter from the overlay. Placing at once gives the layer its position before any resize
    // arrives.
    PinnedPlacement(OverlayHost* overlay, QWidget* layer)
        : QObject(layer)
        , m_layer(layer)
    {
        overlay->installEventFilter(this);
        place(overlay);
    }
    // Leaves at least 12 px on both sides: in an 800 px overlay a layer of maximum width 560 gets
    // width min(560, 776) = 560 and x = (800 - 560) / 2 = 120. An overlay narrower than 24 px
    // gives width 0, not a negative one.
    void place(OverlayHost* overlay)
    {
        // As wide as the layer allows within the window, so its text wraps as little as it can.
        const int width = std::max(0, std::min(m_layer->maximumWidth(), overlay->width() - 2 * kPinnedNoticeMargin));
        // Style sheet fonts and padding count in the size hints only once the widget is polished,
        // and the layout must be up to date before its height is asked.
        m_layer->ensurePolished();
        if (auto* layout = m_layer->layout()) {
            layout->activate();
        }
        const int wrapped = m_layer->hasHeightForWidth() ? m_layer->heightForWidth(width) : 0;
        // Wrapped text can need more height than the size hint tells, so the largest of the three
        // heights wins.
        const int height = std::max({wrapped, m_layer->sizeHint().height(), m_layer->minimumSizeHint().height()});
        const QRect place((overlay->width() - width) / 2, kPinnedNoticeTop, width, height);
        if (place != m_layer->geometry()) {
            m_layer->setGeometry(place);
            // The overlay takes the pointer (and paints) only where its layers lie.
            overlay->relayout();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            // The cast holds because the filter is installed on the overlay alone.
            place(static_cast<OverlayHost*>(watched));
        }
        // The event goes on to the overlay, which still has to handle its own resize.
        return false;
    }

private:
    QWidget* m_layer;
};

} // namespace

void showToast(UiInstance& instance, const std::string& text, QPointF alignment, std::optional<QColor> textColor)
{
    OverlayHost* overlay = rootOverlay(instance);
    if (!overlay) {
        return;
    }
    const WindowTheme& theme = MyTheme::current(instance);
    auto* label = new QLabel(QString::fromStdString(text));
    label->setObjectName("toast");
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme.text.bodyLarge);
    const QString sheet = "QLabel#toast { background: " + cssColor(theme.color.toastBg) +
                          "; color: " + cssColor(textColor.value_or(theme.color.toastText)) +
                          "; border-radius: %1px; padding: 5px 20px; }";
    // This first sheet lets sizeHint() count font and padding. A label 30 px high then gets radius
    // min(20, 15) = 15 from the second one.
    label->setStyleSheet(sheet.arg(kToastRadius));
    // Qt draws no corner whose radius passes half the height: a low toast gets the round ends.
    label->setStyleSheet(sheet.arg(std::min(kToastRadius, label->sizeHint().height() / 2)));
    overlay->insert(label, alignment, true);
    QPointer<QWidget> layer(label);
    instance.scheduler().singleShot(kToastMs, [layer] { removeLayer(layer); });
}

void showActionToast(UiInstance& instance, const std::string& message, const std::string& actionLabel,
                     std::function<void()> action)
{
    OverlayHost* overlay = rootOverlay(instance);
    if (!overlay) {
        return;
    }
    const WindowTheme& theme = MyTheme::current(instance);
    const ColorScheme& s = theme.scheme;
    auto* card = new QFrame();
    card->setObjectName("actionToast");
    card->setMinimumHeight(kActionToastMinHeight);
    card->setMaximumWidth(kActionToastMaxWidth);
    // Elevation 3, drawn as a border like the other elevations.
    card->setStyleSheet("QFrame#actionToast { background: " + cssColor(orElse(s.inverseSurface, s.onSurface)) +
                        "; border-radius: 4px; border: 1px solid " + cssColor(s.outlineVariant) + "; }");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(8);
    auto* text = new QLabel(QString::fromStdString(message), card);
    text->setObjectName("actionToastMessage");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(theme.text.bodyMedium);
    text->setStyleSheet("color: " + cssColor(orElse(s.onInverseSurface, s.surface)) + "; background: transparent;");
    row->addWidget(text, 1);
    auto* button = new QPushButton(QString::fromStdString(actionLabel), card);
    button->setObjectName("actionToastButton");
    button->setProperty("buttonKind", "text");
    button->setStyleSheet("QPushButton { color: " + cssColor(orElse(s.inversePrimary, s.onPrimary)) + "; }");
    row->addWidget(button);

    // The button and the timer hold copies of removeOnce, so the flag is shared on the heap:
    // whichever comes first sets it, and the other gets false.
    auto removed = std::make_shared<bool>(false);
    QPointer<QWidget> layer(card);
    auto removeOnce = [removed, layer] {
        if (*removed) {
            return false;
        }
        *removed = true;
        removeLayer(layer);
        return true;
    };
    QObject::connect(button, &QPushButton::clicked, card, [removeOnce, action = std::move(action)] {
        if (removeOnce() && action) {
            action();
        }
    });
    overlay->insert(card, kToastAlignment, false);
    fadeIn(instance.scheduler(), card);
    instance.scheduler().singleShot(kActionToastMs, [removeOnce] { removeOnce(); });
}

std::function<void()> showPinnedNotice(UiInstance& instance, QWidget* content, std::function<void()> onClosed)
{
    auto closed = std::make_shared<bool>(false);
    auto finish = [closed, onClosed = std::move(onClosed)] {
        // The flag is set before onClosed runs, so a callback that calls the close function again
        // finds the notice closed.
        if (!std::exchange(*closed, true) && onClosed) {
            onClosed();
        }
    };
    OverlayHost* overlay = rootOverlay(instance);
    if (!overlay) {
        // No overlay takes the content over here, so it is deleted before onClosed is told.
        delete content;
        finish();
        return [] {};
    }
    content->adjustSize();
    overlay->insertPositioned(content);
    new PinnedPlacement(overlay, content);
    // Covers the notice going with its window. After a call of the close function this finds the
    // flag set and does nothing.
    QObject::connect(content, &QObject::destroyed, [finish] { finish(); });
    QPointer<QWidget> layer(content);
    return [closed, layer, finish] {
        if (*closed) {
            return;
        }
        removeLayer(layer);
        finish();
    };
}

} // namespace ui
