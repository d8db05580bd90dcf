/*
 * Counting begins with the first show, not with construction: showEvent gives the scheduler a
 * periodic tick, which lowers the number and relabels until it finds zero.
 */
#include "count_down_button.h"

#include <translate_options.h>

#include <QPointer>

namespace ui {

CountDownButton::CountDownButton(UiInstance& instance, std::string text, std::function<void()> onPressed,
                                 int submitTimeout, bool submitOnTimeout, QWidget* parent)
    : QPushButton(parent)
    , m_instance(instance)
    , m_text(std::move(text))
    , m_onPressed(std::move(onPressed))
    , m_remaining(submitTimeout)
    , m_submitOnTimeout(submitOnTimeout)
{
    setObjectName(QString::fromStdString("countDownButton:" + m_text));
    setProperty("buttonKind", "text");
    setAutoDefault(true);
    // Without a callback the button is disabled, yet it still counts down.
    setEnabled(bool(m_onPressed));
    if (m_onPressed) {
        connect(this, &QPushButton::clicked, this, [this] { m_onPressed(); });
    }
    relabel();
}

CountDownButton::~CountDownButton()
{
    m_timer.cancel();
}

void CountDownButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    // A button hidden and shown again keeps its first timer and its count.
    if (m_started) {
        return;
    }
    m_started = true;
    QPointer<CountDownButton> self(this);
    m_timer = m_instance.scheduler().periodic(kTickMs, [self] {
        if (self) {
            self->tick();
        }
    });
}

void CountDownButton::tick()
{
    // From 5, five ticks lead to 0 and the sixth ends the count.
    if (m_remaining > 0) {
        --m_remaining;
        relabel();
        return;
    }
    m_timer.cancel();
    if (m_submitOnTimeout && m_onPressed) {
        // Comes last, as the callback may close the box holding this button.
        m_onPressed();
    }
}

void CountDownButton::relabel()
{
    setText(QString::fromStdString(translate(m_instance, m_text) + " (" + std::to_string(m_remaining) + "s)"));
}

} // namespace ui
