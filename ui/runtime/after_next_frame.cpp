#include "after_next_frame.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace ui {
namespace {

// A child of the widget, so it goes with it; it removes itself after the first `frame` event of
// what it watches.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget& widget, Scheduler& scheduler, std::function<void()> work, QEvent::Type frame)
        : QObject(&widget)
        , m_widget(&widget)
        , m_scheduler(scheduler)
        , m_work(std::move(work))
        , m_frame(frame)
    {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_frame && m_work) {
            m_scheduler.singleShot(0, [widget = m_widget, work = std::exchange(m_work, nullptr)] {
                if (widget) {
                    work();
                }
            });
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    Scheduler& m_scheduler;
    std::function<void()> m_work;
    const QEvent::Type m_frame;
};

} // namespace

void afterNextPaint(QWidget& widget, Scheduler& scheduler, std::function<void()> work)
{
    widget.installEventFilter(new FrameWatch(widget, scheduler, std::move(work), QEvent::Paint));
    widget.update();
}

void afterNextFrame(QWidget& widget, Scheduler& scheduler, std::function<void()> work)
{
    // The window paints its dirty widgets while it handles the request; the work runs after.
    auto* watch = new FrameWatch(widget, scheduler, std::move(work), QEvent::UpdateRequest);
    // Watching from the next turn: installed while the window's own filters run (a window event's
    // listener asks for the frame), a new filter would make the window hand the same event to them
    // again. The widget's update follows, so its request is the one watched.
    QMetaObject::invokeMethod(
        watch,
        [watch, target = QPointer<QWidget>(&widget)] {
            if (target) {
                target->window()->installEventFilter(watch);
                target->update();
            }
        },
        Qt::QueuedConnection);
}

void afterNextShownFrame(QWidget& widget, Scheduler& scheduler, std::function<void()> work)
{
    if (widget.isVisible()) {
        afterNextFrame(widget, scheduler, std::move(work));
        return;
    }
    // The watch runs its work only while the widget exists.
    widget.installEventFilter(new FrameWatch(
        widget, scheduler,
        [target = &widget, &scheduler, work = std::move(work)] { afterNextFrame(*target, scheduler, work); },
        QEvent::Show));
}

} // namespace ui
