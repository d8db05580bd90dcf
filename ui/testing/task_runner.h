#pragma once

// Runs a task of an instance to its end while Qt's event loop and the instance's scheduler both
// turn: for requests whose answers come through Qt Network while time is virtual.

#include <scheduler.h>
#include <task.h>
#include <ui_instance.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace ui::testing {

// Turns Qt's loop and the scheduler's due work until `done` or `limit` of real time passed;
// `virtualStepMs` moves virtual time that much each turn, after as much real time, so that
// polling on the scheduler keeps pace with work outside (the core's requests).
inline bool pumpUntil(ManualScheduler& scheduler, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20), std::int64_t virtualStepMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        scheduler.runPending();
        if (virtualStepMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(virtualStepMs));
            scheduler.advance(virtualStepMs);
        }
    }
    return true;
}

// The task, spawned now; its result once it ended.
template <class T>
std::shared_ptr<std::optional<T>> startTask(UiInstance& instance, Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    instance.spawn(
        [](Task<T> inner, std::shared_ptr<std::optional<T>> into) -> Task<void> {
            into->emplace(co_await std::move(inner));
        }(std::move(task), out),
        "test task");
    return out;
}

// Spawns the task and pumps until it ended; none when it did not within `limit`.
template <class T>
std::optional<T> runTask(UiInstance& instance, ManualScheduler& scheduler, Task<T> task,
                         std::chrono::milliseconds limit = std::chrono::seconds(20), std::int64_t virtualStepMs = 0)
{
    auto out = startTask(instance, std::move(task));
    pumpUntil(
        scheduler, [&] { return out->has_value(); }, limit, virtualStepMs);
    return std::move(*out);
}

} // namespace ui::testing
