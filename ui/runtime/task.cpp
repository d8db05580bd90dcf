#include "task.h"

#include <ui_log.h>

#include <exception>
#include <string>

namespace ui {

TaskSet::~TaskSet()
{
    close();
}

void TaskSet::close()
{
    m_closing = true;
    // Newest first: a later root may wait on state an earlier one owns.
    while (!m_roots.empty()) {
        m_roots.pop_back();
    }
}

namespace {

void reportFailure(const detail::PromiseBase& promise)
{
    if (!promise.error) {
        return;
    }
    try {
        std::rethrow_exception(promise.error);
    } catch (const std::exception& e) {
        log::error("ui::task", std::string(promise.what) + " failed: " + e.what());
    } catch (...) {
        log::error("ui::task", std::string(promise.what) + " failed with a non-standard exception");
    }
}

} // namespace

void TaskSet::spawn(Task<void> task, const char* what)
{
    if (m_closing || !task.valid()) {
        return;
    }
    auto& promise = task.handle().promise();
    promise.what = what;
    // Run first: a root that ends before its first wait (most event handlers) needs no place in
    // the set, and one that is running is never in it, where close() could destroy it.
    task.handle().resume();
    if (task.handle().done()) {
        reportFailure(promise);
        return;
    }
    if (m_closing) {
        return;
    }
    m_roots.push_back(std::move(task));
    auto it = std::prev(m_roots.end());
    // Its waits resume it on this set's thread, so it cannot end before this is set.
    promise.onDone = [this, it] {
        reportFailure(it->handle().promise());
        if (!m_closing) {
            // Destroying the frame inside its own final suspension is allowed: nothing of it runs again.
            m_roots.erase(it);
        }
    };
}

} // namespace ui
