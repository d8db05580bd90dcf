#pragma once

// The App's process: one QApplication, one GUI thread, every window's UI instance. The entry makes
// the QApplication and runs its loop when none runs; called while one runs (a new window of the
// multi-window facility), it starts one more instance and returns.

#include <scheduler.h>
#include <ui_instance.h>

#include <QApplication>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class AppProcess
{
public:
    using SchedulerFactory = std::function<std::shared_ptr<Scheduler>()>;

    // `processScheduler` runs the process's own deferred work (ending instances); each instance
    // gets a scheduler of its own from `makeScheduler`.
    AppProcess(host::HostServices& host, std::shared_ptr<Scheduler> processScheduler, SchedulerFactory makeScheduler);
    ~AppProcess();

    // argv[0] is the program; the launch arguments follow.
    int entry(int argc, char** argv);

    std::size_t instanceCount() const { return m_instances.size(); }
    const std::list<std::unique_ptr<UiInstance>>& instances() const { return m_instances; }
    // Called when the last instance ended: the loop quits with 0 when this process runs it.
    std::function<void()> onLastInstanceEnded;

private:
    UiInstance& startInstance(const std::vector<std::string>& args);
    void endInstance(UiInstance* instance);
    void destroyInstance(UiInstance* instance);

    host::HostServices& m_host;
    std::shared_ptr<Scheduler> m_processScheduler;
    SchedulerFactory m_makeScheduler;
    std::list<std::unique_ptr<UiInstance>> m_instances;
    int m_argc = 0;
    std::vector<char*> m_argv;
    std::unique_ptr<QApplication> m_app;
};

} // namespace ui
