/*
 * Polls the core for its connect status and turns the answer into the values behind the status
 * line. A timer spawns one coroutine per tick, which awaits two core calls in turn and writes its
 * results after each. The task can be destroyed while a coroutine waits, so the timer and the
 * coroutines share the `m_alive` flag by pointer and test it before they touch the task.
 */
#include "service_status_task.h"

#include <platform_ffi.h>

#include <ui_log.h>

#include <nlohmann/json.hpp>

namespace ui {

SvcStatus svcStatusOf(int statusNum)
{
    switch (statusNum) {
    case 0:
        return SvcStatus::connecting;
    case 1:
        return SvcStatus::ready;
    default:
        return SvcStatus::notReady;
    }
}

ServiceStatusTask::ServiceStatusTask(UiInstance& instance)
    : serviceStopped(instance.registry().find<Rx<bool>>("stop-service"))
    , m_instance(instance)
{
    m_timer = periodicImmediate(instance.scheduler(), kPeriodMs, [this, alive = m_alive] {
        if (*alive) {
            m_instance.spawn(run(), "service status");
        }
    });
}

ServiceStatusTask::~ServiceStatusTask()
{
    *m_alive = false;
    m_timer.cancel();
}

std::string ServiceStatusTask::statusKey() const
{
    if (serviceStopped && serviceStopped->get()) {
        return "Service is not running";
    }
    switch (stateGlobal(m_instance).svcStatus.get()) {
    case SvcStatus::connecting:
        return "connecting_status";
    case SvcStatus::ready:
        return "Ready";
    case SvcStatus::notReady:
        break;
    }
    return "not_ready_status";
}

Task<void> ServiceStatusTask::run()
{
    // Both locals stay usable after an await even if the task is gone; reaching for them through
    // `this` would then touch a destroyed object.
    auto& instance = m_instance;
    auto alive = m_alive;
    auto text = co_await callCore(instance, [](auto& core) { return core.mainGetConnectStatus(); });
    if (!*alive || !text) {
        co_return;
    }
    // A status without an integer "status_num" ends this update; the next comes a second later.
    const auto status = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (!status.is_object()) {
        co_return;
    }
    const auto num = status.find("status_num");
    if (num == status.end() || !num->is_number_integer()) {
        co_return;
    }
    auto& global = stateGlobal(instance);
    // Set before the second call, so the status is updated even when that call gives no answer.
    global.svcStatus.set(svcStatusOf(num->get<int>()));
    auto publicServer = co_await callCore(instance, [](auto& core) { return core.mainIsUsingPublicServer(); });
    if (!*alive) {
        co_return;
    }
    if (publicServer) {
        usingPublicServer.set(*publicServer);
    }
    // Without an integer count the last one stays in place.
    if (const auto count = status.find("video_conn_count"); count != status.end() && count->is_number_integer()) {
        global.videoConnectionCount.set(count->get<int>());
    }
}

} // namespace ui
