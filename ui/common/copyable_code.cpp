/*
 * Paints a code with an icon beside it and reports clicks through a callback that does the actual
 * copying. A click runs copy(), which switches to the copied state and starts a timer that
 * switches back; setCopied() is the one place that changes the state, with its tooltip and fade
 * direction. The fade's value asks for repaints, and paintEvent mixes the two icons by it. The
 * size hint and the painting share the same font and spacing constants, so they have to change
 * together.
 */
#include "copyable_code.h"

#include "palette_roles.h"
#include "translate_options.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

constexpr int kIconSize = 18;
constexpr int kGap = 8;
constexpr int kPadding = 12;

void drawCopyIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal s = box.width();
    // The front sheet. Positions are fractions of the box's width, so the icon scales with a
    // square box: at 18 pixels the sheet starts 5.76 from the left.
    painter.drawRoundedRect(QRectF(box.left() + s * 0.32, box.top() + s * 0.08, s * 0.58, s * 0.64), 2, 2);
    // The sheet behind is an open line that stops short of the front one, at 0.2 against its left
    // edge at 0.32 and at 0.82 against its bottom at 0.72, so the two never cross.
    QPainterPath back;
    back.moveTo(box.left() + s * 0.2, box.top() + s * 0.28);
    back.lineTo(box.left() + s * 0.1, box.top() + s * 0.28);
    back.lineTo(box.left() + s * 0.1, box.top() + s * 0.92);
    back.lineTo(box.left() + s * 0.68, box.top() + s * 0.92);
    back.lineTo(box.left() + s * 0.68, box.top() + s * 0.82);
    painter.drawPath(back);
}

void drawCheckIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal s = box.width();
    QPainterPath check;
    check.moveTo(box.left() + s * 0.14, box.top() + s * 0.52);
    check.lineTo(box.left() + s * 0.4, box.top() + s * 0.78);
    check.lineTo(box.left() + s * 0.88, box.top() + s * 0.24);
    painter.drawPath(check);
}

} // namespace

CopyableCode::CopyableCode(UiInstance& instance, QString text, std::function<void()> onCopy,
                           CopyableCodeOptions options, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_text(std::move(text))
    , m_onCopy(std::move(onCopy))
    , m_options(options)
    , m_fade(instance.scheduler(), kFadeMs)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // As high as its form: a layout's spare height would stretch the capsule.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_fade.onValue([this](double) { update(); });
    // Sets the first tooltip, which would otherwise stay empty until a click.
    setCopied(false);
}

CopyableCode::~CopyableCode()
{
    // The timer's callback holds a bare pointer to this view, so it must not outlive it.
    m_reset.cancel();
}

void CopyableCode::setText(const QString& text)
{
    m_text = text;
    // The hint depends on the text's width, so the layout has to ask again. The copied state is
    // left as it is.
    updateGeometry();
    update();
}

int CopyableCode::codePixelSize() const
{
    // Compact counts only together with pill: a plain code has 26 pixels either way.
    if (!m_options.pill) {
        return 26;
    }
    return m_options.compact ? 14 : 17;
}

QFont CopyableCode::codeFont() const
{
    QFont f = font();
    f.setPixelSize(codePixelSize());
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QSize CopyableCode::sizeHint() const
{
    const QFontMetrics metrics(codeFont());
    // A text 80 pixels wide gives 12 + 80 + 8 + 18 + 12 = 130. A pill has a fixed height, while
    // the plain form follows the font.
    const int width = kPadding + metrics.horizontalAdvance(m_text) + kGap + kIconSize + kPadding;
    if (m_options.pill) {
        return {width, m_options.compact ? 28 : 36};
    }
    return {width, metrics.height() + 2 * kGap};
}

void CopyableCode::copy()
{
    if (m_onCopy) {
        m_onCopy();
    }
    // The earlier reset goes first, so the time counts from the last click: clicks at 0 and 1000
    // ms hold the check until 2500, not 1500.
    m_reset.cancel();
    setCopied(true);
    // Cancelled with the view: a reset never reaches a destroyed one.
    m_reset = m_instance.scheduler().singleShot(kCopiedMs, [this] { setCopied(false); });
}

void CopyableCode::setCopied(bool copied)
{
    m_copied = copied;
    setToolTip(QString::fromStdString(translate(m_instance, copied ? "Copied" : "Copy the code")));
    if (copied) {
        m_fade.forward();
    } else {
        m_fade.reverse();
    }
    update();
}

void CopyableCode::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the pill's ends full half circles.
    const qreal radius = m_options.pill ? box.height() / 2 : 12;
    if (m_options.pill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(roles::surfaceContainerHigh(*this));
        painter.drawRoundedRect(box, radius, radius);
    }
    if (m_hovered) {
        QColor tint = roles::onSurface(*this);
        tint.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, radius, radius);
    }
    const QColor ink = roles::onSurface(*this);
    painter.setFont(codeFont());
    painter.setPen(ink);
    // The reverse of the size hint: a width of 130 leaves 80 for the text, and the icon starts at
    // 100.
    const QRectF textBox(kPadding, 0, width() - 2 * kPadding - kGap - kIconSize, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
    const QRectF iconBox(width() - kPadding - kIconSize, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    // The two opacities add up to 1: at 0.25 the copy icon is drawn at 0.75 and the check at 0.25.
    const double shown = m_fade.value();
    painter.setOpacity(1.0 - shown);
    drawCopyIcon(painter, iconBox, ink);
    painter.setOpacity(shown);
    drawCheckIcon(painter, iconBox, roles::primary(*this));
}

void CopyableCode::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that was pressed also gets the release, so a press dragged off the code and let
    // go outside copies nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        copy();
    }
}

void CopyableCode::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void CopyableCode::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void CopyableCode::changeEvent(QEvent* event)
{
    // The tooltip is stored already translated, so a language change has to fetch it again, in the
    // wording of the current state.
    if (event->type() == QEvent::LanguageChange) {
        setToolTip(QString::fromStdString(translate(m_instance, m_copied ? "Copied" : "Copy the code")));
    }
    QWidget::changeEvent(event);
}

} // namespace ui
