#pragma once

// The spinning refresh button of the address-book and group tabs. `RefreshSpinner` is its logic:
// a whole turn more each time the running flag rises while the button is shown, and at the end
// of a rotation while the flag still holds, so the icon keeps turning while a pull runs and stops
// at a whole turn; a tap adds a turn, then runs the action. `RefreshWidget` turns its icon there
// in 200 ms through a QVariantAnimation whose end tells the spinner.

#include "hover_action.h"

#include <rx.h>

#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace ui {

class RefreshSpinner
{
public:
    // `shown` tells whether the button is on screen; `animate` starts a rotation to the turns.
    RefreshSpinner(std::function<bool()> shown, std::function<void()> animate);

    int turns() const { return m_turns; }
    void runningChanged(bool running);
    void rotationEnded(bool running);
    void tap(const std::function<void()>& action);

private:
    void turn();

    std::function<bool()> m_shown;
    std::function<void()> m_animate;
    int m_turns = 0;
};

class RefreshWidget : public HoverAction
{
public:
    static constexpr int kRotationMs = 200;

    // `running` outlives the widget or goes with its owner; the icon stands upside down.
    RefreshWidget(std::function<void()> action, const QColor& color, Rx<bool>& running, const QString& tooltip,
                  QWidget* parent = nullptr);

    RefreshSpinner& spinner() { return m_spinner; }
    QVariantAnimation& animation() { return *m_animation; }
    // What the animation's end does; tests call it directly.
    void rotationFinished();

private:
    void animate();

    QPointer<Rx<bool>> m_running;
    QVariantAnimation* m_animation;
    RefreshSpinner m_spinner;
};

} // namespace ui
