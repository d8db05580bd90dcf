/*
 * Shows the strength of an observed password as bars and a text. Each change of the value runs
 * refresh(), which stores the new level, derives colours and text from it and starts a fade in or
 * out. The fade runs on the instance's scheduler and drives one opacity effect over the whole
 * widget. The password is held by reference and must outlive the widget.
 */
#include "password_strength_indicator.h"

#include "palette_roles.h"
#include "translate_options.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

namespace ui {

namespace {
constexpr int kBarHeight = 4;
} // namespace

PasswordStrengthIndicator::PasswordStrengthIndicator(UiInstance& instance, Rx<QString>& password, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_password(password)
    , m_text(new QLabel)
    , m_effect(new QGraphicsOpacityEffect(this))
    , m_fade(instance.scheduler(), kFadeMs)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (auto& bar : m_bars) {
        bar = new QWidget;
        bar->setFixedHeight(kBarHeight);
        row->addWidget(bar, 1);
    }
    row->addWidget(m_text);
    // Starts invisible, so an empty password shows nothing even before the first fade.
    m_effect->setOpacity(0);
    setGraphicsEffect(m_effect);
    m_fade.onValue([this](double v) { m_effect->setOpacity(v); });
    connect(&m_password, &RxBase::changed, this, [this] { refresh(m_password.get()); });
    refresh(m_password.get());
}

std::array<QColor, 3> PasswordStrengthIndicator::barColors() const
{
    std::array<QColor, 3> colors;
    const int level = strengthLevel(m_strength);
    // Level 0 skips the loop and leaves all colours invalid. Medium, level 2, gives two bars in
    // the primary colour and leaves the third invalid.
    for (int i = 0; i < level; ++i) {
        colors[std::size_t(i)] = level == 1 ? roles::error(*this) : roles::primary(*this);
    }
    return colors;
}

double PasswordStrengthIndicator::opacity() const
{
    return m_effect->opacity();
}

void PasswordStrengthIndicator::refresh(const QString& password)
{
    // Must come first, because barColors() reads the stored strength.
    m_strength = passwordStrength(password);
    const auto colors = barColors();
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        // Transparent bars keep their place in the row, and setting them also wipes the colour of
        // an earlier level.
        roles::setBackground(*m_bars[i], colors[i].isValid() ? colors[i] : QColor(Qt::transparent));
    }
    const QString key = strengthKey(m_strength);
    m_text->setText(key.isEmpty() ? QString() : QString::fromStdString(translate(m_instance, key.toStdString())));
    if (m_strength == PasswordStrength::none) {
        m_fade.reverse();
    } else {
        m_fade.forward();
    }
}

void PasswordStrengthIndicator::changeEvent(QEvent* event)
{
    // The text depends on the language and the bar colours on the palette, and both are stored in
    // child widgets, so either change needs a full refresh.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        refresh(m_password.get());
    }
    QWidget::changeEvent(event);
}

} // namespace ui
