#pragma once

// The card of a connection that waits for a click: allow or deny control, with a 30 s countdown
// filling the deny button; the connection is refused once when it runs out. A press holds the
// countdown while the click-time gate decides: an accepted click ends it, a refused one lets it
// go on, so a click the gate drops (perhaps the controlling peer's) never leaves the request
// waiting for ever.

#include "cm_card.h"

#include <scheduled_animation.h>
#include <server_model.h>

#include <QPointer>
#include <QPushButton>

namespace ui::cm {

// An outlined button over a bar that fills it from the left as the countdown runs.
class CountdownOutlinedButton : public QPushButton
{
public:
    CountdownOutlinedButton(const QString& text, QWidget* parent);

    void setFill(double fill);
    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fill = 0;
};

class ApprovalCard : public CmCard
{
public:
    static constexpr double kRadius = 28;
    static constexpr std::int64_t kCountdownMs = 30000;

    ApprovalCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    CountdownOutlinedButton& denyButton() const { return *m_deny; }
    QPushButton& allowButton() const { return *m_allow; }
    const ScheduledAnimation& countdown() const { return m_countdown; }

private:
    void press(bool accept);
    Task<void> decide(bool accept);
    void timedOut();

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    const std::int32_t m_connId;
    CountdownOutlinedButton* m_deny;
    QPushButton* m_allow;
    ScheduledAnimation m_countdown;
    int m_pressesDeciding = 0;
    // An action ran, or the countdown refused: the countdown never runs again.
    bool m_done = false;
    TaskSet m_presses;
};

} // namespace ui::cm
