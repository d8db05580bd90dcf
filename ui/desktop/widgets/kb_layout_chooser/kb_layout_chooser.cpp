/*
 * Asks which of two keyboard types the local keyboard has and keeps the answer in one reactive
 * value per instance. A press on a picture or a radio runs the `Select` callback, which spawns
 * storeType: it writes the type to the core, reads it back and sets the value to what was read.
 * Pictures and radios listen to that value's change signal, so they show the core's answer and not
 * the press. The check that may open the dialog by itself looks for a local platform first and
 * asks the core after that.
 */
#include "kb_layout_chooser.h"

#include <custom_alert_dialog.h>
#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_instance.h>
#include <ui_log.h>

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::kb_layout_chooser";
constexpr int kImageInset = 36;
constexpr int kImageRadius = 6;
constexpr int kImageBorder = 4;
constexpr int kSpacing = 4;

QString assetOf(const std::string& type)
{
    return type == kKbLayoutIso ? ":/kb_layout_chooser/kb_layout_iso.svg" : ":/kb_layout_chooser/kb_layout_not_iso.svg";
}

// The type's picture in a rounded box whose border shows while the type is the chosen one.
class KBImage : public QAbstractButton
{
public:
    // Keeps a guarded pointer to `chosen` and repaints on its change signal. The connection has
    // the picture as its context object, so it ends when the picture is destroyed.
    KBImage(std::string type, int panelWidth, Rx<std::string>& chosen, QWidget* parent)
        : QAbstractButton(parent)
        , m_type(std::move(type))
        , m_chosen(&chosen)
        , m_svg(assetOf(m_type))
    {
        const int width = panelWidth - kImageInset;
        const QSizeF art = m_svg.defaultSize();
        // The height follows the drawing's proportions: a panel 176 wide leaves 140, so a drawing
        // of 280 by 140 gives 70 plus 8 for the border, 78 in all. A drawing without a size would
        // divide by zero, so it gets half the width, 70.
        setFixedSize(width, art.isEmpty() ? width / 2 : int(width * art.height() / art.width()) + 2 * kImageBorder);
        setCursor(Qt::PointingHandCursor);
        connect(&chosen, &RxBase::changed, this, [this] { update(); });
    }
    bool highlighted() const { return m_chosen && m_chosen->get() == m_type; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen paints half its width on either side of the line. Moving the box in by 2 keeps the
        // whole 4 pixel border inside the widget, where it is not clipped.
        const QRectF box =
            QRectF(rect()).adjusted(kImageBorder / 2.0, kImageBorder / 2.0, -kImageBorder / 2.0, -kImageBorder / 2.0);
        // Another 2 pixels in, the picture ends where the border's inner edge runs, so the border
        // does not cover it.
        m_svg.render(&p,
                     box.adjusted(kImageBorder / 2.0, kImageBorder / 2.0, -kImageBorder / 2.0, -kImageBorder / 2.0));
        p.setPen(QPen(highlighted() ? palette().color(QPalette::Highlight) : QColor(Qt::transparent), kImageBorder));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, kImageRadius, kImageRadius);
    }

private:
    std::string m_type;
    QPointer<Rx<std::string>> m_chosen;
    QSvgRenderer m_svg;
};

// One panel: the picture, and below it the radio and the type's name.
QWidget* chooserPanel(const std::string& type, Rx<std::string>& chosen, const KBLayoutTypeChooser::Select& select,
                      QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromStdString("kbPanel:" + type));
    panel->setFixedWidth(KBLayoutTypeChooser::kPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);
    auto* image = new KBImage(type, KBLayoutTypeChooser::kPanelWidth, chosen, panel);
    image->setObjectName("kbImage");
    column->addWidget(image, 0, Qt::AlignHCenter);
    auto* radio = new QRadioButton(QString::fromStdString(type), panel);
    radio->setObjectName("kbRadio");
    // Qt ignores setChecked(false) on the checked button of an auto-exclusive group. This radio is
    // the sole one in its panel, so with the default setting it would stay checked after the other
    // type was chosen.
    radio->setAutoExclusive(false);
    radio->setChecked(chosen.get() == type);
    QPointer<QRadioButton> follow(radio);
    // The radio is the context object, so the connection goes with it. The reference to `chosen`
    // is used just while that object is emitting its own signal.
    QObject::connect(&chosen, &RxBase::changed, radio, [follow, &chosen, type] {
        if (follow) {
            follow->setChecked(chosen.get() == type);
        }
    });
    column->addWidget(radio, 0, Qt::AlignHCenter);
    QPointer<Rx<std::string>> target(&chosen);
    // Shared by the picture and the radio. It captures guarded pointers because the answer to
    // `select` may come after the dialog has closed; a late answer then finds `target` or `follow`
    // null, or still sets a value that lives on.
    auto choose = [select, type, target, follow] {
        // The radio shows the chosen type, never the press, until the core answered.
        if (follow && target) {
            // Qt flips a checkable button before it emits clicked(), so the radio already shows
            // the press here and is put back.
            follow->setChecked(target->get() == type);
        }
        select(type, [type, target](bool kept) {
            if (kept && target) {
                target->set(type);
            }
        });
    };
    QObject::connect(image, &QAbstractButton::clicked, panel, choose);
    QObject::connect(radio, &QAbstractButton::clicked, panel, choose);
    return panel;
}

// Writes the type, then lets the read-back decide. `type` and `done` are taken by value so that
// they live in the coroutine's frame across the wait, which also keeps the lambda's reference to
// `type` valid.
Task<void> storeType(UiInstance& instance, std::string type, std::function<void(bool)> done)
{
    auto stored = co_await callCore(instance, [&](auto& core) { return core.setLocalKbLayoutType(type); });
    if (!stored) {
        // No return here: after a failed write the read below still brings the value in line with
        // what the core holds.
        log::warn(kLogTarget, "storing the keyboard type failed: " + stored.error().message);
    }
    const auto back = callCore(instance, [](auto& core) { return core.getLocalKbLayoutType(); });
    // A failed read counts as an empty type. It equals neither "ISO" nor "Not ISO", so both radios
    // go off and `done` gets false.
    const std::string kept = back ? *back : std::string();
    kbLayoutType(instance).set(kept);
    done(kept == type);
}

} // namespace

Rx<std::string>& kbLayoutType(UiInstance& instance)
{
    // storeType's update reaches an open dialog because both look the value up under this same
    // key.
    return instance.registry().permanent<Rx<std::string>>("KBLayoutType");
}

bool kbLayoutTypeChosen(const std::string& type)
{
    return type == kKbLayoutIso || type == kKbLayoutNotIso;
}

std::string getLocalPlatformForKBLayoutType(const std::string&)
{
    // Only a "Mac OS" peer seen from Windows or Linux needs it, and this product runs on macOS.
    return {};
}

bool showKBLayoutTypeChooserIfNeeded(UiInstance& instance, const std::string& peerPlatform,
                                     OverlayDialogManager& dialogs)
{
    const auto local = getLocalPlatformForKBLayoutType(peerPlatform);
    if (local.empty()) {
        return false;
    }
    // Loads the stored type into the shared value before the dialog is built on it. A failed read
    // becomes an empty string, which counts as not chosen and so leads to the dialog.
    const auto stored = callCore(instance, [](auto& core) { return core.getLocalKbLayoutType(); });
    kbLayoutType(instance).set(stored ? *stored : std::string());
    if (kbLayoutTypeChosen(kbLayoutType(instance).get())) {
        return false;
    }
    showKBLayoutTypeChooser(instance, local, dialogs);
    return true;
}

// Does not read the core: the dialog opens with whatever the shared value holds at that moment.
void showKBLayoutTypeChooser(UiInstance& instance, const std::string& localPlatform, OverlayDialogManager& dialogs)
{
    (void)dialogs.show<bool>([&instance, localPlatform](DialogContext<bool>& context) -> QWidget* {
        auto select = [&instance](const std::string& type, std::function<void(bool)> done) {
            instance.spawn(storeType(instance, type, std::move(done)), "keyboard type");
        };
        auto* title = new QLabel(
            QString::fromStdString(translate(instance, "Select local keyboard type") + " (" + localPlatform + ")"));
        title->setTextFormat(Qt::PlainText);
        title->setObjectName("kbChooserTitle");
        AlertDialogSpec spec;
        spec.title = title;
        spec.content = new KBLayoutTypeChooser(kbLayoutType(instance), select);
        spec.contentBoxConstraints = BoxConstraints::upTo(500);
        spec.actions.push_back(dialogButton(instance, "Close", [context]() mutable { context.close(); }));
        spec.onCancel = [context]() mutable { context.close(); };
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

KBLayoutTypeChooser::KBLayoutTypeChooser(Rx<std::string>& type, Select select, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("kbLayoutTypeChooser");
    auto* row = new QHBoxLayout(this);
    // The layout then puts no limits on the widget's size, which the fixed size at the end
    // decides. The parts fill it exactly: 176 + 8 + 176 = 360, with no margins or spacing.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(chooserPanel(kKbLayoutIso, type, select, this));
    auto* divider = new QFrame(this);
    divider->setObjectName("kbDivider");
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(kDividerWidth);
    row->addWidget(divider);
    row->addWidget(chooserPanel(kKbLayoutNotIso, type, select, this));
    row->addStretch(1);
    setFixedSize(kWidth, kHeight);
}

} // namespace ui
