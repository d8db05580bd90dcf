#include "qt_executor.h"

#include <QMetaObject>
#include <QTimer>

namespace ui {

QtExecutor::QtExecutor()
    : m_context(std::make_unique<QObject>())
{}

QtExecutor::~QtExecutor() = default;

void QtExecutor::post(Task task)
{
    // Queued calls to one receiver run in posting order on the receiver's thread.
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

void QtExecutor::postAfter(std::chrono::milliseconds delay, Task task)
{
    // The timer starts on the receiver's thread: QTimer is not to be used across threads.
    QObject* context = m_context.get();
    QMetaObject::invokeMethod(
        context, [context, delay, task = std::move(task)] { QTimer::singleShot(delay, context, task); },
        Qt::QueuedConnection);
}

} // namespace ui
