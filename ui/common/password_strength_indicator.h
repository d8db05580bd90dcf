#pragma once

// The set-password dialog's strength meter: three bars and the level's text, coloured bars in
// the error colour at Weak and the primary colour above; it fades out (150 ms) while the
// password is empty.

#include "password_rules.h"

#include <rx.h>
#include <scheduled_animation.h>
#include <ui_instance.h>

#include <QLabel>
#include <QWidget>

#include <array>

class QGraphicsOpacityEffect;

namespace ui {

class PasswordStrengthIndicator : public QWidget
{
public:
    static constexpr std::int64_t kFadeMs = 150;

    PasswordStrengthIndicator(UiInstance& instance, Rx<QString>& password, QWidget* parent = nullptr);

    PasswordStrength strength() const { return m_strength; }
    // The colour of each bar; invalid for an uncoloured bar.
    std::array<QColor, 3> barColors() const;
    QString levelText() const { return m_text->text(); }
    double opacity() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh(const QString& password);

    UiInstance& m_instance;
    Rx<QString>& m_password;
    PasswordStrength m_strength = PasswordStrength::none;
    std::array<QWidget*, 3> m_bars{};
    QLabel* m_text;
    QGraphicsOpacityEffect* m_effect;
    ScheduledAnimation m_fade;
};

} // namespace ui
