/*
 * Implements the bar's button: a spec describes it, and a Look (background, foreground, corner
 * radii, width) is what gets drawn. A press or release computes a new target Look, and one
 * animation blends the shown Look towards it. Painting, hit testing and the size hint all read the
 * shown Look, so they agree in mid-animation. The hover, focus and press overlay is not part of
 * the Look and changes at once.
 */
#include "toolbar_button.h"

#include "session_bar_geometry.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include <algorithm>

namespace ui {

namespace {

// Blends alpha along with the colour channels, so a background can fade in from transparent. The
// result is a at t = 0 and b at t = 1.
QColor lerp(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

CornerRadii lerp(const CornerRadii& a, const CornerRadii& b, double t)
{
    return {lerp(a.topLeft, b.topLeft, t), lerp(a.topRight, b.topRight, t), lerp(a.bottomRight, b.bottomRight, t),
            lerp(a.bottomLeft, b.bottomLeft, t)};
}

// The standard easing of the bar's state changes.
QEasingCurve standardEasing()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Control points (0.2, 0) and (0, 1), then the end point. Qt needs the last segment to end at
    // (1, 1), or the curve is not a valid easing.
    curve.addCubicBezierSegment({0.2, 0}, {0, 1}, {1, 1});
    return curve;
}

// The SVG drawn in `color`: its shapes keep their alpha, their colour becomes the foreground's.
QPixmap tintedIcon(const QString& path, const QColor& color, int size, qreal dpr)
{
    // Allocates device pixels while drawing stays in logical ones: size 20 at a ratio of 2 gives a
    // 40 by 40 image, so the icon stays sharp.
    QImage image(QSize(size, size) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory, and leftover alpha would be tinted as if it were
    // part of the icon.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // SourceIn keeps the fill only where the icon already has alpha, scaled by that alpha, so
    // antialiased edges survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

// Pressed comes before selected. With radius 20 and selected radius 12, a selected button shows 12
// at rest and 8 while held; without a selected radius it keeps 20.
CornerRadii toolbarButtonRadius(const ToolbarButtonSpec& spec, bool pressed)
{
    if (pressed) {
        return CornerRadii::uniform(session_bar::kInnerRadius);
    }
    if (spec.selected) {
        return spec.selectedRadius.value_or(spec.radius);
    }
    return spec.radius;
}

QPainterPath roundedPath(const QRectF& box, const CornerRadii& radii)
{
    // Half the shorter side is the most two corners can share. In a 40 by 40 box a radius of 28
    // becomes 20, a circle, instead of arcs that overlap.
    const double limit = std::min(box.width(), box.height()) / 2;
    auto clamp = [limit](double r) { return std::clamp(r, 0.0, limit); };
    const double tl = clamp(radii.topLeft), tr = clamp(radii.topRight);
    const double br = clamp(radii.bottomRight), bl = clamp(radii.bottomLeft);
    QPainterPath path;
    path.moveTo(box.left() + tl, box.top());
    path.lineTo(box.right() - tr, box.top());
    // Qt measures angles counterclockwise from three o'clock, so starting at 90 and sweeping -90
    // runs clockwise from the top to the right side. The other corners go on in the same
    // direction.
    path.arcTo(QRectF(box.right() - 2 * tr, box.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(box.right(), box.bottom() - br);
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(box.left() + bl, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(box.left(), box.top() + tl);
    path.arcTo(QRectF(box.left(), box.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

ToolbarButton::ToolbarButton(ToolbarButtonSpec spec, QWidget* parent)
    : QAbstractButton(parent)
    , m_spec(std::move(spec))
    , m_animation(new QVariantAnimation(this))
{
    const QString label = QString::fromStdString(m_spec.label);
    setToolTip(label);
    setAccessibleName(label);
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    setCheckable(m_spec.toggle);
    if (m_spec.toggle) {
        setChecked(m_spec.selected);
    }
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(session_bar::kButtonHeight);
    setFixedWidth(m_spec.width);

    // All three Looks start equal, so the button first appears at rest, and sizeHint has a width
    // before any animation has run.
    m_to = targetLook();
    m_from = m_to;
    m_shown = m_to;
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(standardEasing());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        m_shown = {lerp(m_from.background, m_to.background, t), lerp(m_from.foreground, m_to.foreground, t),
                   lerp(m_from.radius, m_to.radius, t), lerp(m_from.width, m_to.width, t)};
        // The width is fixed anew at each step so that the surrounding layout follows. It is
        // rounded just as in sizeHint.
        setFixedWidth(int(std::lround(m_shown.width)));
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { setPressedState(true); });
    connect(this, &QAbstractButton::released, this, [this] { setPressedState(false); });
    // Qt emits released before clicked, so the button is already heading back to its resting shape
    // when onTap runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_spec.onTap) {
            m_spec.onTap();
        }
    });
}

ToolbarButton::Look ToolbarButton::targetLook() const
{
    const bool useSelected = m_spec.selected;
    return {useSelected ? m_spec.selectedBackground.value_or(m_spec.background) : m_spec.background,
            useSelected ? m_spec.selectedForeground.value_or(m_spec.foreground) : m_spec.foreground,
            toolbarButtonRadius(m_spec, m_pressed), double(m_spec.width)};
}

void ToolbarButton::animateTo(Look target)
{
    // Starts from what is on screen, not from the old target. If a press from 20 to 8 is caught at
    // 14, the release runs from 14 back to 20 without a jump.
    m_from = m_shown;
    m_to = std::move(target);
    // Starting a running animation does nothing in Qt, so it has to be stopped first to begin
    // again at 0.
    m_animation->stop();
    m_animation->start();
}

void ToolbarButton::setPressedState(bool pressed)
{
    // A repeated signal for the same state must not restart the animation.
    if (m_pressed == pressed) {
        return;
    }
    m_pressed = pressed;
    animateTo(targetLook());
    update();
}

double ToolbarButton::overlayOpacity() const
{
    // Press and focus share the stronger overlay and win over hover.
    if (m_pressed || hasFocus()) {
        return kPressedOverlay;
    }
    return m_hovered ? kHoverOverlay : 0.0;
}

QSize ToolbarButton::sizeHint() const
{
    return {int(std::lround(m_shown.width)), session_bar::kButtonHeight};
}

void ToolbarButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool ToolbarButton::hitButton(const QPoint& pos) const
{
    // Clicks in the cut-off corners miss the button, and the tested shape is the one currently
    // drawn.
    return roundedPath(QRectF(rect()), m_shown.radius).contains(QPointF(pos));
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = roundedPath(QRectF(rect()), m_shown.radius);
    painter.fillPath(path, m_shown.background);
    if (const double overlay = overlayOpacity(); overlay > 0) {
        QColor tint = m_shown.foreground;
        // Scales the foreground's own alpha: an opaque foreground under a 0.08 overlay gives a
        // tint of alpha 0.08, a half-transparent one 0.04.
        tint.setAlphaF(float(tint.alphaF() * overlay));
        painter.fillPath(path, tint);
    }
    const int size = session_bar::kIconSize;
    const QRect iconBox(QPoint(0, 0), QSize(size, size));
    // An SVG wins over text when both are set; with neither, only the background and overlay are
    // drawn.
    if (!m_spec.icon.svg.isEmpty()) {
        QRect box = iconBox;
        box.moveCenter(rect().center());
        // The icon is tinted afresh at each paint, so its colour follows the animated foreground.
        painter.drawPixmap(box, tintedIcon(m_spec.icon.svg, m_shown.foreground, size, devicePixelRatioF()));
    } else if (!m_spec.icon.text.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(m_shown.foreground);
        painter.drawText(rect(), Qt::AlignCenter, m_spec.icon.text);
    }
}

} // namespace ui
