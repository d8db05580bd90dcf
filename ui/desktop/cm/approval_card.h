#pragma once

// The card of a connection that waits for a click: allow or deny control, with a 30 s countdown
// filling the deny button; the connection is refused once when it runs out. A press holds the
// countdown while the click-time gate decides: an accepted click ends it, a refused one lets it
// go on, so a click the gate drops (perhaps the controlling peer's) never leaves the request
// waiting for ever.

#include "cm_card.h"

#include <scheduled_animation.h>
#include <server_model.h>

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStaticText>

namespace ui::cm {

// A plain text laid out once per text and font, so a frame draws it without shaping it again.
class LaidText
{
public:
    const QStaticText& of(const QString& text, const QFont& font);
    // Draws it in `color`, centred in `area` as drawText's Qt::AlignCenter places it.
    void drawCentred(QPainter& painter, const QRectF& area, const QString& text, const QFont& font,
                     const QColor& color);

private:
    QStaticText m_laid;
    QString m_text;
    QFont m_font;
    bool m_prepared = false;
};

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
    // The stadium inside the button's rect, and the label centred in it.
    QPainterPath stadium() const;
    void drawLabel(QPainter& painter, const QColor& color);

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

class ApprovalCard : public CmCard
{
public:
    static constexpr double kRadius = 28;
    static constexpr std::int64_t kCountdownMs = 30000;

    ApprovalCard(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);

    CountdownOutlinedButton& denyButton() const { return *m_deny; }
    FilledPillButton& allowButton() const { return *m_allow; }
    const ScheduledAnimation& countdown() const { return m_countdown; }

private:
    void press(bool accept);
    Task<void> decide(bool accept);
    void timedOut();

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    const std::int32_t m_connId;
    CountdownOutlinedButton* m_deny;
    FilledPillButton* m_allow;
    ScheduledAnimation m_countdown;
    int m_pressesDeciding = 0;
    // An action ran, or the countdown refused: the countdown never runs again.
    bool m_done = false;
    TaskSet m_presses;
};

} // namespace ui::cm
