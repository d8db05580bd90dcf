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

void TaskSet::spawn(Task<void> task, const char* what)
{
    if (m_closing || !task.valid()) {
        return;
    }
    m_roots.push_back(std::move(task));
    auto it = std::prev(m_roots.end());
    auto& promise = it->handle().promise();
    promise.what = what;
    promise.onDone = [this, it] {
        auto& p = it->handle().promise();
        const char* what = p.what;
        if (p.error) {
            try {
                std::rethrow_exception(p.error);
            } catch (const std::exception& e) {
                log::error("ui::task", std::string(what) + " failed: " + e.what());
            } catch (...) {
                log::error("ui::task", std::string(what) + " failed with a non-standard exception");
            }
        }
        if (!m_closing) {
            // Destroying the frame inside its own final suspension is allowed: nothing of it runs again.
            m_roots.erase(it);
        }
    };
    it->handle().resume();
}

} // namespace ui
