#pragma once

// The bridge's executor on the Qt event loop of the instance's thread: posts from any thread run
// there one at a time, in posting order, never inside post.

#include <executor.h>

#include <QObject>

#include <memory>

namespace ui {

class QtExecutor final : public bridge::Executor
{
public:
    // Lives on the thread that makes it (the GUI thread); its queued work dies with it.
    QtExecutor();
    ~QtExecutor() override;

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;

private:
    std::unique_ptr<QObject> m_context;
};

} // namespace ui
