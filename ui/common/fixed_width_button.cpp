/*
 * A hand-painted button driven by two observable flags. Mouse and hover handlers set `hovered` and
 * `pressed`, a change in either calls restyle(), and paintEvent() draws from their current values.
 * The tap runs on release, and the label is translated again from its key when the language
 * changes.
 */
#include "fixed_width_button.h"

#include "palette_roles.h"
#include "translate_options.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace ui {

namespace {
constexpr int kHeight = 40;
constexpr int kRadius = 8;
constexpr int kPadding = 8;
} // namespace

FixedWidthButton::FixedWidthButton(UiInstance& instance, std::string textKey, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_textKey(std::move(textKey))
    , m_onTap(std::move(onTap))
    , m_label(new ShrinkToFitLabel(QString::fromStdString(translate(instance, m_textKey)), kLargestPointSize,
                                   kSmallestPointSize))
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, 0, kPadding, 0);
    layout->addWidget(m_label);
    // The flags are public, so a change made from outside restyles the button too.
    connect(&hovered, &RxBase::changed, this, [this] { restyle(); });
    connect(&pressed, &RxBase::changed, this, [this] { restyle(); });
    // No change has been signalled yet, so the first colours are set by hand.
    restyle();
}

void FixedWidthButton::restyle()
{
    // The label is a child that paints itself over the box, so its colour must be switched here to
    // stay readable on the filled background.
    m_label->setColor(pressed.get() ? roles::onPrimary(*this) : roles::primary(*this));
    update();
}

void FixedWidthButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1-wide outline on whole pixels inside the widget: 150
    // by 40 becomes 149 by 39, from 0.5 to 149.5 across.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (pressed.get()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(roles::primary(*this));
        painter.drawRoundedRect(box, kRadius, kRadius);
    } else if (hovered.get()) {
        painter.setPen(QPen(roles::primary(*this), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kRadius, kRadius);
    }
}

void FixedWidthButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed.set(true);
    }
}

void FixedWidthButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the reset, which comes first so that the callback finds the button already
    // released. Qt sends the release to the widget that took the press, wherever the pointer is
    // now, hence the check against rect().
    const bool wasPressed = pressed.get();
    pressed.set(false);
    if (wasPressed && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

void FixedWidthButton::enterEvent(QEnterEvent*)
{
    hovered.set(true);
}

void FixedWidthButton::leaveEvent(QEvent*)
{
    hovered.set(false);
    // Leaving cancels a press, as a pointer cancel does.
    pressed.set(false);
}

void FixedWidthButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_label->setText(QString::fromStdString(translate(m_instance, m_textKey)));
    } else if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
