/*
 * Animates the settings page into and out of the page stack. Two animations drive one visibility
 * value, which show turns into opacity and a horizontal offset. Leaving takes two passes through
 * willPop: the first refuses and starts the reverse animation, and the end of that animation sets
 * m_left and asks the stack again, which is then allowed to pop.
 */
#include "settings_route.h"

#include <QKeyEvent>

namespace ui {
namespace {

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

SettingsRoute::SettingsRoute(UiInstance& instance, PageStack& stack, SettingsTabKey initialPage,
                             std::function<void()> onRemoved)
    : m_stack(&stack)
    , m_page(new DesktopSettingPage(
          instance, initialPage,
          [this] {
              if (m_stack) {
                  m_stack->maybePop();
              }
          },
          this))
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_in(instance.scheduler(), kForwardMs, bezier(0.05, 0.7, 0.1, 1))
    , m_out(instance.scheduler(), kReverseMs, bezier(0.3, 0, 0.8, 0.15))
    , m_onRemoved(std::move(onRemoved))
{
    setObjectName("settingsRoute");
    setFocusPolicy(Qt::StrongFocus);
    m_page->setGraphicsEffect(m_opacity);
    m_in.onValue([this](double v) { show(v); });
    m_out.onValue([this](double v) { show(1 - v); });
    m_out.onFinished([this] {
        m_left = true;
        if (m_stack) {
            m_stack->maybePop();
        }
    });
    // Hides the page before the first paint, so that it does not flash at full opacity.
    show(0);
    m_in.forward();
}

SettingsRoute::~SettingsRoute() = default;

bool SettingsRoute::willPop()
{
    if (m_left) {
        return true;
    }
    if (!m_leaving) {
        m_leaving = true;
        m_in.stop();
        // A page caught while still fading in leaves from where it stands: visibility 0.6 gives
        // progress 0.4, and a fully shown page gives 0.
        m_out.setProgress(1 - m_visibility);
        m_out.forward();
    }
    return false;
}

void SettingsRoute::removed()
{
    if (auto onRemoved = std::move(m_onRemoved)) {
        // A moved-from std::function has an unspecified state. Clearing it before the call makes
        // the callback run at most once, even if it leads back here.
        m_onRemoved = nullptr;
        onRemoved();
    }
}

void SettingsRoute::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_stack) {
            m_stack->maybePop();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsRoute::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    show(m_visibility);
}

void SettingsRoute::show(double visibility)
{
    m_visibility = visibility;
    m_opacity->setOpacity(visibility);
    // At width 1000 and visibility 0.5 the offset is 1000 * 0.04 * 0.5 = 20 pixels. The page keeps
    // its full width, so its right edge is clipped meanwhile.
    const int offset = int(width() * kSlide * (1 - visibility));
    m_page->setGeometry(offset, 0, width(), height());
}

} // namespace ui
