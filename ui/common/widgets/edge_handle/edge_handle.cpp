/*
 * Runs and paints a pill button whose opacity follows a clock. The constructor and each change of
 * the animations setting go through readAnimationsSetting(), which starts or stops the clock;
 * tick() then turns the elapsed time into an opacity for the pill or the sink. Hovering starts a
 * separate one-shot timer, and both that timer and a click end in doReveal(). The two timer
 * callbacks hold a pointer to the handle, so they must be cancelled before it goes.
 */
#include "edge_handle.h"

#include <theme.h>
#include <theme_data.h>

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace ui {

namespace {

// A cycle is one phase rising, one falling and two at rest.
constexpr std::int64_t kCycleMs = 4000;
constexpr std::int64_t kPhaseMs = 1000;
// The clock repeats, as a one-hour animation does.
constexpr std::int64_t kClockPeriodMs = 3600 * 1000;
constexpr double kFloor = 0.4;
constexpr double kFillOpacity = 0.8;
constexpr int kBadge = 8;
constexpr int kBadgeGap = 2;
constexpr int kArrow = 24;

QEasingCurve easeInOutCubic()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
    return curve;
}

// The SVG tinted in `color`.
void drawTinted(QPainter& painter, const QString& path, const QRectF& box, const QColor& color, qreal dpr)
{
    // The image is sized in device pixels but painted in logical units: at a ratio of 2, a 24 px
    // box gets 48 by 48 pixels and stays sharp.
    QImage image((box.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter inner(&image);
    renderer.render(&inner, QRectF(QPointF(0, 0), box.size()));
    // SourceIn keeps the alpha of what the SVG drew and replaces its colour.
    inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
    inner.fillRect(QRectF(QPointF(0, 0), box.size()), color);
    // The inner painter must finish before the image is drawn elsewhere.
    inner.end();
    painter.drawImage(box, image);
}

} // namespace

// Finds the place in the 4 s cycle, eases it and scales it between the floor and 1. At 4500 ms the
// cycle time is 500, the phase 0.5 and the eased value 0.5, which gives 0.4 + 0.6 * 0.5 = 0.7.
double breathingOpacity(std::int64_t elapsedMs)
{
    static const QEasingCurve curve = easeInOutCubic();
    const std::int64_t t = elapsedMs % kCycleMs;
    double phase = 0;
    if (t < kPhaseMs) {
        phase = double(t) / kPhaseMs;
    } else if (t < 2 * kPhaseMs) {
        phase = 1 - double(t - kPhaseMs) / kPhaseMs;
    }
    // The floor is 0 only during the first rise. The switch at 1000 ms causes no jump, because the
    // phase is 1 there and either floor gives 1.
    const double floor = elapsedMs < kPhaseMs ? 0 : kFloor;
    return floor + (1 - floor) * curve.valueForProgress(phase);
}

EdgeHandle::EdgeHandle(Scheduler& scheduler, AnimationsSetting& animations, EdgeHandleSpec spec, QWidget* parent)
    : QAbstractButton(parent)
    , m_scheduler(scheduler)
    , m_animations(animations)
    , m_spec(std::move(spec))
{
    setObjectName("edgeHandle");
    setAccessibleName(QString::fromStdString(m_spec.label));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &EdgeHandle::doReveal);
    connect(&m_animations, &RxBase::changed, this, &EdgeHandle::readAnimationsSetting);
    readAnimationsSetting();
}

EdgeHandle::~EdgeHandle()
{
    m_revealTimer.cancel();
    m_clock.cancel();
}

QSize EdgeHandle::sizeHint() const
{
    return QSize(kPillWidth, kPillHeight).grownBy(m_spec.padding);
}

void EdgeHandle::readAnimationsSetting()
{
    const bool disabled = m_animations.animationsDisabled();
    // An unchanged value needs no work, except that enabled animations also need a running clock.
    // This lets the constructor's first call start it, although the field already says enabled.
    if (disabled == m_animationsDisabled && (disabled || m_clock.active())) {
        return;
    }
    m_animationsDisabled = disabled;
    m_clock.cancel();
    if (disabled) {
        m_opacity = 1;
        if (m_spec.opacitySink) {
            m_spec.opacitySink(1);
        }
        update();
        return;
    }
    // Every start breathes from the fade-in.
    m_clockStart = m_scheduler.nowMs();
    m_opacity = m_spec.opacitySink ? 1 : 0;
    m_clock = m_scheduler.periodic(kTickMs, [this] { tick(); });
}

void EdgeHandle::tick()
{
    // The period holds exactly 900 cycles; at each wrap the elapsed time is 0 again, so the
    // fade-in replays.
    const double value = breathingOpacity((m_scheduler.nowMs() - m_clockStart) % kClockPeriodMs);
    if (m_spec.opacitySink) {
        m_spec.opacitySink(value);
        return;
    }
    m_opacity = value;
    update();
}

void EdgeHandle::enterEvent(QEnterEvent* event)
{
    // Each entry starts a new full wait, with no credit for an earlier visit.
    m_revealTimer.cancel();
    m_revealTimer = m_scheduler.singleShot(kRevealAfterMs, [this] { doReveal(); });
    QAbstractButton::enterEvent(event);
}

void EdgeHandle::leaveEvent(QEvent* event)
{
    m_revealTimer.cancel();
    QAbstractButton::leaveEvent(event);
}

void EdgeHandle::doReveal()
{
    // A click during the wait must also stop the timer, or it would reveal a second time.
    m_revealTimer.cancel();
    if (m_spec.reveal) {
        m_spec.reveal();
    }
}

void EdgeHandle::paintEvent(QPaintEvent*)
{
    const auto scheme = ColorScheme::of(isPaletteDark(palette()) ? Brightness::dark : Brightness::light);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF pill = QRectF(rect()).marginsRemoved(QMarginsF(m_spec.padding));
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline inside the pill and on pixel centres.
    path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
    QColor fill = orElse(scheme.surfaceContainer, scheme.surface);
    fill.setAlphaF(float(kFillOpacity));
    painter.fillPath(path, fill);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.drawPath(path);

    // Centres the badge and arrow as one group. In a 56 px pill with a badge the group is 24 + 8 +
    // 2 = 34 wide, so the dot starts at 11 and the arrow at 21; without one the arrow starts at
    // 16.
    const double contentWidth = kArrow + (m_spec.badge ? kBadge + kBadgeGap : 0);
    double x = pill.center().x() - contentWidth / 2;
    if (m_spec.badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.error);
        painter.drawEllipse(QRectF(x, pill.center().y() - kBadge / 2.0, kBadge, kBadge));
        x += kBadge + kBadgeGap;
    }
    drawTinted(painter, m_spec.up ? ":/edge_handle/arrow_up.svg" : ":/edge_handle/arrow_down.svg",
               QRectF(x, pill.center().y() - kArrow / 2.0, kArrow, kArrow),
               orElse(scheme.onSurfaceVariant, scheme.onSurface), devicePixelRatioF());
}

} // namespace ui
