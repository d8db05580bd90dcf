#pragma once

// A view over a task's answer: empty until the answer comes, then the builder's view for it. A
// failed task leaves it empty and logs its error at debug level; an answer that comes after the
// view is gone is dropped.

#include <task.h>
#include <ui_instance.h>
#include <ui_log.h>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <exception>
#include <functional>

namespace ui {

class FutureView : public QWidget
{
public:
    explicit FutureView(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget* content() const { return m_content; }
    void setContent(QWidget* content)
    {
        delete m_content;
        m_content = content;
        layout()->addWidget(content);
    }

private:
    QPointer<QWidget> m_content;
};

// `waiting`, when given, shows until the answer comes.
template <class T>
FutureView* futureBuilder(UiInstance& instance, Task<T> future, std::function<QWidget*(const T&)> builder,
                          QWidget* waiting = nullptr, QWidget* parent = nullptr)
{
    auto* view = new FutureView(parent);
    if (waiting) {
        view->setContent(waiting);
    }
    instance.spawn(
        [](Task<T> task, QPointer<FutureView> target, std::function<QWidget*(const T&)> build) -> Task<void> {
            try {
                const T data = co_await std::move(task);
                if (target) {
                    target->setContent(build(data));
                }
            } catch (const std::exception& e) {
                log::debug("future", e.what());
            } catch (...) {
                log::debug("future", "unknown error");
            }
        }(std::move(future), QPointer<FutureView>(view), std::move(builder)),
        "futureBuilder");
    return view;
}

} // namespace ui
