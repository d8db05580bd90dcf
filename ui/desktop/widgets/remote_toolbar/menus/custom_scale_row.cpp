/*
 * Draws the custom scale slider and sets it between two nudge buttons. User input flows into the
 * controls: a slider step becomes a position in 0..1, a click becomes a nudge. The way back is
 * refresh(), which has to be called when the controls announce a change; it copies their position
 * into the slider under a flag, so that the copy does not count as input.
 */
#include "custom_scale_row.h"

#include <theme.h>
#include <translate_options.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace ui {

namespace {

constexpr int kTrackHeight = 4;

// Scales the alpha the colour already has: opacity 0.1 on alpha 0.5 gives 0.05.
QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QToolButton* nudgeButton(UiInstance& instance, const QString& text, const char* tooltip, const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(QString::fromStdString(translate(instance, tooltip)));
    button->setAutoRaise(true);
    button->setMinimumSize(CustomScaleRow::kButtonSide, CustomScaleRow::kButtonSide);
    return button;
}

} // namespace

CustomScaleSlider::CustomScaleSlider(UiInstance& instance, CustomScaleControls& controls, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_controls(controls)
    , m_scheme(MyTheme::current(instance).scheme)
    , m_thumb(&CustomScaleControls::mapPosToPercent, "%")
{
    setObjectName("customScaleSlider");
    setAccessibleName(QString::fromStdString(translate(instance, "Custom scale slider")));
    // One step is about 0.3 % in the lower third but about 1.4 % above it, so some upper percents
    // can only be reached with the nudge buttons.
    setRange(0, CustomScaleControls::kSliderDivisions);
    setSingleStep(1);
    setPageStep(10);
    styleForRectValueThumb(*this);
    setMinimumWidth(200);
    refresh();
    connect(this, &QSlider::valueChanged, this, [this](int v) {
        if (!m_refreshing) {
            m_controls.onSliderChanged(double(v) / CustomScaleControls::kSliderDivisions);
        }
    });
}

void CustomScaleSlider::refresh()
{
    // setValue emits valueChanged. Without the flag a nudge from 101 to 102 % would be undone: its
    // position 0.3348 rounds to step 333, and 333/995 is close enough to one third to snap back to
    // 100 %.
    m_refreshing = true;
    setValue(int(std::lround(m_controls.position() * CustomScaleControls::kSliderDivisions)));
    m_refreshing = false;
    setAccessibleDescription(QString::number(m_controls.percent()) + "%");
    // 100 % and 101 % both round to step 332, where setValue changes nothing and triggers no
    // repaint, yet the thumb and its text differ.
    update();
}

QString CustomScaleSlider::thumbText() const
{
    return m_thumb.text(m_controls.position());
}

void CustomScaleSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double thumbWidth = RectValueThumbShape::kSize.width();
    // The controls' position, not the slider's integer step, so the snapped 100 % sits at one third.
    const double t = m_controls.position();
    // The centre travels between points half a thumb in from either side, so the thumb stays whole
    // at 5 and 1000 %.
    const double centreX = thumbWidth / 2 + t * (width() - thumbWidth);
    const double centreY = height() / 2.0;
    const QRectF track(thumbWidth / 2, centreY - kTrackHeight / 2.0, width() - thumbWidth, kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_scheme.primary, 0.1));
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    painter.setBrush(m_scheme.primary);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), centreX - track.left(), kTrackHeight), kTrackHeight / 2.0,
                            kTrackHeight / 2.0);
    m_thumb.paint(painter, QPointF(centreX, centreY), t, m_scheme.primary);
}

CustomScaleRow::CustomScaleRow(UiInstance& instance, CustomScaleControls& controls, QWidget* parent)
    : QWidget(parent)
    , m_controls(controls)
    , m_slider(new CustomScaleSlider(instance, controls))
    , m_minus(nudgeButton(instance, QStringLiteral("\u2212"), "Decrease", "customScaleDecrease"))
    , m_plus(nudgeButton(instance, QStringLiteral("+"), "Increase", "customScaleIncrease"))
{
    setObjectName("customScaleRow");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(4);
    // The buttons and the slider are created without a parent; adding them to the layout makes
    // this row their parent and owner.
    layout->addWidget(m_minus);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_plus);
    // No refresh here: the controls announce the nudge, and their listener refreshes the row.
    connect(m_minus, &QToolButton::clicked, this, [this] { m_controls.nudgeScale(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { m_controls.nudgeScale(+1); });
}

void CustomScaleRow::refresh()
{
    m_slider->refresh();
}

} // namespace ui
