#pragma once

// The status line's state: once a second (the first run at once) the service status and the
// video-connection count of `StateGlobal` and the public-server flag are read from the core's
// connect status. Runs do not wait for each other; the timer ends with the task.

#include <rx.h>
#include <scheduler.h>
#include <state_global.h>
#include <task.h>
#include <ui_instance.h>

#include <memory>
#include <string>

namespace ui {

class ServiceStatusTask
{
public:
    static constexpr std::int64_t kPeriodMs = 1000;

    explicit ServiceStatusTask(UiInstance& instance);
    ~ServiceStatusTask();
    ServiceStatusTask(const ServiceStatusTask&) = delete;
    ServiceStatusTask& operator=(const ServiceStatusTask&) = delete;

    // The translation key of the line: the stopped service first, then the status.
    std::string statusKey() const;

    // Found under "stop-service" when the task starts; none when the home page is not there.
    std::shared_ptr<Rx<bool>> serviceStopped;
    Rx<bool> usingPublicServer{true};

private:
    Task<void> run();

    UiInstance& m_instance;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TimerHandle m_timer;
};

// "status_num" as the status: 0 connecting, 1 ready, anything else not ready.
SvcStatus svcStatusOf(int statusNum);

} // namespace ui
