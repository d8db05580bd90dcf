/*
 * Hands work to a zero-delay timer, so it runs from the event loop and not inside the caller. For
 * a hidden window, an event filter owned by that window waits for the Show event first.
 */
#include "first_frame.h"

#include <QEvent>

namespace ui {
namespace {

class FirstShow : public QObject
{
public:
    FirstShow(QWidget* window, Scheduler& scheduler, std::function<void()> work)
        : QObject(window)
        , m_scheduler(scheduler)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_work) {
            // Emptying m_work here keeps a second Show, arriving before the deferred delete, from
            // scheduling again.
            m_scheduler.singleShot(0, std::exchange(m_work, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    Scheduler& m_scheduler;
    std::function<void()> m_work;
};

} // namespace

void afterFirstFrame(UiInstance& instance, std::function<void()> work)
{
    auto* window = instance.window();
    if (window->isVisible()) {
        instance.scheduler().singleShot(0, std::move(work));
    } else {
        new FirstShow(window, instance.scheduler(), std::move(work));
    }
}

} // namespace ui
