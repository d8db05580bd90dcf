/*
 * Starts one UI instance per entry() call and keeps it until it reports its end. That report goes
 * through endInstance(), which posts the removal to the process scheduler, and destroyInstance()
 * then drops it. When the list becomes empty, the event loop this process runs is told to quit.
 */
#include "app_process.h"

#include "startup.h"

#include <ui_log.h>

#include <QCoreApplication>

namespace ui {

AppProcess::AppProcess(host::HostServices& host, std::shared_ptr<Scheduler> processScheduler,
                       SchedulerFactory makeScheduler)
    : m_host(host)
    , m_processScheduler(std::move(processScheduler))
    , m_makeScheduler(std::move(makeScheduler))
{}

AppProcess::~AppProcess()
{
    // Instances go before the QApplication, as Qt widgets must not outlive it.
    m_instances.clear();
    m_app.reset();
}

int AppProcess::entry(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i] ? argv[i] : "");
    }
    if (QCoreApplication::instance()) {
        startInstance(args);
        return 0;
    }
    m_argc = argc;
    // QApplication keeps a reference to argc and needs the argv array for its whole life, so both
    // are members.
    m_argv.assign(argv, argv + argc);
    m_argv.push_back(nullptr);
    m_app = std::make_unique<QApplication>(m_argc, m_argv.data());
    startInstance(args);
    // An exit() call before exec() has no effect, so with no instance left the loop would never
    // end.
    const int status = m_instances.empty() ? 0 : QApplication::exec();
    m_instances.clear();
    m_app.reset();
    return status;
}

UiInstance& AppProcess::startInstance(const std::vector<std::string>& args)
{
    auto& instance = *m_instances.emplace_back(std::make_unique<UiInstance>(m_host, m_makeScheduler()));
    instance.setOnEnd([this, raw = &instance] { endInstance(raw); });
    startWindow(instance, args);
    return instance;
}

void AppProcess::endInstance(UiInstance* instance)
{
    // Not inside the instance's own work: it may be running on the instance's scheduler.
    m_processScheduler->post([this, instance] { destroyInstance(instance); });
}

void AppProcess::destroyInstance(UiInstance* instance)
{
    std::erase_if(m_instances, [instance](const auto& i) { return i.get() == instance; });
    if (!m_instances.empty()) {
        return;
    }
    if (onLastInstanceEnded) {
        onLastInstanceEnded();
    }
    if (m_app) {
        QCoreApplication::exit(0);
    }
}

} // namespace ui
