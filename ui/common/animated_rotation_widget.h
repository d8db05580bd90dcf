#pragma once

// An icon button that turns its child once round per press, in 200 ms on the instance's
// scheduler, then calls onPressed; hover changes go to onHover.

#include <scheduled_animation.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>

namespace ui {

class AnimatedRotationWidget : public QWidget
{
public:
    static constexpr std::int64_t kTurnMs = 200;

    // Takes `child`, which it draws turned.
    AnimatedRotationWidget(UiInstance& instance, QWidget* child, std::function<void()> onPressed,
                           std::function<void(bool)> onHover = {}, QWidget* parent = nullptr);

    // Full turns asked for so far, and the turns drawn now (on their way there).
    double turns() const { return m_turns; }
    double shownTurns() const;
    void press();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* m_child;
    std::function<void()> m_onPressed;
    std::function<void(bool)> m_onHover;
    ScheduledAnimation m_rotation;
    double m_turns = 0;
    double m_fromTurns = 0;
    bool m_pressed = false;
};

} // namespace ui
