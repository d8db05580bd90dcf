#pragma once

// A text button counting down once a second from the time given: "OK (5s)", "OK (4s)" … "OK (0s)";
// the tick after 0 stops it and, when asked to, presses it. Its timer belongs to the instance's
// scheduler and ends with the button, so a box that was dismissed never updates or presses.

#include <scheduler.h>
#include <ui_instance.h>

#include <QPushButton>

#include <functional>
#include <string>

namespace ui {

class CountDownButton : public QPushButton
{
    Q_OBJECT

public:
    static constexpr std::int64_t kTickMs = 1000;

    CountDownButton(UiInstance& instance, std::string text, std::function<void()> onPressed, int submitTimeout,
                    bool submitOnTimeout, QWidget* parent = nullptr);
    ~CountDownButton() override;

    int remaining() const { return m_remaining; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    void relabel();

    UiInstance& m_instance;
    std::string m_text;
    std::function<void()> m_onPressed;
    int m_remaining;
    bool m_submitOnTimeout;
    TimerHandle m_timer;
    bool m_started = false;
};

} // namespace ui
