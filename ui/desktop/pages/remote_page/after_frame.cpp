#include "after_frame.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace ui {
namespace {

// A child of the widget, so it goes with it; it removes itself after the frame.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget& widget, Scheduler& scheduler, std::function<void()> step)
        : QObject(&widget)
        , m_widget(&widget)
        , m_scheduler(scheduler)
        , m_step(std::move(step))
    {
        // Watching from the next turn: installed while the window's own filters run (a window
        // event's listener asks for the frame), a new filter would make the window hand the same
        // event to them again. The widget's update follows, so its request is the one watched.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_widget) {
                    m_widget->window()->installEventFilter(this);
                    m_widget->update();
                }
            },
            Qt::QueuedConnection);
    }

    // The window paints its dirty widgets while it handles the request; the step runs after.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && m_step) {
            m_scheduler.singleShot(0, [widget = m_widget, step = std::exchange(m_step, nullptr)] {
                if (widget) {
                    step();
                }
            });
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    Scheduler& m_scheduler;
    std::function<void()> m_step;
};

} // namespace

void afterNextFrame(QWidget& widget, Scheduler& scheduler, std::function<void()> step)
{
    new FrameWatch(widget, scheduler, std::move(step));
}

} // namespace ui
