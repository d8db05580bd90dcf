/*
 * A horizontal slider that keeps its value as a double beside QSlider's own integer, so a
 * fractional starting value survives until the first change. Painting turns the double into a
 * position from 0 to 1, which places the thumb, sets the length of the active track and gives the
 * number shown. A change of the integer runs the valueChanged handler, which updates the double,
 * schedules a repaint and then calls the owner. Accessibility reads the same double through an
 * interface whose factory is registered by the first control built.
 */
#include "edge_thickness_control.h"

#include <theme.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kTrackHeight = 4;
// The disabled thumb and active track: onSurface at 38 %.
constexpr double kDisabledOpacity = 0.38;

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// The value's spoken form and its truncated number, in place of QSlider's integer position.
class EdgeThicknessAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit EdgeThicknessAccessible(EdgeThicknessControl* control)
        : QAccessibleWidget(control, QAccessible::Slider)
    {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            // The cast must come before the conversion to void*: the value interface is the second
            // base, so its address differs from that of `this`.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // Rounds where currentValue() truncates: 100.6 is spoken as "101px" while the numeric
        // value is 100.
        if (t == QAccessible::Value) {
            return EdgeThicknessControl::spokenValue(control()->thickness());
        }
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return control()->announcedValue(); }
    // Goes through QSlider::setValue, so the range clamps the number and the owner hears of it as
    // of a drag.
    void setCurrentValue(const QVariant& value) override { control()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return EdgeThicknessControl::kMax; }
    QVariant minimumValue() const override { return EdgeThicknessControl::kMin; }
    QVariant minimumStepSize() const override { return 1; }

private:
    EdgeThicknessControl* control() const { return static_cast<EdgeThicknessControl*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // The match on the class name is what makes the unchecked casts here and in control() valid. A
    // null answer lets Qt try its other factories.
    if (className == QLatin1String(EdgeThicknessControl::staticMetaObject.className()) && object->isWidgetType()) {
        return new EdgeThicknessAccessible(static_cast<EdgeThicknessControl*>(object));
    }
    return nullptr;
}

} // namespace

QString RectValueThumbShape::text(double t) const
{
    // With a mapping function the range plays no part. Without one, 64.6 in 20 to 150 arrives as t
    // = 0.343, maps back to 64.6 and shows as 65.
    if (m_number) {
        return QString::number(m_number(t)) + m_unit;
    }
    return QString::number(std::lround(m_min + t * (m_max - m_min))) + m_unit;
}

void RectValueThumbShape::paint(QPainter& painter, const QPointF& centre, double t, const QColor& fill) const
{
    const QRectF box(centre - QPointF(kSize.width() / 2.0, kSize.height() / 2.0), QSizeF(kSize));
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, fill);
    QFont font = painter.font();
    font.setPointSize(12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Text wider than 48 is cut with an ellipsis, which leaves at least 2 px free on each side of
    // the 52 px box.
    const QString shown = QFontMetrics(font).elidedText(text(t), Qt::ElideRight, kMaxTextWidth);
    const QRectF textBox(box.center() - QPointF(kMaxTextWidth / 2.0, box.height() / 2),
                         QSizeF(kMaxTextWidth, box.height()));
    painter.drawText(textBox, Qt::AlignCenter, shown);
}

void styleForRectValueThumb(QSlider& slider)
{
    // The handle takes its height from the groove, so the groove is styled as high as the thumb,
    // not as the thin track that is painted.
    slider.setStyleSheet(QString("QSlider::groove:horizontal { height: %1px; } "
                                 "QSlider::handle:horizontal { width: %2px; margin: 0; }")
                             .arg(RectValueThumbShape::kSize.height())
                             .arg(RectValueThumbShape::kSize.width()));
    slider.setMinimumHeight(RectValueThumbShape::kSize.height());
}

EdgeThicknessControl::EdgeThicknessControl(UiInstance& instance, double value, std::function<void(double)> onChanged,
                                           std::optional<ColorScheme> scheme, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_scheme(scheme.value_or(MyTheme::current(instance).scheme))
    , m_onChanged(std::move(onChanged))
    , m_value(std::clamp(value, double(kMin), double(kMax)))
{
    // A local static is initialised once, so later controls do not install the factory again. The
    // comma expression supplies a value, as installFactory returns void.
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleFactory), true);
    (void)accessibleInstalled;
    setObjectName("edgeThicknessControl");
    // Must precede setValue: QSlider's default range ends at 99 and would cut a larger value.
    setRange(kMin, kMax);
    setSingleStep(1);
    setPageStep(10);
    styleForRectValueThumb(*this);
    // Runs before the connection, so the owner is not told its own starting value and m_value
    // keeps its fraction: 64.6 puts the slider at 65 but stays 64.6.
    setValue(int(std::lround(m_value)));
    // Tests the member, because the parameter has been moved from.
    setEnabled(bool(m_onChanged));
    connect(this, &QSlider::valueChanged, this, [this](int v) {
        m_value = v;
        update();
        // A disabled slider can still be changed by code, and calling an empty std::function
        // throws.
        if (m_onChanged) {
            m_onChanged(v);
        }
    });
}

QString EdgeThicknessControl::thumbText() const
{
    return m_thumb.text(position());
}

QString EdgeThicknessControl::spokenValue(double value)
{
    return QString::number(std::lround(value)) + "px";
}

double EdgeThicknessControl::position() const
{
    return (m_value - kMin) / double(kMax - kMin);
}

void EdgeThicknessControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double thumbWidth = RectValueThumbShape::kSize.width();
    const double t = position();
    // The centre stays half a thumb away from both ends, so the thumb is not clipped. At width 252
    // and value 85, t is 0.5 and the centre is 26 + 0.5 x 200 = 126.
    const double centreX = thumbWidth / 2 + t * (width() - thumbWidth);
    const double centreY = height() / 2.0;
    const QColor active = isEnabled() ? m_scheme.primary : withOpacity(m_scheme.onSurface, kDisabledOpacity);
    const QRectF track(thumbWidth / 2, centreY - kTrackHeight / 2.0, width() - thumbWidth, kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_scheme.primary, 0.1));
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    painter.setBrush(active);
    // Ends at the thumb's centre; the thumb is painted last, on top of it.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), centreX - track.left(), kTrackHeight), kTrackHeight / 2.0,
                            kTrackHeight / 2.0);
    m_thumb.paint(painter, QPointF(centreX, centreY), t, active);
}

} // namespace ui
