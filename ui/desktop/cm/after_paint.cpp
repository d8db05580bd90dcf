/*
 * Runs a callback once, after a widget has painted. The filter sees the Paint event before the
 * widget handles it, so it hands the work to a zero-delay timer instead of running it there, and
 * then deletes itself.
 */
#include "after_paint.h"

#include <QEvent>
#include <QPointer>

namespace ui::cm {
namespace {

// A child of the widget, so it goes with it; it removes itself after the first paint.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget& widget, Scheduler& scheduler, std::function<void()> work)
        : QObject(&widget)
        , m_widget(&widget)
        , m_scheduler(scheduler)
        , m_work(std::move(work))
    {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_work) {
            // The exchange leaves m_work empty, so another paint before the deferred deletion
            // posts nothing more.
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
};

} // namespace

void afterNextPaint(QWidget& widget, Scheduler& scheduler, std::function<void()> work)
{
    new PaintWatch(widget, scheduler, std::move(work));
    widget.update();
}

} // namespace ui::cm
