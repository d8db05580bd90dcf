/*
 * Counts turns and rotates the icon to the angle that count stands for. Each added turn starts an
 * animation, and its end is fed back to the spinner, which adds another while the flag holds, so
 * the loop ends by itself once the flag drops.
 */
#include "refresh_widget.h"

namespace ui {

namespace {

// Half a turn: the picture stands upside down.
constexpr double kBaseRotation = 180;

} // namespace

RefreshSpinner::RefreshSpinner(std::function<bool()> shown, std::function<void()> animate)
    : m_shown(std::move(shown))
    , m_animate(std::move(animate))
{}

void RefreshSpinner::runningChanged(bool running)
{
    if (running && m_shown()) {
        turn();
    }
}

void RefreshSpinner::rotationEnded(bool running)
{
    // Visibility is not asked here, unlike for a rising flag: a rotation under way goes on if the
    // button is hidden meanwhile.
    if (running) {
        turn();
    }
}

void RefreshSpinner::tap(const std::function<void()>& action)
{
    turn();
    if (action) {
        action();
    }
}

void RefreshSpinner::turn()
{
    ++m_turns;
    if (m_animate) {
        m_animate();
    }
}

RefreshWidget::RefreshWidget(std::function<void()> action, const QColor& color, Rx<bool>& running,
                             const QString& tooltip, QWidget* parent)
    : HoverAction(
          QStringLiteral(":/assets/refresh.svg"), color, 18, tooltip,
          [this, action = std::move(action)] { m_spinner.tap(action); }, parent)
    , m_running(&running)
    , m_animation(new QVariantAnimation(this))
    , m_spinner([this] { return isVisible(); }, [this] { animate(); })
{
    setRotation(kBaseRotation);
    m_animation->setDuration(kRotationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setRotation(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { rotationFinished(); });
    connect(&running, &RxBase::changed, this, [this] {
        if (m_running) {
            m_spinner.runningChanged(m_running->get());
        }
    });
}

void RefreshWidget::rotationFinished()
{
    // The angle is set before the spinner is told, because a further turn starts from the present
    // one. One turn rests at 540 degrees, two at 900.
    setRotation(kBaseRotation + 360.0 * m_spinner.turns());
    m_spinner.rotationEnded(m_running && m_running->get());
}

void RefreshWidget::animate()
{
    // Starting from the present angle lets a tap in mid-turn run on to the new target without a
    // jump.
    m_animation->stop();
    m_animation->setStartValue(rotation());
    m_animation->setEndValue(kBaseRotation + 360.0 * m_spinner.turns());
    m_animation->start();
}

} // namespace ui
