#pragma once

// A session gate that answers from a script: each call takes the next answer, the last one
// repeats (true when none is given). Counts its calls.

#include "session_gate.h"

#include <deque>
#include <mutex>

namespace libtarnwick::updater::testing {

class FakeSessionGate final : public SessionGate
{
public:
    explicit FakeSessionGate(std::deque<bool> answers = {})
        : answers_(std::move(answers))
    {}
    bool session_active_blocking() override
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        if (answers_.empty()) {
            return last_;
        }
        last_ = answers_.front();
        answers_.pop_front();
        return last_;
    }
    int calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<bool> answers_;
    bool last_ = true;
    int calls_ = 0;
};

} // namespace libtarnwick::updater::testing
