#pragma once

// The card of a connection that waits for a click: allow or deny control, with a 30 s countdown
// filling the deny button; the connection is refused once when it runs out. A press holds the
// countdown while the click-time gate decides: an accepted click ends it, a refused one lets it
// go on, so a click the gate drops (perhaps the controlling peer's) never leaves the request
// waiting for ever.

#include "cm_card.h"
#include "painted_text.h"

#include <scheduled_animation.h>
#include <server_model.h>

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>

namespace ui::cm {

// A button drawn by its subclass as a stadium in the push buttons' label weight; its label is
// laid out once per text and font, not at each frame, and it paints its own background, so a
// repaint stays inside it. Not a QPushButton: nothing of that one's style is drawn, and its
// construction and polish ask the window's sheet for it.
class PillButton : public QAbstractButton
{
public:
    PillButton(const QString& text, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    // The radius of the stadium inside the button's rect (0.5 in), and the label centred in it.
    double stadiumRadius() const;
    void drawLabel(QPainter& painter, const QColor& color);
    // Where drawLabel draws, with a margin for the glyphs' edges.
    QRect labelBounds() const;
    // The widget's font at the push buttons' label weight.
    QFont labelFont() const;

private:
    mutable LaidText m_label;
};

// An outlined button over a bar that fills it from the left as the countdown runs.
class CountdownOutlinedButton : public PillButton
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

// The filled accent button beside it.
class FilledPillButton : public PillButton
{
public:
    using PillButton::PillButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ApprovalFace;

// The icon, the title with the peer's name and the id are painted by the card's surface: they are
// static, and a label for each would be made, polished by the window's sheet and measured per card.
class ApprovalCard : public CmCard
{
public:
    static constexpr double kRadius = 28;
    static constexpr std::int64_t kCountdownMs = 30000;

    ApprovalCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    CountdownOutlinedButton& denyButton() const { return *m_deny; }
    FilledPillButton& allowButton() const { return *m_allow; }
    // The painted texts: the title (the peer's name in plain text) and "ID " + the grouped id.
    const QString& title() const;
    const QString& idText() const;
    const ScheduledAnimation& countdown() const { return m_countdown; }

private:
    void press(bool accept);
    Task<void> decide(bool accept);
    void timedOut();

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    const std::int32_t m_connId;
    ApprovalFace* m_face;
    CountdownOutlinedButton* m_deny;
    FilledPillButton* m_allow;
    ScheduledAnimation m_countdown;
    int m_pressesDeciding = 0;
    // An action ran, or the countdown refused: the countdown never runs again.
    bool m_done = false;
    TaskSet m_presses;
};

} // namespace ui::cm
