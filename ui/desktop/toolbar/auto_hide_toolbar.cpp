/*
 * Slides a band holding the given view in and out along the bottom edge. Pointer events filtered
 * from the band and changes of the keep-visible flag lead either to reveal, which cancels the
 * pending hide, or to scheduleHide, which starts the delay afresh. Both end in apply, which reads
 * m_visible, moves the band and creates or deletes the edge handle, so m_visible has to be set
 * before apply runs.
 */
#include "auto_hide_toolbar.h"

#include <QEasingCurve>
#include <QEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int kShowMs = 300;
constexpr int kHideMs = 200;
constexpr int kViewSpaceBelow = 16;
constexpr int kHandleSpaceBelow = 8;

// The segment starts at (0, 0) and must end at (1, 1), so only the two control points vary.
QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

AutoHideToolbar::AutoHideToolbar(Scheduler& scheduler, AnimationsSetting& animations, QWidget* view,
                                 Rx<bool>& keepVisible, std::function<std::string(const std::string&)> translate,
                                 QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_animations(animations)
    , m_keepVisible(&keepVisible)
    , m_translate(std::move(translate))
{
    setObjectName("autoHideToolbar");
    m_band = new QWidget(this);
    m_band->setObjectName("autoHideBand");
    auto* layout = new QVBoxLayout(m_band);
    layout->setContentsMargins(0, 0, 0, kViewSpaceBelow);
    view->setParent(m_band);
    layout->addWidget(view, 0, Qt::AlignTop | Qt::AlignHCenter);
    m_band->installEventFilter(this);
    m_slide = new QPropertyAnimation(m_band, "geometry", this);
    // The mask has to follow the band on each frame, or the moving band would be clipped to its
    // former place.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { updateMask(); });
    connect(&keepVisible, &RxBase::changed, this, [this] {
        if (m_keepVisible && m_keepVisible->get()) {
            reveal();
        } else if (!m_hovered) {
            // While the pointer is on the band nothing is scheduled; its Leave event starts the
            // delay later.
            scheduleHide();
        }
    });
    scheduleHide();
}

AutoHideToolbar::~AutoHideToolbar()
{
    m_hideTimer.cancel();
}

QRect AutoHideToolbar::bandTarget() const
{
    // At height 500 the band's top is 420 when shown and 508 when hidden, 8 below the edge. A page
    // narrower than 32 gives width 0, not a negative one.
    const int bottom = m_visible ? height() : height() + kHiddenDrop;
    return QRect(kSideSpace, bottom - kBandHeight, std::max(0, width() - 2 * kSideSpace), kBandHeight);
}

void AutoHideToolbar::scheduleHide()
{
    m_hideTimer.cancel();
    if (m_keepVisible && m_keepVisible->get()) {
        return;
    }
    QPointer<AutoHideToolbar> self(this);
    m_hideTimer = m_scheduler.singleShot(kHideAfterMs, [self] {
        // Checked again on firing, because the pointer or the flag may have changed since the
        // timer was set.
        if (!self || self->m_hovered || (self->m_keepVisible && self->m_keepVisible->get())) {
            return;
        }
        self->m_visible = false;
        self->apply(true);
    });
}

void AutoHideToolbar::reveal()
{
    m_hideTimer.cancel();
    if (m_visible) {
        return;
    }
    m_visible = true;
    apply(true);
}

void AutoHideToolbar::apply(bool animate)
{
    // Stopping leaves the band where it is, so a reversed slide starts from its present geometry,
    // and a direct setGeometry is not overwritten by a later frame.
    m_slide->stop();
    if (animate && !m_animations.animationsDisabled()) {
        m_slide->setDuration(m_visible ? kShowMs : kHideMs);
        m_slide->setEasingCurve(m_visible ? bezier(0.05, 0.7, 0.1, 1) : bezier(0.3, 0, 0.8, 0.15));
        m_slide->setStartValue(m_band->geometry());
        m_slide->setEndValue(bandTarget());
        m_slide->start();
    } else {
        m_band->setGeometry(bandTarget());
    }
    if (m_visible) {
        // The QPointer becomes null here, so updateMask leaves the handle out and the next hide
        // makes a new one.
        delete m_handle;
        updateMask();
        return;
    }
    if (!m_handle) {
        EdgeHandleSpec spec;
        spec.up = true;
        spec.label = m_translate ? m_translate("Show the toolbar") : "Show the toolbar";
        QPointer<AutoHideToolbar> self(this);
        spec.reveal = [self] {
            if (self) {
                self->reveal();
            }
        };
        m_handle = new EdgeHandle(m_scheduler, m_animations, std::move(spec), this);
        m_handle->setObjectName("autoHideHandle");
    }
    const QSize size = m_handle->sizeHint();
    m_handle->setGeometry((width() - size.width()) / 2, height() - kHandleSpaceBelow - size.height(), size.width(),
                          size.height());
    m_handle->show();
    m_handle->raise();
    updateMask();
}

void AutoHideToolbar::updateMask()
{
    // The stack covers the page; only the band and the handle take the pointer, the image
    // around them stays reachable.
    QRegion region(m_band->geometry());
    if (m_handle) {
        region += m_handle->geometry();
    }
    setMask(region);
}

void AutoHideToolbar::resizeEvent(QResizeEvent*)
{
    // The target depends on the size, so a slide towards the old one is dropped and the band
    // placed at once.
    apply(false);
}

bool AutoHideToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_band) {
        if (event->type() == QEvent::Enter) {
            m_hovered = true;
            reveal();
        } else if (event->type() == QEvent::Leave) {
            m_hovered = false;
            scheduleHide();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
